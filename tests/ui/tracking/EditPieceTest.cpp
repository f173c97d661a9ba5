// The Edit Piece dialog on a piece's tool status: the rows it shows for read, misread and
// unread tools; editing a result in place with Enter storing and staying, a second Enter
// closing, Escape cancelling; the tool column refusing edits; "Copy Key to All".
#include <gtest/gtest.h>
#include "support/AccessibleTree.h"
#include "support/LoadedRecordPage.h"
#include "support/Patience.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "datafile/RecordText.h"
#include "tracking/ToolRig.h"
#include "ui/framework/SftTableView.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/SftTreeModel.h"
#include "ui/tracking/RheDlgEditPiece.h"

using zvtest::ToolRig;
using zvtest::ToolSetup;

namespace {

// Tools Key (the key tool) and Chk on camera 1, Extra on camera 2 (never read here).
struct EditedPiece {
  EditedPiece(const QString& key, const QString& chk) {
    tools.Apply(piece, tools.Read(0, {{"Key", key}, {"Chk", chk}}));
    copy = std::make_unique<CToolStatus>(*piece.m_toolStatus);
    dialog = std::make_unique<RheDlgEditPiece>(*copy);
    dialog->show();
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get(), zvtest::kPatientMs));
  }
  CSftTree& List() { return dialog->GetList(); }
  QString Shown(int item, int column) { return List().GetModel()->index(item, column).data().toString(); }
  QColor Background(int item, int column) {
    return qvariant_cast<QBrush>(List().GetModel()->index(item, column).data(Qt::BackgroundRole)).color();
  }
  void DoubleClick(int item, int column) {
    CSftTableView* view = List().GetView();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->CellRect(item, column).center());
  }
  // Opens the editor on a result and types the text over the selected old one.
  QLineEdit* Type(int item, const QString& text) {
    DoubleClick(item, 1);
    QLineEdit* editor = dialog->GetEditor();
    EXPECT_NE(editor, nullptr);
    if (!editor) return nullptr;
    EXPECT_TRUE(editor->hasSelectedText());
    QTest::keyClicks(editor, text);
    return editor;
  }

  ToolRig tools{{ToolSetup("Key"), ToolSetup("Chk", 0, "Key"), ToolSetup("Extra", 1)}};
  CPiece piece;
  std::unique_ptr<CToolStatus> copy;
  std::unique_ptr<RheDlgEditPiece> dialog;
};

const QColor kPaleYellow(255, 255, 224);

TEST(EditPiece, RowsShowEachToolsReadMisreadOrNothing) {
  EditedPiece p("K001", "");
  EXPECT_EQ(p.dialog->windowTitle(), "Edit Piece:");
  ASSERT_EQ(p.List().GetItemCount(), 3);
  struct Row {
    QString tool;
    QString result;
    bool paleYellow;
  };
  const Row rows[] = {{"0:Key*", "K001", true}, {"1:Chk", "MISREAD", true}, {"2:Extra", "NOT READ", false}};
  const QColor face = QApplication::palette().color(QPalette::Button);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.Shown(i, 0), rows[i].tool);
    EXPECT_EQ(p.Shown(i, 1), rows[i].result);
    EXPECT_EQ(p.Background(i, 0), face);
    EXPECT_EQ(p.Background(i, 1), rows[i].paleYellow ? kPaleYellow : face);
  }
  EXPECT_EQ(p.List().GetColumnTitle(0), "Tool");
  EXPECT_EQ(p.List().GetColumnTitle(1), "Result");
  EXPECT_TRUE(p.dialog->GetCopyKeyButton()->isEnabled());
}

