#include "ZentrovaMain.h"

#include <QApplication>
#include <csignal>

#include "KovCameraApp.h"
#include "SignalCloser.h"
#include "WidgetMessageBox.h"
#include "ui/framework/AccessibleNames.h"

int ZentrovaMain(int argc, char** argv) {
  // A file that reaches the process's file-size limit fails its write like a full disk
  // (the program reports it and stops the line) instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zentrova"));
  // Controls named by their labels on the accessibility bus.
  CAccessibleNames::Install();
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
