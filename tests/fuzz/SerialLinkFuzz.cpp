// The controller serial link's framing, on a pseudo-terminal pair standing in for the
// cable: any bytes the controller sends are cut into 32-byte frames in arrival order,
// nothing lost or altered, the rest held for the next frame.
#include <QDeadlineTimer>
#include <QObject>
#include <vector>

#include "FuzzSupport.h"
#include "peers/PtyPair.h"
#include "tracking/ControllerSerialConnection.h"

namespace {
constexpr int kCom = 77;  // a COM number no machine has; mapped to the pty

class Owner : public QObject {
 public:
  std::vector<QByteArray> frames;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::Type(WM_CONTROLLER_FRAME)) {
      frames.push_back(static_cast<CControllerFrameMsg*>(e)->Frame());
      return true;
    }
    if (e->type() == QEvent::Type(WM_CONTROLLER_COMM_ERROR)) return true;
    return QObject::event(e);
  }
};

zvtest::PtyPair& Cable() {
  static zvtest::PtyPair* pty = [] {
    auto* p = new zvtest::PtyPair;
    if (!p->IsValid()) zvfuzz::Fail("SerialLink", "no pseudo-terminal");
    CSerialPort::SetComPortDevice(kCom, p->SlavePath());
    return p;
  }();
  return *pty;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  zvtest::PtyPair& pty = Cable();
  if (size > 4096) return 0;  // a pty line holds a few kilobytes at a time
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

  Owner owner;
  {
    CControllerSerialConnection link(kCom, 115200, 32);
    link.SetOwner(&owner);
    if (!link.Open()) zvfuzz::Fail("SerialLink", "cannot open the pty");
    if (!pty.Write(bytes)) zvfuzz::Fail("SerialLink", "cannot write the pty");
    QDeadlineTimer deadline(zvtest::kPatientMs);
    while (true) {
      link.OnSerialEvent(CSerialPort::EV_RXCHAR);
      QCoreApplication::sendPostedEvents(&owner);
      if (owner.frames.size() * 32 + size_t(link.GetBytesHeld()) == size) break;
      if (deadline.hasExpired()) zvfuzz::Fail("SerialLink", "bytes were lost");
    }
    if (link.GetBytesHeld() != int(size % 32)) zvfuzz::Fail("SerialLink", "wrong number of bytes held");
  }
  for (size_t i = 0; i < owner.frames.size(); ++i)
    if (owner.frames[i] != bytes.mid(qsizetype(32 * i), 32)) zvfuzz::Fail("SerialLink", "a frame differs from the bytes sent");
  QCoreApplication::removePostedEvents(nullptr);
  return 0;
}
