// The masked edit: the input's first line is a mask, the rest a script of edits (set
// text, paste, typed keys and input-method commits of UTF-8 text, deletions at positions);
// whatever they are, the shown text always has one character per mask element and the
// input characters fit the mask (an accent composed onto a letter included).
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include "FuzzSupport.h"
#include "ui/controls/MaskedEdit.h"

namespace {
class QuietEdit : public COXMaskedEdit {
 public:
  using COXMaskedEdit::COXMaskedEdit;
  void RejectInput() override {}
};

// Widgets need a widget application: the corpus runner has its own, a fuzzing engine's
// program gets one here (on the offscreen platform unless another is set).
void EnsureWidgetApp() {
  if (QCoreApplication::instance()) return;
  qputenv("ZV_NETWORK", "loopback");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "zvfuzz";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureWidgetApp();
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) zvfuzz::Fail("MaskedEdit", "no widget application");
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const qsizetype nl = bytes.indexOf('\n');
  const QString mask = QString::fromLatin1(nl < 0 ? bytes : bytes.left(nl)).left(512);
  const QByteArray script = nl < 0 ? QByteArray() : bytes.mid(nl + 1);
  QuietEdit edit(mask);
  for (qsizetype i = 0; i + 1 < script.size(); i += 2) {
    const char op = script[i];
    const char arg = script[i + 1];
    const int pos = int(uchar(arg)) % (edit.text().size() + 1);
    switch (op % 10) {
      case 0: edit.SetWindowText(QString::fromUtf8(script.mid(i + 1, 16))); break;
      case 1: QApplication::clipboard()->setText(QString::fromUtf8(script.mid(i + 1, 32))); edit.Paste(); break;
      case 2: edit.setCursorPosition(pos); break;
      case 3: edit.setSelection(pos, int(uchar(op)) % 8); edit.Clear(); break;
      case 4: edit.ChangePromptChar(QLatin1Char(arg)); break;
      case 5: edit.SetInsertOn(arg & 1); break;
      case 6: edit.setSelection(pos, 3); edit.Cut(); break;
      case 7: {
        // Each character a key that brings it, as a keyboard or an input method sends them.
        for (const QChar c : QString::fromUtf8(script.mid(i + 1, 8))) {
          QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
          QApplication::sendEvent(&edit, &key);
        }
        break;
      }
      case 8: {
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8(script.mid(i + 1, 8)));
        QApplication::sendEvent(&edit, &commit);
        break;
      }
      default: edit.LoadMask(QString::fromLatin1(script.mid(i + 1, 8))); break;
    }
    if (edit.HasMask() && edit.text().size() != qsizetype(edit.GetElements().size()))
      zvfuzz::Fail("MaskedEdit", "the shown text lost its shape");
    for (const CMaskData& e : edit.GetElements()) {
      if (e.IsInputSlot() && e.character != edit.GetPromptChar() && !e.Accepts(e.character))
        zvfuzz::Fail("MaskedEdit", "an input position holds a character of the wrong kind");
    }
  }
  return 0;
}
