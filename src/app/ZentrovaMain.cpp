#include "ZentrovaMain.h"

#include <QApplication>
#include <QMainWindow>

int ZentrovaMain(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow w;
  w.setWindowTitle(QStringLiteral("Zentrova"));
  w.resize(1024, 768);
  w.show();
  return app.exec();
}
