#pragma once
// A simulated I/O controller on the far end of a serial cable: a pseudo-terminal pair
// whose program end is assigned to a COM number, so the program opens "COMn" and talks
// to this sim. Frames, the record of received frames, replies and events are those of
// SimControllerBase; received bytes are read as they arrive through the event loop.
#include <QSocketNotifier>
#include <memory>

#include "PtyPair.h"
#include "SimControllerBase.h"

namespace zvtest {

class SimSerialController : public SimControllerBase {
  Q_OBJECT
 public:
  explicit SimSerialController(QObject* parent = nullptr);
  // Gives the COM number back to its default device.
  ~SimSerialController() override;

  bool IsValid() const { return m_pty.IsValid(); }
  // Assigns the program's end of the cable to COMn; false without a pty pair.
  bool Plug(int comNumber);
  int ComNumber() const { return m_com; }
  QString DevicePath() const { return m_pty.SlavePath(); }

  // Writes the bytes to the cable as given (split or joined frames, garbage).
  bool SendRaw(const QByteArray& bytes) override;
  // Off: the sim takes nothing from the cable, so the program's writes back up.
  void SetReading(bool on);
  // Pulls the cable: the program's side of the line hangs up.
  void Unplug() { m_notifier.reset(); m_pty.CloseMaster(); }

 private:
  void OnReadable();

  PtyPair m_pty;
  std::unique_ptr<QSocketNotifier> m_notifier;
  int m_com = 0;
};

}  // namespace zvtest
