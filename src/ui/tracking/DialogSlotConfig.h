#pragma once
// "Configure Slot:": the hidden service dialog (Ctrl+Alt+4) that edits the line
// configuration of the tracking engine's slots: per slot its name, its sensors, its jam
// and phantom detection and the diverter and printer that serve it. A slot's edits go
// into the engine's slot table when the operator moves to another slot or presses OK
// (the slot display is rebuilt); only OK writes every slot to Settings.ini. Modeless,
// one at a time; it deletes itself when closed.
#include <QDialog>
#include <array>

class QCheckBox;
class QLineEdit;
class QListWidget;
class CSlot;

class CDialogSlotConfig : public QDialog {
  Q_OBJECT
 public:
  // The texts with which a field refuses what was typed (the platform's number exchange).
  static const char* const kNotUnsignedText;
  static const char* const kNotIntegerText;
  // Captions of the number fields, in the order of the dialog.
  enum Field {
    kShiftSensor, kDivertSensor, kPrintSensor, kDoneSensor, kDiverterId, kPrinterId, kVerifyPrintedSensor,
    kVerifyDivertedSensor, kRemoveSensor, kDiverterDisplayId, kPrinterDisplayId, kFieldCount
  };

  explicit CDialogSlotConfig(QWidget* parent = nullptr);

  // The list's selection changed: the current slot is stored and the selected one loaded.
  void OnSelChange();
  // Copies the fields into the engine's slot (index from 0) and rebuilds the slot
  // display. False, with the refusing field's message and the field focused, when a
  // field holds what it cannot take; the slot is then left as it was.
  bool StoreSlot(int slotIndex);
  void accept() override;
  // OK and Cancel end the dialog; it deletes itself once its window is gone.
  void done(int result) override;

  int GetCurrentIndex() const { return m_current; }
  QListWidget* GetSlotList() const { return m_list; }
  QLineEdit* GetNameEdit() const { return m_name; }
  QLineEdit* GetField(Field field) const { return m_fields[size_t(field)]; }
  QCheckBox* GetDetectJams() const { return m_detectJams; }
  QCheckBox* GetDetectPhantoms() const { return m_detectPhantoms; }
  static QString Caption(Field field);

 private:
  void LoadSlot(int slotIndex);

  int m_slotCount;
  int m_current = -1;
  QListWidget* m_list;
  QLineEdit* m_name;
  std::array<QLineEdit*, kFieldCount> m_fields{};
  QCheckBox* m_detectJams;
  QCheckBox* m_detectPhantoms;
};
