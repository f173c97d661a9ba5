#pragma once
// Stands in for the view: publishes itself to the application core and keeps what
// readers post to it (lines of external readers, serial trace text).
#include <QObject>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/AppCore.h"
#include "core/PostedMsg.h"

namespace zvtest {

class ViewRecorder : public QObject {
 public:
  struct Line {
    int camera;
    QString text;
  };
  struct Trace {
    int camera;
    bool error;
    QString text;
  };
  explicit ViewRecorder(KovAppCore& app) : m_app(app) { m_app.PublishView(this); }
  ~ViewRecorder() override { m_app.WithdrawView(this); }

  bool event(QEvent* e) override {
    if (e->type() == WM_CAM_DECODE_RESULT_NOIMAGE) {
      auto* msg = static_cast<CTextMsg*>(e);
      lines.push_back({msg->number, msg->text});
      if (onLine) onLine(msg->number, msg->text);
      return true;
    }
    if (e->type() == WM_WORKER_LOG) {
      auto* msg = static_cast<CSerialTextMsg*>(e);
      traces.push_back({msg->cameraNumber, msg->error, msg->text});
      return true;
    }
    return QObject::event(e);
  }

  std::vector<Line> lines;
  std::vector<Trace> traces;
  std::function<void(int, const QString&)> onLine;

 private:
  KovAppCore& m_app;
};

}  // namespace zvtest
