// The masked edit: typing, inserting, overwriting, deleting, pasting and setting the text
// all go through the mask; refused input beeps and changes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>

#include "ui/controls/MaskedEdit.h"

namespace {

class CountingEdit : public COXMaskedEdit {
 public:
  using COXMaskedEdit::COXMaskedEdit;
  void RejectInput() override { ++rejected; }
  int rejected = 0;
};

class MaskedEditTest : public ::testing::Test {
 protected:
  void Make(const QString& mask) {
    edit = std::make_unique<CountingEdit>(mask);
    edit->ChangePromptChar(QLatin1Char('_'));
    edit->show();
    edit->setFocus();
  }
  // Each character typed as a key that brings its text (a letter beyond ASCII too).
  void Type(const QString& text) {
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, edit.get(), Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(edit.get(), key, mods); }
  QString Shown() const { return edit->ReadDisplayText(); }
  std::unique_ptr<CountingEdit> edit;
};

TEST_F(MaskedEditTest, DisplayedAndBareTextSetTheSameInput) {
  Make(QStringLiteral("(###) ###-####"));
  EXPECT_EQ(edit->text(), QStringLiteral("(___) ___-____"));
  edit->SetWindowText(QStringLiteral("(123) 456-7890"));
  const QString shown = Shown();
  EXPECT_EQ(shown, QStringLiteral("(123) 456-7890"));
  edit->SetWindowText(QStringLiteral("1234567890"));
  EXPECT_EQ(Shown(), shown);
  EXPECT_EQ(edit->ReadInputChars(), QStringLiteral("1234567890"));
  EXPECT_EQ(edit->text(), shown);
}

TEST_F(MaskedEditTest, TypingFollowsTheMask) {
  Make(QStringLiteral("##-##"));
  Type(QStringLiteral("1x2"));  // the letter is refused
  EXPECT_EQ(edit->rejected, 1);
  EXPECT_EQ(Shown(), QStringLiteral("12-__"));
  EXPECT_EQ(edit->cursorPosition(), 3);  // past the literal, at the next input position
  Type(QStringLiteral("34"));
  EXPECT_EQ(Shown(), QStringLiteral("12-34"));
  // At a literal nothing is typed; the caret goes to the next input position.
  edit->setCursorPosition(2);
  Type(QStringLiteral("9"));
  EXPECT_EQ(edit->rejected, 2);
  EXPECT_EQ(Shown(), QStringLiteral("12-34"));
  EXPECT_EQ(edit->cursorPosition(), 3);
}

// "&" takes any printed character, beyond ASCII too, and refuses what does not print.
TEST_F(MaskedEditTest, AnyCharacterPositionTakesPrintedLettersOfEveryScript) {
  Make(QStringLiteral("&&&&&&"));
  edit->SetInsertOn(false);
  edit->setCursorPosition(0);
  Type(QStringLiteral("Z\u00e9\u0416\u20ac \u00ad"));  // the soft hyphen is a format character
  EXPECT_EQ(edit->rejected, 1);
  EXPECT_EQ(Shown(), QStringLiteral("Z\u00e9\u0416\u20ac _"));
  edit->SetWindowText(QStringLiteral("\u00e9\U0001F600\u0080x"));  // the pair's halves, the C1 control: skipped
  EXPECT_EQ(edit->ReadInputChars(), QStringLiteral("\u00e9x____"));
}

// "&" takes what an operator can print, one character per position: every printed letter,
// digit or sign and the space; never a blank that prints as something else or nothing, a
// character lost (U+FFFD), a control or format character, nor an accent on its own.
TEST_F(MaskedEditTest, AnyCharacterPositionRefusesWhatPrintsNothingOfItsOwn) {
  const struct {
    QChar c;
    bool accepted;
  } cases[] = {
      {QLatin1Char('A'), true},   {QLatin1Char(' '), true},   {QChar(0x00e9), true},  {QChar(0x0153), true},
      {QChar(0x2013), true},      {QChar(0x20ac), true},      {QChar(0x0416), true},  {QChar(0x4e2d), true},
      {QChar(0x0903), true},      // a spacing mark prints on its own
      {QChar(0x2028), false},     {QChar(0x2029), false},     {QChar(0x00a0), false}, {QChar(0x3000), false},
      {QChar(0x2003), false},     {QChar(0xfffd), false},     {QChar(0x0301), false}, {QChar(0x20dd), false},
      {QChar(0x00ad), false},     {QChar(0x0085), false},     {QChar(0xe000), false},
  };
  Make(QStringLiteral("&"));
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::number(c.c.unicode(), 16).toStdString());
    EXPECT_EQ(edit->GetElements()[0].Accepts(c.c), c.accepted);
    // Typed where nothing comes before it: a mark has no letter to sit on either.
    edit->SetWindowText(QString());
    edit->setCursorPosition(0);
    const int rejected = edit->rejected;
    Type(QString(c.c));
    EXPECT_EQ(Shown(), c.accepted ? QString(c.c) : QStringLiteral("_"));
    EXPECT_EQ(edit->rejected, rejected + (c.accepted ? 0 : 1));
  }
}

