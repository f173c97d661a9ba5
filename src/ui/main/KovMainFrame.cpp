#include "KovMainFrame.h"

#include <QStatusBar>

#include "KovCameraView.h"

KovMainFrame::KovMainFrame() {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(tr("Untitled - Zentrova"));
  m_view = new KovCameraView(this);
  setCentralWidget(m_view);
  statusBar()->showMessage(tr("Ready"));
  resize(1024, 768);
}
