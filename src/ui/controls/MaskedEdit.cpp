#include "MaskedEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>

namespace {

// The first punctuation character of a locale format ("HH:mm" gives ':').
QChar FirstSeparator(const QString& format, QChar fallback) {
  for (QChar c : format) {
    if (!c.isLetterOrNumber() && !c.isSpace() && c != QLatin1Char('\'')) return c;
  }
  return fallback;
}

// A mark that only sits on the letter before it (an accent typed after its letter).
bool IsCombiningMark(QChar c) {
  const QChar::Category category = c.category();
  return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}

}  // namespace

bool CMaskData::Accepts(QChar c) const {
  switch (kind) {
    case MaskDigit: return c.isDigit();
    case MaskAlnum: return c.isLetterOrNumber();
    case MaskAlpha:
    case MaskUpper:
    case MaskLower: return c.isLetter();
    // Any character an operator can print, one per position: "é", "Ж" and "€" as well as
    // ASCII, and the space. Not what prints nothing or nothing of its own: a control, a
    // format character, a private code, half of a surrogate pair, a blank other than the
    // space (no-break and ideographic spaces, line and paragraph separators), a mark that
    // only sits on the letter before it, nor U+FFFD, which stands for a character lost.
    case MaskPrintable:
      if (c == QLatin1Char(' ')) return true;
      return c.isPrint() && !c.isSpace() && !IsCombiningMark(c) && c != QChar::ReplacementCharacter;
    default: return false;
  }
}

QChar CMaskData::Normalize(QChar c) const {
  if (kind == MaskUpper) return c.toUpper();
  if (kind == MaskLower) return c.toLower();
  return c;
}

COXMaskedEdit::COXMaskedEdit(const QString& mask, QWidget* parent) : QLineEdit(parent) {
  const QLocale locale;
  if (!locale.decimalPoint().isEmpty()) m_separators[0] = locale.decimalPoint().at(0);
  if (!locale.groupSeparator().isEmpty()) m_separators[1] = locale.groupSeparator().at(0);
  m_separators[2] = FirstSeparator(locale.timeFormat(QLocale::ShortFormat), m_separators[2]);
  m_separators[3] = FirstSeparator(locale.dateFormat(QLocale::ShortFormat), m_separators[3]);
  // The mask, not the line edit's own length limit, bounds the text.
  setMaxLength(32767);
  LoadMask(mask);
}

COXMaskedEdit::~COXMaskedEdit() = default;

QChar COXMaskedEdit::SeparatorFor(MaskKind kind) const { return m_separators[int(kind)]; }

void COXMaskedEdit::ParseMask(const QString& mask) {
  m_elements.clear();
  for (qsizetype i = 0; i < mask.size(); ++i) {
    const QChar c = mask.at(i);
    CMaskData e;
    switch (c.unicode()) {
      case '.': e.kind = MaskDecimalSep; break;
      case ',': e.kind = MaskThousandsSep; break;
      case ':': e.kind = MaskTimeSep; break;
      case '/': e.kind = MaskDateSep; break;
      case '#': e.kind = MaskDigit; break;
      case 'A': e.kind = MaskAlnum; break;
      case '?': e.kind = MaskAlpha; break;
      case '>': e.kind = MaskUpper; break;
      case '<': e.kind = MaskLower; break;
      case '&': e.kind = MaskPrintable; break;
      case '\\':
        if (i + 1 < mask.size()) {
          e.kind = MaskEscaped;
          e.character = mask.at(++i);
        } else {
          // A backslash that ends the mask stands for itself.
          e.kind = MaskLiteral;
          e.character = c;
        }
        break;
      default:
        e.kind = MaskLiteral;
        e.character = c;
        break;
    }
    if (e.IsInputSlot()) e.character = m_prompt;
    if (e.kind <= MaskDateSep) e.character = SeparatorFor(e.kind);
    m_elements.push_back(e);
  }
}

void COXMaskedEdit::LoadMask(const QString& mask) {
  if (m_elements.empty()) QLineEdit::setText(QString());
  ParseMask(mask);
  if (!m_elements.empty()) Redisplay(0);
}

void COXMaskedEdit::ChangePromptChar(QChar prompt) {
  const ushort u = prompt.unicode();
  if (u == 0 || u == '\n' || u == '\r' || u == 127) {
    if (HasMask()) Redisplay(-1);
    return;
  }
  for (CMaskData& e : m_elements) {
    if (e.IsInputSlot() && e.character == m_prompt) e.character = prompt;
  }
  m_prompt = prompt;
  if (HasMask()) Redisplay(-1);
}

