#pragma once
// Records that worker and driver threads post to the view. A record is a heap-allocated
// QEvent: the poster allocates it, QCoreApplication::postEvent hands it to the receiver's
// queue, and Qt deletes it after the receiver's event() has run (or when the receiver is
// destroyed with the record still pending). A poster that finds no receiver deletes the
// record itself (KovAppCore::PostToView).
#include <QEvent>
#include <QString>
#include <atomic>
#include <cstdint>

#include "PerfTime.h"

// Colours of log lines: 0x00RRGGBB.
using ZvRgb = uint32_t;
constexpr ZvRgb ZvRGB(int r, int g, int b) { return (ZvRgb(r & 0xFF) << 16) | (ZvRgb(g & 0xFF) << 8) | ZvRgb(b & 0xFF); }
constexpr int ZvRed(ZvRgb c) { return int((c >> 16) & 0xFF); }
constexpr int ZvGreen(ZvRgb c) { return int((c >> 8) & 0xFF); }
constexpr int ZvBlue(ZvRgb c) { return int(c & 0xFF); }

// The view's messages, with their numbers kept as event types.
constexpr QEvent::Type WM_APP_BASE = QEvent::Type(0x8000);
constexpr QEvent::Type WM_CAM_NEW_IMAGE = QEvent::Type(0x812C);
constexpr QEvent::Type WM_CAM_DECODE_RESULT = QEvent::Type(0x812D);
constexpr QEvent::Type WM_APP_LOG_COLOR = QEvent::Type(0x812E);
constexpr QEvent::Type WM_CAM_USB_CONNECTED = QEvent::Type(0x812F);
constexpr QEvent::Type WM_CAM_INIT_ERROR = QEvent::Type(0x8130);
constexpr QEvent::Type WM_CAM_ERROR = QEvent::Type(0x8131);
constexpr QEvent::Type WM_CAM_PING_RESPONSE = QEvent::Type(0x8132);
constexpr QEvent::Type WM_CAM_PING_LIST = QEvent::Type(0x8133);
constexpr QEvent::Type WM_APP_LOG = QEvent::Type(0x8134);
constexpr QEvent::Type WM_CAM_GIGE_COMM_ERROR = QEvent::Type(0x8136);
constexpr QEvent::Type WM_GEO_CALIB_LOADED = QEvent::Type(0x8137);
constexpr QEvent::Type WM_CAM_DECODE_RESULT_NOIMAGE = QEvent::Type(0x8138);
constexpr QEvent::Type WM_WORKER_LOG = QEvent::Type(0x8139);
static_assert(int(WM_WORKER_LOG) <= int(QEvent::MaxUser) && int(WM_CAM_NEW_IMAGE) >= int(QEvent::User));

// Base of every posted record. Carries the time it was made.
class CPostedMsg : public QEvent {
 public:
  explicit CPostedMsg(int message = WM_APP_BASE);
  ~CPostedMsg() override;
  CPostedMsg(const CPostedMsg&) = delete;
  CPostedMsg& operator=(const CPostedMsg&) = delete;

  // The message number the record travels under (set by the poster).
  int Message() const { return int(type()); }
  void SetMessage(int message) { t = quint16(message); }

  CPerfTime stamp;

  // Number of records alive in the process (for leak checks).
  static int LiveCount() { return s_live.load(); }

 private:
  static std::atomic<int> s_live;
};

// A number and a text: a log line with its type, an error text with its code, a line
// read by a camera with the camera number, as the message defines.
class CTextMsg : public CPostedMsg {
 public:
  explicit CTextMsg(int message = WM_APP_LOG) : CPostedMsg(message) {}
  int32_t number = 0;
  QString text;
};

// One log line with everything needed to show it later: the entries of the queue of lines
// logged before the log window exists, and the network cameras' error reports (where the
// type carries the camera's serial number).
class CLogEntry : public CPostedMsg {
 public:
  explicit CLogEntry(int message = WM_CAM_GIGE_COMM_ERROR) : CPostedMsg(message) {}
  int32_t type = 0;
  QString text;
  bool markTab = false;
  bool writtenToFile = false;
  ZvRgb textColour = 0;
  ZvRgb backColour = ZvRGB(255, 255, 255);
};

// One coloured trace line for the log (image dispatcher, network camera links).
class CLogTextMsg : public CPostedMsg {
 public:
  explicit CLogTextMsg(int message = WM_APP_LOG_COLOR) : CPostedMsg(message) {}
  QString text;
};

// Trace text of a serial port: the camera number, whether it reports an error, the text.
class CSerialTextMsg : public CPostedMsg {
 public:
  explicit CSerialTextMsg(int message = WM_WORKER_LOG) : CPostedMsg(message) {}
  int32_t cameraNumber = 0;
  bool error = false;
  QString text;
};
