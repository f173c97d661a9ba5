#pragma once
// The external code reader's property dialog: the camera number, whether its serial port is
// open, the port settings (port, baud rate, data bits, parity, stop bits, handshake), the
// "Log data" flag and the camera's slot on the line. Apply and OK hand the dialog to the
// view, which reopens the port with the new settings; "Status:" then tells whether it
// opened. Cancel closes at once and does not undo an earlier Apply.
#include "ui/framework/DialogBase.h"

class CPropertySpinEdit;
class ICameraPropertiesHost;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class RheDlgExternalCameraProperties : public CDialogBase {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 1338;
  // The baud rates the dialog takes: a port cannot run at 0 baud or less.
  static constexpr int kBaudMin = 1;
  static constexpr int kBaudMax = 99999999;

  explicit RheDlgExternalCameraProperties(ICameraPropertiesHost* view, QWidget* parent = nullptr);

  // Moves the values between the controls and the members; false after a refusal (its
  // message shown, the focus on the control).
  bool DoDataExchange(bool saveAndValidate);
  // The data exchange with its checks, then the view's apply; the status is shown again.
  bool ApplyChanges();
  void accept() override;
  // The "Status:" text for the camera: "Open" while its port exists, else "NOT OPEN".
  void RefreshStatus();

  // Members the view fills and reads.
  QString m_portName;
  int m_baudRate = 0;
  int m_dataBits = 3;   // list index: 0-3 = 5-8 bits
  int m_parity = 0;     // 0-4 = none, odd, even, mark, space
  int m_stopBits = 0;   // 0-2 = 1, 1.5, 2
  int m_handshake = 0;  // 0-2 = none, hardware, software
  int m_logData = 0;
  int m_slot = 1;       // counted from 1
  ICameraPropertiesHost* m_view;

  QLabel* GetStatusLabel() const { return m_status; }
  QLineEdit* GetPortEdit() const { return m_port; }
  QComboBox* GetBaudCombo() const { return m_baud; }
  QComboBox* GetDataBitsCombo() const { return m_dataBitsList; }
  QComboBox* GetParityCombo() const { return m_parityList; }
  QComboBox* GetStopBitsCombo() const { return m_stopBitsList; }
  QComboBox* GetHandshakeCombo() const { return m_handshakeList; }
  QCheckBox* GetLogDataBox() const { return m_logDataBox; }
  CPropertySpinEdit* GetSlotEdit() const { return m_slotEdit; }

 protected:
  bool OnInitControls() override;

 private:
  QLabel* m_camera;
  QLabel* m_status;
  QLineEdit* m_port;
  QComboBox* m_baud;
  QComboBox* m_dataBitsList;
  QComboBox* m_parityList;
  QComboBox* m_stopBitsList;
  QComboBox* m_handshakeList;
  QCheckBox* m_logDataBox;
  CPropertySpinEdit* m_slotEdit;
};
