#pragma once
// "I/O Test:": the service technician's test of the line's devices through the tracking
// engine. It raises the E-stop outputs or fires a diverter for one second, triggers a
// camera, pings the I/O controllers for their firmware and logic versions and queries
// the encoders. While it exists it is the engine's I/O test dialog and takes the
// controllers' version replies and encoder states; it withdraws when it goes.
#include <QDialog>
#include <QTimer>
#include <array>

#include "tracking/Zentrova.h"  // IControllerReplyDialog

class QComboBox;
class QLabel;
class QPushButton;

class CDialogTest : public QDialog, public IControllerReplyDialog {
  Q_OBJECT
 public:
  static constexpr int kMaxControllers = 8;
  // How long "Activate E-Stop" and "Activate Divert" keep their output on.
  static constexpr int kPulseMs = 1000;
  // How long "Query Encoders" waits for the first controller's answer before it says
  // that none came.
  static constexpr int kEncoderReplyMs = 3000;
  // Timer ids of the two pulses (OnTimer ends a pulse at once).
  enum : int { kTimerEStopPulse = 1, kTimerDivertPulse = 2 };

  CDialogTest(CZentrova& engine, QWidget* parent = nullptr);
  ~CDialogTest() override;

  // Replies the engine hands on while the dialog exists.
  void OnVersionReply(int controllerIndex, quint32 firmwareVersion) override {
    SetControllerVersion(controllerIndex, firmwareVersion);
  }
  void OnCpldVersionReply(int controllerIndex, int cpldVersion) override { SetControllerCpld(controllerIndex, cpldVersion); }
  void OnEncoderCountReply(bool encoder1Running, qint32 count1, int inCycle1, bool encoder2Running, qint32 count2,
                           int inCycle2) override {
    SetEncoderState(encoder1Running, count1, inCycle1, encoder2Running, count2, inCycle2);
  }
  void SetControllerVersion(int controllerIndex, quint32 version);
  void SetControllerCpld(int controllerIndex, int cpldVersion);
  void SetEncoderState(bool spinning1, qint32 count1, int ticksInCycle1, bool spinning2, qint32 count2,
                       int ticksInCycle2);

  // The buttons.
  void OnActivateEStop();
  void OnActivateDivert();
  void OnTriggerCamera();
  void OnQueryEncoders();
  void OnPingControllers();
  // The end of a pulse (its timer's expiry): the output off, the button enabled again.
  void OnTimer(int timerId);

  QLabel* GetVersionsStatic() const { return m_versions; }
  QLabel* GetEncodersStatic() const { return m_encoders; }
  QComboBox* GetCameraCombo() const { return m_cameraCombo; }
  QComboBox* GetDiverterCombo() const { return m_diverterCombo; }
  QPushButton* GetEStopButton() const { return m_estopButton; }
  QPushButton* GetDivertButton() const { return m_divertButton; }
  bool IsPulsing(int timerId) const;

  void done(int result) override;

 private:
  void UpdateVersions();
  // Ends both pulses now (the dialog closes: no output is left on).
  void EndPulses();
  void Withdraw();

  CZentrova& m_engine;
  int m_controllerCount = 0;
  std::array<quint32, kMaxControllers> m_firmware{};
  std::array<qint32, kMaxControllers> m_cpld{};
  qint32 m_previousCount1 = 0;
  qint32 m_previousCount2 = 0;
  // The pulses: the E-stop outputs' state before the pulse, the diverter fired.
  bool m_estopWasOn = false;
  int m_divertIndex = -1;
  QTimer m_estopTimer;
  QTimer m_divertTimer;
  QTimer m_encoderReplyTimer;
  bool m_registered = false;

  QLabel* m_versions;
  QLabel* m_encoders;
  QComboBox* m_cameraCombo;
  QComboBox* m_diverterCombo;
  QPushButton* m_estopButton;
  QPushButton* m_divertButton;
};
