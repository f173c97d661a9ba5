#pragma once
// A single-line edit whose text follows a mask: literals and the locale's separators stay
// in place, each input position takes only its kind of character (digit, letter, letter
// or digit, printable) and shows a prompt character while empty. Typing, deleting,
// inserting, pasting, cutting and setting the text from outside all go through the mask.
//
// Mask characters: '#' digit, 'A' letter or digit, '?' letter, '>' letter stored upper
// case, '<' letter stored lower case, '&' any character an operator can print (the space
// and every printed letter, digit or sign, of any script; no other blank, no control, no
// accent on its own, no U+FFFD), '.' ',' ':' '/' the locale's decimal, thousands, time and
// date separators, '\' makes the next character a literal; any other character is a
// literal. An accent typed after its letter makes one character with it ("e" and U+0301
// give "é"), as does text set or pasted. Without a mask the control is a plain edit.
#include <QLineEdit>
#include <QString>
#include <vector>

enum MaskKind : int {
  MaskDecimalSep = 0,
  MaskThousandsSep = 1,
  MaskTimeSep = 2,
  MaskDateSep = 3,
  MaskDigit = 4,
  MaskAlnum = 5,
  MaskAlpha = 6,
  MaskUpper = 7,
  MaskLower = 8,
  MaskPrintable = 9,
  MaskEscaped = 10,
  MaskLiteral = 11,
};

// One mask element: its kind and the character it shows.
struct CMaskData {
  MaskKind kind = MaskLiteral;
  QChar character;

  bool IsInputSlot() const { return kind >= MaskDigit && kind <= MaskPrintable; }
  bool Accepts(QChar c) const;
  QChar Normalize(QChar c) const;
};

// What the owner is asked when the control loses the focus.
struct MaskCheckInfo {
  bool valid = true;
  bool runOwnCheck = true;
  int caretIndex = 0;
};

class COXMaskedEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit COXMaskedEdit(const QString& mask = QString(), QWidget* parent = nullptr);
  ~COXMaskedEdit() override;

  void LoadMask(const QString& mask);
  void ChangePromptChar(QChar prompt);
  QChar GetPromptChar() const { return m_prompt; }
  bool InsertOn() const { return m_insert; }
  void SetInsertOn(bool on) { m_insert = on; }
  bool HasMask() const { return !m_elements.empty(); }

  // Every element's character, literals and prompts included.
  QString ReadDisplayText() const;
  // The characters of the input positions, prompts included (without a mask: the text).
  QString ReadInputChars() const;
  bool IsBlank() const;
  // Sets the text from outside: either the displayed form or the bare input characters.
  void SetWindowText(const QString& text);

  // Clipboard and deletion, through the mask.
  void Cut();
  void Copy();
  void Paste();
  void Clear();

  // Called when input is refused; beeps.
  virtual void RejectInput();
  // The control's own check of its contents when the owner leaves the decision to it.
  virtual bool CheckContents();

  // The element helpers, public for tests.
  bool TakesInputAt(int index) const;
  int NextInputIndex(int index) const;
  int PrevInputCaret(int index) const;
  int NextEmptyIndex(int index) const;
  const std::vector<CMaskData>& GetElements() const { return m_elements; }

 signals:
  // After the control's own text updates (as the edit's update and change notices).
  void maskTextUpdated();
  void maskTextChanged();
  // When the control loses the focus; the owner may set valid false or take over the
  // check (runOwnCheck false) and choose where the caret goes on a refusal.
  void checkMask(MaskCheckInfo& info);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void ParseMask(const QString& mask);
  bool FillInputPositions(const QString& text, int keep, bool raw);
  int RemoveInputRange(int first, int end);
  int InsertCharAt(int index, QChar c);
  int OverwriteCharAt(int index, QChar c);
  void Redisplay(int caretIndex = -1);
  void PlaceCaret(int index);
  void PlaceCaretBack(int index);
  QString StripLiteralRuns(const QString& text) const;
  void SelectionRange(int& s, int& e) const;
  void TypeChar(QChar c);
  // Makes one letter of the mark and the character before the caret; false when none.
  bool ComposeMark(int caret, QChar mark);
  void Backspace();
  void DeleteForward();
  QChar SeparatorFor(MaskKind kind) const;

  std::vector<CMaskData> m_elements;
  bool m_insert = true;
  QChar m_prompt = QLatin1Char(' ');
  QChar m_separators[4] = {QLatin1Char('.'), QLatin1Char(','), QLatin1Char(':'), QLatin1Char('/')};
  int m_redisplayDepth = 0;
  bool m_changeNotify = true;
};