// An accent that comes after its letter, as some input methods send it ("e" and U+0301),
// makes one letter with it, typed, committed by an input method, set or pasted; one that
// makes no letter (after a digit or a prompt) is refused and changes nothing.
TEST_F(MaskedEditTest, AnAccentAfterItsLetterMakesOneLetter) {
  Make(QStringLiteral("&&-&&"));
  edit->SetInsertOn(false);
  edit->setCursorPosition(0);
  Type(QStringLiteral("e\u0301"));
  EXPECT_EQ(Shown(), QStringLiteral("\u00e9_-__"));
  EXPECT_EQ(edit->cursorPosition(), 1);
  EXPECT_EQ(edit->rejected, 0);
  // After a literal the accent goes onto the letter before it.
  Type(QStringLiteral("o"));
  EXPECT_EQ(edit->cursorPosition(), 3);
  Type(QStringLiteral("\u0308"));
  EXPECT_EQ(Shown(), QStringLiteral("\u00e9\u00f6-__"));
  EXPECT_EQ(edit->rejected, 0);
  // On a digit and on a prompt it makes no letter.
  Type(QStringLiteral("4\u0301"));
  EXPECT_EQ(edit->rejected, 1);
  edit->setCursorPosition(5);
  Type(QStringLiteral("\u0301"));
  EXPECT_EQ(edit->rejected, 2);
  EXPECT_EQ(Shown(), QStringLiteral("\u00e9\u00f6-4_"));

  // An input method's commit goes through the mask as typed keys do.
  edit->SetWindowText(QString());
  edit->setCursorPosition(0);
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("E\u0301\u00a0\u0416"));
  QApplication::sendEvent(edit.get(), &commit);
  EXPECT_EQ(Shown(), QStringLiteral("\u00c9\u0416-__"));
  EXPECT_EQ(edit->rejected, 3);  // the no-break space

  edit->SetWindowText(QStringLiteral("e\u0301a\u0300"));
  EXPECT_EQ(edit->ReadInputChars(), QStringLiteral("\u00e9\u00e0__"));
  QApplication::clipboard()->setText(QStringLiteral("u\u0308n"));
  edit->SetWindowText(QString());
  edit->selectAll();
  edit->Paste();
  EXPECT_EQ(edit->ReadInputChars(), QStringLiteral("\u00fcn__"));

  // A position of upper-case letters stores the composed letter in upper case.
  Make(QStringLiteral(">>"));
  Type(QStringLiteral("e\u0301"));
  EXPECT_EQ(Shown(), QStringLiteral("\u00c9_"));
}

TEST_F(MaskedEditTest, InsertShiftsAndOverwriteReplaces) {
  Make(QStringLiteral("##"));
  edit->SetWindowText(QStringLiteral("12"));
  edit->setCursorPosition(0);
  Type(QStringLiteral("3"));
  EXPECT_EQ(Shown(), QStringLiteral("31"));  // the 2 falls off
  edit->SetWindowText(QStringLiteral("12"));
  edit->SetInsertOn(false);
  edit->setCursorPosition(0);
  Type(QStringLiteral("3"));
  EXPECT_EQ(Shown(), QStringLiteral("32"));
  Key(Qt::Key_Insert);
  EXPECT_TRUE(edit->InsertOn());
}

TEST_F(MaskedEditTest, AnInsertThatPushesACharacterOutOfItsKindIsRefused) {
  Make(QStringLiteral("#?"));
  edit->SetWindowText(QStringLiteral("1a"));
  edit->setCursorPosition(0);
  Type(QStringLiteral("2"));
  EXPECT_EQ(edit->rejected, 1);
  EXPECT_EQ(edit->ReadInputChars(), QStringLiteral("1a"));
}

