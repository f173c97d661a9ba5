#pragma once
// "Controller": the state of one I/O controller of the line (its number, how it is
// connected, whether its link is up, its firmware and logic versions) with "Ping Now".
// The slot display runs it modally for the controller element the operator
// double-clicked. While it exists it is the engine's controller information dialog and
// takes the controllers' version replies; it withdraws when it goes.
#include <QDialog>

#include "tracking/Zentrova.h"  // IControllerReplyDialog

class QLabel;
class QPushButton;

class CDialogControllerInfo : public QDialog, public IControllerReplyDialog {
  Q_OBJECT
 public:
  // controllerIndex counts from 0.
  CDialogControllerInfo(int controllerIndex, QWidget* parent);
  ~CDialogControllerInfo() override;

  // Version replies of any controller (the engine calls them while the dialog exists).
  void OnVersionReply(int controllerIndex, quint32 firmwareVersion) override { OnVersion(controllerIndex, firmwareVersion); }
  void OnCpldVersionReply(int controllerIndex, int cpldVersion) override { OnCpld(controllerIndex, cpldVersion); }
  void OnVersion(int controllerIndex, quint32 firmwareVersion);
  void OnCpld(int controllerIndex, int cpldVersion);
  // "Ping Now": asks the controller for its versions.
  void OnPingNow();

  int GetControllerIndex() const { return m_index; }
  QLabel* GetValue(int row) const { return m_values[row]; }
  QLabel* GetPingReply() const { return m_pingReply; }
  QPushButton* GetPingButton() const { return m_ping; }

  enum Row { kNumber, kInterface, kParameters, kConnected, kFirmware, kLogic, kRows };
  // "%X:%X" of the version's high and low 16 bits.
  static QString VersionText(quint32 version);

 private:
  void Withdraw();

  int m_index;
  QLabel* m_values[kRows] = {};
  QLabel* m_pingReply;
  QPushButton* m_ping;
  bool m_registered = false;
};
