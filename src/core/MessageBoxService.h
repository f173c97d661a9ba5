#pragma once
// The one way the program shows a message box. The program installs a service that
// shows a QMessageBox; tests install a recorder that answers from a script and never
// blocks. Code outside src/ui calls ZvMessageBox() and never touches widgets.
#include <QString>

// Button sets and icons, with the values of the platform's message-box flags so that
// stored flags keep their meaning.
enum ZvMsgFlags : unsigned {
  ZV_MB_OK = 0x0,
  ZV_MB_OKCANCEL = 0x1,
  ZV_MB_ABORTRETRYIGNORE = 0x2,
  ZV_MB_YESNOCANCEL = 0x3,
  ZV_MB_YESNO = 0x4,
  ZV_MB_RETRYCANCEL = 0x5,
  ZV_MB_ICONERROR = 0x10,
  ZV_MB_ICONQUESTION = 0x20,
  ZV_MB_ICONWARNING = 0x30,
  ZV_MB_ICONINFORMATION = 0x40,
};

// Answers, with the platform's values.
enum ZvMsgAnswer : int {
  ZV_IDOK = 1,
  ZV_IDCANCEL = 2,
  ZV_IDABORT = 3,
  ZV_IDRETRY = 4,
  ZV_IDIGNORE = 5,
  ZV_IDYES = 6,
  ZV_IDNO = 7,
};

class IMessageBoxService {
 public:
  virtual ~IMessageBoxService() = default;
  // Shows text with a caption (empty: the program's name) and returns the answer.
  virtual int Show(const QString& text, const QString& caption, unsigned flags) = 0;
};

// Installs the service (not owned); null restores the fallback, which writes the text
// to the debug output and answers the default button (OK, or Yes / Retry / Abort).
void ZvSetMessageBoxService(IMessageBoxService* service);
IMessageBoxService* ZvGetMessageBoxService();

int ZvMessageBox(const QString& text, const QString& caption = QString(), unsigned flags = ZV_MB_OK);

// The answer of a box nobody answered (the program is closing, or the box went with its
// window): Cancel where the box has it, else No, else Abort, else OK.
int ZvUnansweredBoxAnswer(unsigned flags);

// A stop of the program was asked for (a signal): nobody is there to answer. A window's
// question whose refusal would keep the window open, and so the program running, decides
// for closing without asking (what was applied stays applied).
void ZvSetStopRequested(bool requested);
bool ZvStopRequested();