TEST(EditPiece, EnterStoresTheEditAndStaysThenASecondEnterCloses) {
  EditedPiece p("K001", "");
  QLineEdit* editor = p.Type(1, "K001");
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(p.dialog->GetEditor(), nullptr);
  EXPECT_TRUE(p.dialog->isVisible());
  // The corrected misread counts as a read and shows on pale yellow.
  EXPECT_TRUE(p.copy->IsToolRead(1));
  EXPECT_EQ(*p.copy->GetToolRead(1), "K001");
  EXPECT_EQ(p.Shown(1, 1), "K001");
  EXPECT_EQ(p.Background(1, 1), kPaleYellow);
  // The piece itself is untouched: the caller applies the copy.
  EXPECT_FALSE(p.piece.m_toolStatus->IsToolRead(1));

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_FALSE(p.dialog->isVisible());
  EXPECT_EQ(p.dialog->result(), QDialog::Accepted);
}

// A screen reader finds the open editor below the list as a text named "Result", focused;
// a read set through its editable-text interface and Enter go into the piece's copy.
TEST(EditPiece, TheResultEditorIsATextOnTheBusThatEnterStores) {
  EditedPiece p("K001", "");
  p.DoubleClick(1, 1);
  QAccessibleInterface* text = zvtest::FindAccessible(p.dialog.get(), QAccessible::EditableText, "Result");
  ASSERT_NE(text, nullptr) << "the editor is not reached from the dialog";
  EXPECT_EQ(text->object(), p.dialog->GetEditor());
  EXPECT_EQ(zvtest::AccessiblePath(text), (QStringList{"Edit Piece:", "Edit Piece"}));
  EXPECT_TRUE(text->state().focused);
  EXPECT_EQ(text->textInterface()->text(0, text->textInterface()->characterCount()), "MISREAD");
  text->editableTextInterface()->replaceText(0, text->textInterface()->characterCount(), "K777");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(p.dialog->GetEditor(), nullptr);
  EXPECT_TRUE(p.dialog->isVisible());
  ASSERT_TRUE(p.copy->IsToolRead(1));
  EXPECT_EQ(*p.copy->GetToolRead(1), "K777");
  EXPECT_EQ(p.Shown(1, 1), "K777");
}

// Reads are 8-bit text in the loaded data file's page: a 1252 read holding the byte 0x80
// shows the euro sign, as the run grid shows it, and opens in the editor so; what the
// operator types is kept in the file's page (the euro sign as the byte 0x80 made wide, a
// read left as it was keeps its bytes). A character the page cannot hold is kept without
// a byte (U+FFFD), so that it finds no record and is written "*".
TEST(EditPiece, ReadsShowAndAreKeptInTheDataFilesPage) {
  struct LoadedPage {
    LoadedPage() { CRecordText::SetLoaded(CRecordText(1252)); }
    ~LoadedPage() { CRecordText::SetLoaded(CRecordText::WithoutDataFile()); }
  } page;
  EditedPiece p(QString::fromLatin1("K\x80" "1\x9c"), "");
  EXPECT_EQ(p.Shown(0, 1), QStringLiteral("K\u20ac" "1\u0153"));
  struct Case {
    const char* name;
    int item;
    QString typed;
    QString kept;   // the read as the engine holds it
    QString shown;  // the list's cell after the edit
  };
  const Case cases[] = {
      {"euro sign", 1, QStringLiteral("L\u20ac" "2"), QString::fromLatin1("L\x80" "2"), QStringLiteral("L\u20ac" "2")},
      {"beyond the page", 2, QStringLiteral("L\u0141"), QStringLiteral("L\ufffd"), QStringLiteral("L\ufffd")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Typed as an input method gives characters beyond Latin-1: over the selected text.
    p.DoubleClick(c.item, 1);
    QLineEdit* editor = p.dialog->GetEditor();
    ASSERT_NE(editor, nullptr);
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, c.typed);
    QApplication::sendEvent(editor, &typed);
    EXPECT_EQ(editor->text(), c.typed);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(p.copy->IsToolRead(c.item));
    EXPECT_EQ(*p.copy->GetToolRead(c.item), c.kept);
    EXPECT_EQ(p.Shown(c.item, 1), c.shown);
  }
  // The key's read opened and stored unchanged keeps its bytes.
  p.DoubleClick(0, 1);
  ASSERT_NE(p.dialog->GetEditor(), nullptr);
  EXPECT_EQ(p.dialog->GetEditor()->text(), QStringLiteral("K\u20ac" "1\u0153"));
  QTest::keyClick(p.dialog->GetEditor(), Qt::Key_Return);
  EXPECT_EQ(*p.copy->GetToolRead(0), QString::fromLatin1("K\x80" "1\x9c"));
}

