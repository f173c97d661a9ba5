#pragma once
// An application core whose log lines a test can read: each line with its type.
#include <QStringList>
#include <vector>

#include "core/AppCore.h"

namespace zvtest {

class LogCapture : public IAppLogWindow {
 public:
  struct Line {
    int type;
    QString text;
  };
  explicit LogCapture(KovAppCore& app) : m_app(app) { m_app.SetLogWindow(this); }
  ~LogCapture() override { m_app.SetLogWindow(nullptr); }
  void AddLine(const QString& text, ZvRgb, ZvRgb backColour) override {
    // The type is told by the line's colour.
    int type = LOG_PLAIN;
    for (int t : {LOG_NOTICE, LOG_WARNING, LOG_ERROR}) {
      ZvRgb fore, back;
      KovAppCore::GetLogLineColors(t, fore, back);
      if (back == backColour) type = t;
    }
    lines.push_back({type, text});
  }
  void FlagLogTab(int) override {}
  QStringList Texts() const {
    QStringList out;
    for (const Line& l : lines) out << l.text;
    return out;
  }
  QStringList TextsOfType(int type) const {
    QStringList out;
    for (const Line& l : lines)
      if (l.type == type) out << l.text;
    return out;
  }
  void Clear() { lines.clear(); }
  std::vector<Line> lines;

 private:
  KovAppCore& m_app;
};

}  // namespace zvtest