QString COXMaskedEdit::ReadDisplayText() const {
  QString out;
  out.reserve(qsizetype(m_elements.size()));
  for (const CMaskData& e : m_elements) out += e.character;
  return out;
}

QString COXMaskedEdit::ReadInputChars() const {
  if (!HasMask()) return text();
  QString out;
  for (const CMaskData& e : m_elements) {
    if (e.IsInputSlot()) out += e.character;
  }
  return out;
}

bool COXMaskedEdit::IsBlank() const {
  if (!HasMask()) return text().isEmpty();
  for (const CMaskData& e : m_elements) {
    if (e.IsInputSlot() && e.character != m_prompt) return false;
  }
  return true;
}

bool COXMaskedEdit::TakesInputAt(int index) const {
  if (!HasMask()) return true;
  if (index < 0 || index >= int(m_elements.size())) return false;
  return m_elements[size_t(index)].IsInputSlot();
}

int COXMaskedEdit::NextInputIndex(int index) const {
  const int n = int(m_elements.size());
  for (int i = std::max(0, index); i < n; ++i) {
    if (m_elements[size_t(i)].IsInputSlot()) return i;
  }
  return n;
}

int COXMaskedEdit::PrevInputCaret(int index) const {
  index = std::max(0, index);
  if (index >= int(m_elements.size())) return index;
  if (m_elements[size_t(index)].IsInputSlot()) return index;
  for (int k = index - 1; k >= 0; --k) {
    if (m_elements[size_t(k)].IsInputSlot()) return k + 1;
  }
  return NextInputIndex(index);
}

int COXMaskedEdit::NextEmptyIndex(int index) const {
  const int n = int(m_elements.size());
  for (int i = std::max(0, index); i < n; ++i) {
    const CMaskData& e = m_elements[size_t(i)];
    if (e.IsInputSlot() && e.character == m_prompt) return i;
  }
  return n;
}

bool COXMaskedEdit::FillInputPositions(const QString& text, int keep, bool raw) {
  QString source = ReadInputChars().left(std::max(0, keep));
  if (raw) {
    source += text;
  } else {
    for (QChar c : text) {
      if (c != m_prompt) source += c;
    }
  }
  bool ok = true;
  qsizetype p = 0;
  for (CMaskData& e : m_elements) {
    if (!e.IsInputSlot()) continue;
    bool placed = false;
    while (p < source.size()) {
      const QChar c = source.at(p++);
      if (c == m_prompt || e.Accepts(c)) {
        e.character = c == m_prompt ? m_prompt : e.Normalize(c);
        placed = true;
        break;
      }
      ok = false;  // a character that fits no position is skipped
    }
    if (!placed) e.character = m_prompt;
  }
  Redisplay(0);
  return ok;
}

int COXMaskedEdit::RemoveInputRange(int first, int end) {
  QString kept;
  int removed = 0;
  for (int i = 0; i < int(m_elements.size()); ++i) {
    const CMaskData& e = m_elements[size_t(i)];
    if (!e.IsInputSlot()) continue;
    if (i >= first && i < end) {
      ++removed;
    } else {
      kept += e.character;
    }
  }
  FillInputPositions(kept, 0, true);
  return removed;
}

int COXMaskedEdit::InsertCharAt(int index, QChar c) {
  const QString old = ReadInputChars();
  QString input;
  int target = -1;
  int slot = 0;
  for (int i = 0; i < int(m_elements.size()); ++i) {
    const CMaskData& e = m_elements[size_t(i)];
    if (!e.IsInputSlot()) continue;
    if (target < 0 && i >= index) {
      target = i;
      input += c;
    }
    input += old.at(slot++);
  }
  if (target < 0) return -1;
  if (FillInputPositions(input, 0, true)) return target;
  FillInputPositions(old, 0, true);
  return -1;
}

int COXMaskedEdit::OverwriteCharAt(int index, QChar c) {
  if (index < 0 || index >= int(m_elements.size())) return index;
  CMaskData& e = m_elements[size_t(index)];
  if (!e.IsInputSlot()) return index;
  if (c == m_prompt || e.Accepts(c)) {
    e.character = c == m_prompt ? m_prompt : e.Normalize(c);
    return index;
  }
  return -1;
}

void COXMaskedEdit::Redisplay(int caretIndex) {
  ++m_redisplayDepth;
  const QString shown = ReadDisplayText();
  if (text() != shown) {
    // Setting the text must not move the caret (the line edit would put it at the end).
    const int caret = cursorPosition();
    QLineEdit::setText(shown);
    setCursorPosition(std::min(caret, int(shown.size())));
  }
  --m_redisplayDepth;
  emit maskTextUpdated();
  if (m_changeNotify) emit maskTextChanged();
  if (caretIndex >= 0) PlaceCaret(caretIndex);
}