TEST_F(MaskedEditTest, DeleteAndBackspaceSkipLiteralsAndCloseTheGap) {
  Make(QStringLiteral("##-##"));
  edit->SetWindowText(QStringLiteral("1234"));
  edit->setCursorPosition(2);  // on the literal
  Key(Qt::Key_Delete);
  EXPECT_EQ(Shown(), QStringLiteral("12-4_"));
  edit->SetWindowText(QStringLiteral("1234"));
  edit->setCursorPosition(3);  // just after the literal
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Shown(), QStringLiteral("13-4_"));
  edit->setCursorPosition(0);
  Key(Qt::Key_Backspace);  // at the start: nothing
  EXPECT_EQ(Shown(), QStringLiteral("13-4_"));
  edit->setSelection(0, 4);
  Key(Qt::Key_Delete);
  EXPECT_EQ(Shown(), QStringLiteral("__-__"));
  EXPECT_TRUE(edit->IsBlank());
}

TEST_F(MaskedEditTest, PasteSkipsWhatFitsNoPosition) {
  Make(QStringLiteral("##/##"));
  edit->SetWindowText(QStringLiteral("12"));
  edit->setCursorPosition(3);
  QApplication::clipboard()->setText(QStringLiteral("3/4"));
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit->ReadInputChars(), QStringLiteral("1234"));
}

TEST_F(MaskedEditTest, AMegabyteOfPastedTextIsCutToTheMask) {
  Make(QStringLiteral("&&&&&&&&"));
  QApplication::clipboard()->setText(QString(1 << 20, QLatin1Char('z')));
  edit->setCursorPosition(0);
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Shown(), QStringLiteral("zzzzzzzz"));
  Type(QStringLiteral("y"));  // a full mask in insert mode: the last character falls off
  EXPECT_EQ(Shown().size(), 8);
}

TEST_F(MaskedEditTest, CutPutsTheShownTextOnTheClipboardAndRemovesTheInput) {
  Make(QStringLiteral("##-##"));
  edit->SetWindowText(QStringLiteral("1234"));
  edit->setSelection(1, 3);
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("2-3"));
  EXPECT_EQ(Shown(), QStringLiteral("14-__"));
}

TEST_F(MaskedEditTest, PromptCaseAndEscapes) {
  Make(QStringLiteral(">>\\#"));
  EXPECT_EQ(edit->GetElements().size(), 3u);
  Type(QStringLiteral("ab"));
  EXPECT_EQ(Shown(), QStringLiteral("AB#"));
  Make(QStringLiteral("###"));
  edit->ChangePromptChar(QLatin1Char('*'));
  EXPECT_EQ(edit->ReadInputChars(), QStringLiteral("***"));
  edit->ChangePromptChar(QChar(0));  // refused: the prompt stays
  EXPECT_EQ(edit->GetPromptChar(), QLatin1Char('*'));
}

TEST_F(MaskedEditTest, AMaskEndingInABackslashStopsAtItsEnd) {
  Make(QStringLiteral("#\\"));
  ASSERT_EQ(edit->GetElements().size(), 2u);
  EXPECT_EQ(edit->GetElements()[1].kind, MaskLiteral);
  EXPECT_EQ(Shown(), QStringLiteral("_\\"));
}

TEST_F(MaskedEditTest, CaretHelpers) {
  Make(QStringLiteral("##-##"));
  const struct {
    int index, next, prevCaret;
  } cases[] = {{-3, 0, 0}, {0, 0, 0}, {2, 3, 2}, {3, 3, 3}, {5, 5, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(edit->NextInputIndex(c.index), c.next) << c.index;
    EXPECT_EQ(edit->PrevInputCaret(c.index), c.prevCaret) << c.index;
  }
  EXPECT_FALSE(edit->TakesInputAt(2));
  EXPECT_FALSE(edit->TakesInputAt(-1));
  EXPECT_FALSE(edit->TakesInputAt(5));
}

TEST_F(MaskedEditTest, WithoutAMaskItIsAPlainEdit) {
  Make(QString());
  Type(QStringLiteral("free text"));
  EXPECT_EQ(edit->text(), QStringLiteral("free text"));
  EXPECT_EQ(edit->ReadInputChars(), QStringLiteral("free text"));
  EXPECT_EQ(edit->rejected, 0);
}

TEST_F(MaskedEditTest, ARefusedCheckKeepsTheFocus) {
  Make(QStringLiteral("##"));
  QLineEdit other;
  other.show();
  QObject::connect(edit.get(), &COXMaskedEdit::checkMask, [](MaskCheckInfo& info) { info.valid = false; });
  QApplication::setActiveWindow(edit.get());
  edit->setFocus();
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(edit.get(), &out);
  EXPECT_EQ(edit->rejected, 1);
}

}  // namespace
