#include "WidgetMessageBox.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>
#include <vector>

namespace {
// The window a box belongs to: the active one; with none active (during start-up, before
// the window system has activated the main window) the program's main window, so that the
// box is stacked over it rather than left below it.
QWidget* BoxOwner() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(top) && top->isVisible()) return top;
  return nullptr;
}

// A main window shown a moment ago may still be being placed by the window manager; the box
// is centred on it once it is on the screen (waited for a second at the most).
void WaitUntilPlaced(QWidget* owner) {
  QWindow* window = owner ? owner->windowHandle() : nullptr;
  if (!window || window->isExposed()) return;
  const QDeadlineTimer deadline(1000);
  QPointer<QWindow> watched = window;
  while (watched && !watched->isExposed() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}
}  // namespace

int CWidgetMessageBox::Show(const QString& text, const QString& caption, unsigned flags) {
  // On the heap, watched: the window it belongs to may be destroyed while the box waits
  // (the program told to stop), and it takes its child windows with it.
  const QPointer<QWidget> owner = BoxOwner();
  const bool hadOwner = !owner.isNull();
  WaitUntilPlaced(owner);
  // The wait runs the event loop: a window destroyed meanwhile (the program told to stop)
  // gets no box, and nobody answered it.
  if (hadOwner && owner.isNull()) return ZvUnansweredBoxAnswer(flags);
  QPointer<QMessageBox> owned = new QMessageBox(owner);
  QMessageBox& box = *owned;
  box.setWindowTitle(caption.isEmpty() ? QStringLiteral("Zentrova") : caption);
  // The text as it stands: it may quote what a file or a peer said, and markup in that must
  // not start a line or a paragraph of the box.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  switch (flags & 0xF0) {
    case ZV_MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case ZV_MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case ZV_MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case ZV_MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct Button {
    QMessageBox::StandardButton button;
    int answer;
  };
  std::vector<Button> buttons;
  switch (flags & 0xF) {
    case ZV_MB_OKCANCEL: buttons = {{QMessageBox::Ok, ZV_IDOK}, {QMessageBox::Cancel, ZV_IDCANCEL}}; break;
    case ZV_MB_ABORTRETRYIGNORE:
      buttons = {{QMessageBox::Abort, ZV_IDABORT}, {QMessageBox::Retry, ZV_IDRETRY}, {QMessageBox::Ignore, ZV_IDIGNORE}};
      break;
    case ZV_MB_YESNOCANCEL:
      buttons = {{QMessageBox::Yes, ZV_IDYES}, {QMessageBox::No, ZV_IDNO}, {QMessageBox::Cancel, ZV_IDCANCEL}};
      break;
    case ZV_MB_YESNO: buttons = {{QMessageBox::Yes, ZV_IDYES}, {QMessageBox::No, ZV_IDNO}}; break;
    case ZV_MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, ZV_IDRETRY}, {QMessageBox::Cancel, ZV_IDCANCEL}}; break;
    default: buttons = {{QMessageBox::Ok, ZV_IDOK}}; break;
  }
  QMessageBox::StandardButtons set;
  for (const Button& b : buttons) set |= b.button;
  box.setStandardButtons(set);
  const int pressed = box.exec();
  // Destroyed with its window while it waited: nobody answered it.
  if (!owned) return ZvUnansweredBoxAnswer(flags);
  delete owned.data();
  for (const Button& b : buttons)
    if (pressed == b.button) return b.answer;
  // Closed without a button: the Cancel answer when there is one, else the first button's.
  for (const Button& b : buttons)
    if (b.answer == ZV_IDCANCEL) return ZV_IDCANCEL;
  return buttons.front().answer;
}
