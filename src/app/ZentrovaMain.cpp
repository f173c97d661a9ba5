#include "ZentrovaMain.h"

#include <QApplication>
#include <csignal>

#include "KovCameraApp.h"
#include "core/ProcessMemory.h"
#include "SignalCloser.h"
#include "WidgetFileDialog.h"
#include "WidgetMessageBox.h"
#include "ui/framework/AccessibleNames.h"
#include "ui/framework/ProgramIcons.h"

int ZentrovaMain(int argc, char** argv) {
  // The readers' buffers of one frame serve the next (before any thread starts).
  ZvKeepFreedMemory();
  // A file that reaches the process's file-size limit fails its write like a full disk
  // (the program reports it and stops the line) instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zentrova"));
  QApplication::setWindowIcon(GetProgramIcon(ProgramIcon::Application));
  // Controls named by their labels on the accessibility bus.
  CAccessibleNames::Install();
  CWidgetMessageBox messageBox;
  ZvSetMessageBoxService(&messageBox);
  SetFileDialogService(&ShowWidgetFileDialog);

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
  SetFileDialogService(nullptr);
  ZvSetMessageBoxService(nullptr);
  return result;
}
