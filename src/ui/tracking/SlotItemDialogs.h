#pragma once
// The three small dialogs the slot display opens on a double-click: "Slot" (the slot's
// number), "Printer" (the printer's address, link, print mode, queue limit and interface
// mode, and whether it is enabled) and "Diverter" (its controller, output and polarity,
// whether it is enabled, and "Activate Now" to drive it by hand). The opener sets the
// members before the dialog runs and reads the enabled flag after OK; switching a device
// on or off is applied by the opener, not by the dialog. "Activate Now" drives the
// diverter at once, whatever the dialog then ends with.
//
// The dialogs read the tracking engine when they open; a device the engine does not know
// leaves its fields with their initial texts.
#include <QDialog>

class QCheckBox;
class QFormLayout;
class QLabel;
class QPushButton;

class CDialogSlot : public QDialog {
  Q_OBJECT
 public:
  enum : int { IDC_SLOT_NUM = 1334 };
  explicit CDialogSlot(QWidget* parent = nullptr);

  // Set by the opener: the slot's index (0-based).
  int m_slotIndex = 0;

  // Fills the fields (the first show does it).
  void OnInitDialog();
  QLabel* GetSlotNumber() const { return m_slotNumber; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* m_slotNumber;
  bool m_initialised = false;
};

class CDialogPrinter : public QDialog {
  Q_OBJECT
 public:
  enum : int {
    IDC_ENABLED = 1208,
    IDC_PRINTER_ID = 1333,
    IDC_PRINTER_IP_ADDRESS = 1341,
    IDC_PRINTER_CONNECTED = 1342,
    IDC_PRINT_MODE = 1343,
    IDC_INTERFACE_MODE = 1344,
    IDC_MAX_Q_LEN = 1381,
  };
  explicit CDialogPrinter(QWidget* parent = nullptr);

  // Set by the opener; m_enabled is read back after OK.
  int m_printerId = 0;
  int m_enabled = 0;

  void OnInitDialog();
  QLabel* GetField(int id) const;
  QCheckBox* GetEnabledBox() const { return m_enabledBox; }

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* m_id;
  QLabel* m_address;
  QLabel* m_connected;
  QLabel* m_printMode;
  QLabel* m_maxQueue;
  QLabel* m_interfaceMode;
  QCheckBox* m_enabledBox;
  bool m_initialised = false;
};

class CDialogDiverter : public QDialog {
  Q_OBJECT
 public:
  enum : int {
    IDC_ENABLED = 1208,
    IDC_DIVERTER_ID = 1334,
    IDC_DIV_CTRLR_NUM = 1368,
    IDC_DIV_OUTPUT_NUM = 1369,
    IDC_ACTIVATE_NOW = 1372,
    IDC_POLARITY = 1373,
  };
  explicit CDialogDiverter(QWidget* parent = nullptr);

  int m_diverterId = 0;
  int m_enabled = 0;

  void OnInitDialog();
  // Drives the diverter to the opposite of its state (at once) and names the next action.
  void OnActivateNow();
  QLabel* GetField(int id) const;
  QCheckBox* GetEnabledBox() const { return m_enabledBox; }
  QPushButton* GetActivateButton() const { return m_activate; }

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowActivateCaption();

  QLabel* m_id;
  QLabel* m_controller;
  QLabel* m_output;
  QLabel* m_polarity;
  QCheckBox* m_enabledBox;
  QPushButton* m_activate;
  bool m_initialised = false;
};