// A line without a data file (its records come from a record server or a printer) keeps
// reads in the platform's page, 1252, as for a data file in that page: a read holding the
// byte 0x80 shows as the euro sign, and the key corrected to "L€2" is kept as the bytes
// "L", 0x80, "2" (never "L*2"), so it is asked for as those bytes and finds its record.
TEST(EditPiece, WithoutADataFileReadsShowAndAreKeptInThePlatformsPage) {
  zvtest::LoadedRecordPage none(0);
  EditedPiece p(QString::fromLatin1("L\x80" "3"), "");
  EXPECT_EQ(p.Shown(0, 1), QStringLiteral("L\u20ac" "3"));
  p.DoubleClick(0, 1);
  QLineEdit* editor = p.dialog->GetEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), QStringLiteral("L\u20ac" "3"));
  QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("L\u20ac" "2"));
  QApplication::sendEvent(editor, &typed);
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(p.copy->IsToolRead(0));
  EXPECT_EQ(*p.copy->GetToolRead(0), QString::fromLatin1("L\x80" "2"));
  EXPECT_EQ(p.Shown(0, 1), QStringLiteral("L\u20ac" "2"));
}

TEST(EditPiece, EscapeInTheEditorCancelsTheEditOnly) {
  EditedPiece p("K001", "");
  QLineEdit* editor = p.Type(2, "K555");
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(p.dialog->GetEditor(), nullptr);
  EXPECT_TRUE(p.dialog->isVisible());
  EXPECT_FALSE(p.copy->HasToolResult(2));
  EXPECT_EQ(p.Shown(2, 1), "NOT READ");
  // Clicking another row while editing stores the edit.
  editor = p.Type(2, "K556");
  ASSERT_NE(editor, nullptr);
  CSftTableView* view = p.List().GetView();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->CellRect(0, 0).center());
  EXPECT_EQ(p.dialog->GetEditor(), nullptr);
  EXPECT_EQ(p.Shown(2, 1), "K556");
}

TEST(EditPiece, TheToolColumnIsNotEdited) {
  EditedPiece p("K001", "K001");
  p.DoubleClick(0, 0);
  EXPECT_EQ(p.dialog->GetEditor(), nullptr);
  p.List().SetCaret(1, 0);
  QTest::keyClick(p.List().GetView(), Qt::Key_F2);
  EXPECT_EQ(p.dialog->GetEditor(), nullptr);
  p.List().SetCaret(1, 1);
  QTest::keyClick(p.List().GetView(), Qt::Key_F2);
  EXPECT_NE(p.dialog->GetEditor(), nullptr);
}

TEST(EditPiece, CopyKeyToAllReachesReportedToolsOnly) {
  EditedPiece p("K042", "");
  p.dialog->GetCopyKeyButton()->click();
  EXPECT_EQ(p.Shown(1, 1), "K042");
  EXPECT_TRUE(p.copy->IsToolRead(1));
  EXPECT_EQ(p.Shown(2, 1), "NOT READ");
  EXPECT_FALSE(p.copy->HasToolResult(2));
}

TEST(EditPiece, CopyKeyToAllIsOffWhenTheKeyToolDidNotReport) {
  ToolRig tools{{ToolSetup("Key"), ToolSetup("Chk", 1, "Key")}};
  CPiece piece;
  tools.Apply(piece, tools.Read(1, {{"Chk", "K001"}}));
  CToolStatus copy(*piece.m_toolStatus);
  RheDlgEditPiece dialog(copy);
  EXPECT_FALSE(dialog.GetCopyKeyButton()->isEnabled());
}

}  // namespace
