// The masked edit: typing, inserting, overwriting, deleting, pasting and setting the text
// all go through the mask; refused input beeps and changes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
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