void COXMaskedEdit::PlaceCaret(int index) { setCursorPosition(NextInputIndex(index)); }

void COXMaskedEdit::PlaceCaretBack(int index) { setCursorPosition(PrevInputCaret(index)); }

QString COXMaskedEdit::StripLiteralRuns(const QString& source) const {
  QString t = source;
  int removed = 0;
  const int n = int(m_elements.size());
  int i = 0;
  while (i < n && i - removed < t.size()) {
    if (m_elements[size_t(i)].IsInputSlot()) {
      ++i;
      continue;
    }
    const int runStart = i;
    QString run;
    while (i < n && !m_elements[size_t(i)].IsInputSlot()) run += m_elements[size_t(i++)].character;
    if (i >= n) break;  // a run that ends the mask is not examined
    const int at = runStart - removed;
    if (t.mid(at, run.size()) == run) {
      t.remove(at, run.size());
      removed += int(run.size());
    }
  }
  return t;
}

void COXMaskedEdit::SetWindowText(const QString& value) {
  if (!HasMask()) {
    setText(value);
    return;
  }
  m_changeNotify = false;
  // An accent sent after its letter ("e" and U+0301) fills one position with the letter
  // it makes ("é").
  FillInputPositions(StripLiteralRuns(value.normalized(QString::NormalizationForm_C)), 0, true);
  m_changeNotify = true;
}

void COXMaskedEdit::SelectionRange(int& s, int& e) const {
  if (hasSelectedText()) {
    s = selectionStart();
    e = s + int(selectedText().size());
  } else {
    s = e = cursorPosition();
  }
}

void COXMaskedEdit::RejectInput() { QApplication::beep(); }

bool COXMaskedEdit::CheckContents() { return true; }

bool COXMaskedEdit::ComposeMark(int caret, QChar mark) {
  // The letter the mark follows: the input position before the caret, past literals.
  int k = std::min(caret, int(m_elements.size())) - 1;
  while (k >= 0 && !m_elements[size_t(k)].IsInputSlot()) --k;
  if (k < 0) return false;
  CMaskData& e = m_elements[size_t(k)];
  if (e.character == m_prompt) return false;
  const QString composed = (QString(e.character) + mark).normalized(QString::NormalizationForm_C);
  if (composed.size() != 1 || !e.Accepts(composed.at(0))) return false;
  e.character = e.Normalize(composed.at(0));
  return true;
}

void COXMaskedEdit::TypeChar(QChar c) {
  int s = 0, e = 0;
  SelectionRange(s, e);
  if (IsCombiningMark(c)) {
    // Some input methods send an accent as its own character after the letter: it makes
    // one letter with it where one exists ("e" and U+0301 give "é"); on its own it is
    // refused, a position holding one character.
    if (s == e && ComposeMark(s, c)) {
      Redisplay(-1);
      setCursorPosition(s);
    } else {
      RejectInput();
      PlaceCaret(s);
    }
    return;
  }
  int result = -1;
  if (s == e) {
    if (!TakesInputAt(s)) {
      RejectInput();
      PlaceCaret(s);
      return;
    }
    result = m_insert ? InsertCharAt(s, c) : OverwriteCharAt(s, c);
  } else {
    if (RemoveInputRange(s, e) == 0) {
      RejectInput();
      PlaceCaret(s);
      return;
    }
    result = InsertCharAt(s, c);
  }
  if (result < 0) {
    RejectInput();
  } else {
    s = result + 1;
  }
  Redisplay(s);
}

void COXMaskedEdit::Backspace() {
  int s = 0, e = 0;
  SelectionRange(s, e);
  if (s != e && RemoveInputRange(s, e) > 0) {
    Redisplay(s);
    return;
  }
  if (s <= 0) {
    Redisplay(s);
    return;
  }
  for (int a = s - 1, b = e; a >= 0; --a, --b) {
    if (RemoveInputRange(a, b) > 0) {
      Redisplay(a);
      return;
    }
  }
  Redisplay(s);
}

void COXMaskedEdit::DeleteForward() {
  int s = 0, e = 0;
  SelectionRange(s, e);
  if (s == e) e = s + 1;
  const int n = int(m_elements.size());
  const int start = s;
  while (e <= n) {
    if (RemoveInputRange(s, e) > 0) {
      Redisplay(s);
      return;
    }
    ++s;
    ++e;
  }
  Redisplay(start);
}

