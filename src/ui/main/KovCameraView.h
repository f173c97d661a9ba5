#pragma once
// The view of the main window: the one receiver of every record that worker threads post.
// It publishes itself in the application when it is built and withdraws when it goes;
// records still pending then are deleted with it. Until the camera panels and tabs exist
// it shows the log window below the (empty) document.
#include <QWidget>

#include "core/AppCore.h"

class CLogWnd;
class QLabel;

class KovCameraView : public QWidget, public IAppLogWindow {
  Q_OBJECT
 public:
  explicit KovCameraView(QWidget* parent = nullptr);
  ~KovCameraView() override;

  // IAppLogWindow
  void AddLine(const QString& text, ZvRgb textColour, ZvRgb backColour) override;
  void FlagLogTab(int type) override;

  void SetMachineIdLabel(const QString& text);
  int LogLineCount() const;
  CLogWnd* GetLogWnd() const { return m_log; }

 protected:
  bool event(QEvent* e) override;

 private:
  QLabel* m_machineId;
  CLogWnd* m_log;
};
