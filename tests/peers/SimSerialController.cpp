#include "SimSerialController.h"

#include "core/SerialPort.h"

namespace zvtest {

SimSerialController::SimSerialController(QObject* parent) : SimControllerBase(parent) {
  if (!m_pty.IsValid()) return;
  m_notifier = std::make_unique<QSocketNotifier>(m_pty.MasterFd(), QSocketNotifier::Read);
  connect(m_notifier.get(), &QSocketNotifier::activated, this, &SimSerialController::OnReadable);
}

SimSerialController::~SimSerialController() {
  m_notifier.reset();
  if (m_com > 0) CSerialPort::SetComPortDevice(m_com, QString());
}

bool SimSerialController::Plug(int comNumber) {
  if (!m_pty.IsValid() || comNumber <= 0) return false;
  if (m_com > 0 && m_com != comNumber) CSerialPort::SetComPortDevice(m_com, QString());
  m_com = comNumber;
  CSerialPort::SetComPortDevice(comNumber, m_pty.SlavePath());
  return true;
}

bool SimSerialController::SendRaw(const QByteArray& bytes) { return m_pty.Write(bytes); }

void SimSerialController::SetReading(bool on) {
  if (m_notifier) m_notifier->setEnabled(on);
  if (on) OnReadable();
}

void SimSerialController::OnReadable() {
  const QByteArray bytes = m_pty.ReadAvailable();
  if (!bytes.isEmpty()) Receive(bytes);
}

}  // namespace zvtest
