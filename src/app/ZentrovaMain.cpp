#include "ZentrovaMain.h"

#include <QApplication>

#include "KovCameraApp.h"
#include "core/ProcessMemory.h"
#include "SignalCloser.h"
#include "WidgetMessageBox.h"

int ZentrovaMain(int argc, char** argv) {
  // The readers' buffers of one frame serve the next (before any thread starts).
  ZvKeepFreedMemory();
  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zentrova"));
  CWidgetMessageBox messageBox;
  ZvSetMessageBoxService(&messageBox);

  CSignalCloser signalCloser;
  signalCloser.Install();

  int result = 1;
  {
    KovCameraApp theApp;
    if (theApp.InitInstance()) {
      signalCloser.SetWindow(theApp.GetMainWindow());
      // A signal that came during start-up has closed the window already: the event loop
      // would then wait for a window that is gone.
      if (!signalCloser.CloseRequested()) QApplication::exec();
      result = theApp.ExitInstance();
    } else {
      theApp.ExitInstance();
      if (theApp.FoundPreviousInstance()) result = 0;
    }
  }
  ZvSetMessageBoxService(nullptr);
  return result;
}
