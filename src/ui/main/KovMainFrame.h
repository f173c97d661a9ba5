#pragma once
// The main window: the frame around the view, holding one (for now empty) document.
#include <QMainWindow>

class KovCameraView;

class KovMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  KovMainFrame();
  KovCameraView* GetView() const { return m_view; }

 private:
  KovCameraView* m_view;
};