void COXMaskedEdit::Cut() {
  if (!HasMask()) {
    cut();
    return;
  }
  int s = 0, e = 0;
  SelectionRange(s, e);
  if (s == e) return;
  if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(ReadDisplayText().mid(s, e - s));
  RemoveInputRange(s, e);
  Redisplay(s);
}

void COXMaskedEdit::Copy() { copy(); }

void COXMaskedEdit::Clear() {
  if (!HasMask()) {
    del();
    return;
  }
  int s = 0, e = 0;
  SelectionRange(s, e);
  RemoveInputRange(s, e);
  Redisplay(s);
}

void COXMaskedEdit::Paste() {
  if (!HasMask()) {
    paste();
    return;
  }
  int s = 0, e = 0;
  SelectionRange(s, e);
  QClipboard* clipboard = QApplication::clipboard();
  const QString pasted = clipboard ? clipboard->text().normalized(QString::NormalizationForm_C) : QString();
  // The pasted text goes into the plain text first; the mask then takes what fits.
  QString raw = text();
  raw.replace(s, e - s, pasted);
  FillInputPositions(raw, 0, false);
  Redisplay(-1);
  setCursorPosition(NextEmptyIndex(s));
}

void COXMaskedEdit::keyPressEvent(QKeyEvent* event) {
  if (!HasMask()) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  if (event->matches(QKeySequence::Paste)) {
    Paste();
    return;
  }
  if (event->matches(QKeySequence::Cut)) {
    Cut();
    return;
  }
  if (event->matches(QKeySequence::Copy)) {
    Copy();
    return;
  }
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  int s = 0, e = 0;
  switch (event->key()) {
    case Qt::Key_Home:
    case Qt::Key_Right:
    case Qt::Key_Down:
      QLineEdit::keyPressEvent(event);
      if (!shift) {
        SelectionRange(s, e);
        PlaceCaret(s);
      }
      return;
    case Qt::Key_Left:
    case Qt::Key_Up:
      QLineEdit::keyPressEvent(event);
      if (!shift) {
        SelectionRange(s, e);
        PlaceCaretBack(s);
      }
      return;
    case Qt::Key_Insert:
      if (event->modifiers() == Qt::NoModifier) {
        m_insert = !m_insert;
        return;
      }
      break;
    case Qt::Key_Delete:
      DeleteForward();
      return;
    case Qt::Key_Backspace:
      Backspace();
      return;
    default:
      break;
  }
  const QString typed = event->text();
  const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (!command && !typed.isEmpty() && typed.at(0).unicode() >= 32 && typed.at(0).unicode() != 127) {
    for (QChar c : typed) TypeChar(c);
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void COXMaskedEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (!HasMask()) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  // What an input method commits is typed through the mask, as keys are; text it is still
  // composing is not put into the positions.
  const QString committed = event->commitString();
  for (const QChar c : committed) TypeChar(c);
  event->accept();
}

void COXMaskedEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (HasMask() && hasSelectedText() && selectionStart() == 0 && selectedText().size() == text().size()) PlaceCaret(0);
}

void COXMaskedEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (!HasMask()) return;
  MaskCheckInfo info;
  emit checkMask(info);
  const bool accepted = info.valid && (!info.runOwnCheck || CheckContents());
  if (!accepted) {
    setFocus();
    RejectInput();
    PlaceCaret(info.caretIndex);
  }
}

void COXMaskedEdit::mousePressEvent(QMouseEvent* event) {
  if (HasMask() && !hasFocus() && IsBlank()) {
    setFocus(Qt::MouseFocusReason);
    PlaceCaret(0);
    return;
  }
  QLineEdit::mousePressEvent(event);
}

void COXMaskedEdit::contextMenuEvent(QContextMenuEvent* event) {
  if (!HasMask()) {
    QLineEdit::contextMenuEvent(event);
    return;
  }
  QMenu menu(this);
  menu.addAction(tr("Cu&t"), this, &COXMaskedEdit::Cut)->setEnabled(hasSelectedText());
  menu.addAction(tr("&Copy"), this, &COXMaskedEdit::Copy)->setEnabled(hasSelectedText());
  menu.addAction(tr("&Paste"), this, &COXMaskedEdit::Paste);
  menu.addAction(tr("&Delete"), this, &COXMaskedEdit::Clear)->setEnabled(hasSelectedText());
  menu.addSeparator();
  menu.addAction(tr("Select &All"), this, &QLineEdit::selectAll);
  menu.exec(event->globalPos());
}
