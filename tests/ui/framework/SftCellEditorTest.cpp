// The in-place cell editor of a grid, as a screen reader meets it: while it is open it is a
// text below the grid named by its column's title, reached by walking the accessible tree
// down from the dialog, focused, holding the cell's text selected; it takes text from the
// keyboard or through the accessible editable-text interface; Enter stores the text (and
// does not press the dialog's default button), Escape drops it, and the editor leaves the
// tree when it closes. An editor over a cell that the list cuts covers only the part shown.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QPointer>
#include <QVBoxLayout>
#include <cstring>
#include <optional>
#include <tuple>

#include "support/AccessibleTree.h"
#include "support/Patience.h"
#include "ui/framework/SftCellEditor.h"
#include "ui/framework/SftTableView.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/SftTreeModel.h"

using zvtest::AccessiblePath;
using zvtest::FindAccessible;

namespace {

// A dialog with a grid of 30 rows in columns "Tool", "Result" and "Note", a default OK
// button, and the editor wired to the grid's notifications as the program's dialogs do.
struct EditedGrid {
  explicit EditedGrid(int columnWidth = 110) {
    dialog.setWindowTitle(QStringLiteral("Edited grid"));
    tree = new CSftTree(&dialog, 1000);
    tree->SetAccessibleName(QStringLiteral("Pieces"));
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(tree, 1);
    layout->addWidget(ok);
    CSftColumnInfo columns[3];
    const char* titles[3] = {"Tool", "Result", "Note"};
    for (int c = 0; c < 3; ++c) {
      columns[c].title = QString::fromLatin1(titles[c]);
      columns[c].width = columnWidth;
      columns[c].dataColumn = c;
    }
    tree->SetColumns(3, columns);
    for (int i = 0; i < 30; ++i) {
      tree->AddItem(QStringLiteral("T%1").arg(i));
      tree->SetCellText(i, 1, QStringLiteral("R%1").arg(i));
      tree->SetCellText(i, 2, QStringLiteral("N%1").arg(i));
    }
    editor.emplace(tree, 1234, [this](int item, int column, const QString& text) {
      stored.emplace_back(item, column, text);
      tree->SetCellText(item, column, text);
    });
    QObject::connect(tree, &CSftTree::Notify, &dialog, [this](int code) {
      if (code == kSftEndEditStore) editor->Commit();
      if (code == kSftEndEditCancel) editor->Cancel();
    });
    dialog.resize(420, 300);
    dialog.show();
    dialog.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog, zvtest::kPatientMs));
  }
  ~EditedGrid() { editor->Destroy(); }

  QAccessibleInterface* Grid() const { return QAccessible::queryAccessibleInterface(tree); }
  // The open editor as the walk from the dialog finds it: a text named by the column.
  QAccessibleInterface* EditorOnBus(const QString& name) {
    return FindAccessible(&dialog, QAccessible::EditableText, name);
  }
  // Waits until the closed editor's widget has gone (it goes after the event that closed it).
  void SettleClose() {
    QPointer<QLineEdit> gone = closing;
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, zvtest::kPatientMs));
  }
  void Open(int item, int column) {
    editor->Begin(item, column);
    closing = editor->Editor();
  }

  QDialog dialog;
  CSftTree* tree;
  std::optional<CSftCellEditor> editor;
  std::vector<std::tuple<int, int, QString>> stored;
  QPointer<QLineEdit> closing;
};

TEST(SftCellEditor, TheOpenEditorIsAFocusedTextBelowTheGridNamedByItsColumn) {
  struct Case {
    int item;
    int column;
    const char* name;
    const char* text;
  };
  const Case cases[] = {{2, 1, "Result", "R2"}, {27, 2, "Note", "N27"}, {0, 0, "Tool", "T0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditedGrid g;
    const int before = g.Grid()->childCount();
    EXPECT_EQ(g.EditorOnBus(c.name), nullptr);
    g.Open(c.item, c.column);
    ASSERT_NE(g.editor->Editor(), nullptr);
    QAccessibleInterface* text = g.EditorOnBus(c.name);
    ASSERT_NE(text, nullptr) << "the editor is not reached from the dialog";
    EXPECT_EQ(text->object(), g.editor->Editor());
    // A child of the grid, listed by it: the path from the dialog is dialog, grid.
    EXPECT_EQ(g.Grid()->childCount(), before + 1);
    EXPECT_EQ(text->parent(), g.Grid());
    EXPECT_GE(g.Grid()->indexOfChild(text), 0);
    EXPECT_EQ(AccessiblePath(text), (QStringList{"Edited grid", "Pieces"}));
    EXPECT_TRUE(text->state().focused);
    EXPECT_TRUE(text->state().editable);
    EXPECT_FALSE(text->state().invisible);
    // The cell's text, all of it selected: typing replaces it.
    ASSERT_NE(text->textInterface(), nullptr);
    EXPECT_EQ(text->textInterface()->text(0, text->textInterface()->characterCount()), c.text);
    ASSERT_EQ(text->textInterface()->selectionCount(), 1);
    int start = -1, end = -1;
    text->textInterface()->selection(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, int(strlen(c.text)));
    // Over its cell on the screen.
    QRect cell;
    ASSERT_EQ(g.tree->GetCellRect(c.item, c.column, 1, cell), 1);
    const QRect onScreen(g.tree->mapToGlobal(cell.topLeft()), cell.size());
    EXPECT_TRUE(onScreen.contains(text->rect().center())) << "editor away from its cell";

    g.editor->Cancel();
    g.SettleClose();
    EXPECT_EQ(g.EditorOnBus(c.name), nullptr);
    EXPECT_EQ(g.Grid()->childCount(), before);
    EXPECT_TRUE(g.stored.empty());
  }
}

// Text typed with the keys or set through the editable-text interface; Enter stores it
// in the cell (the dialog stays open), Escape leaves the cell as it was.
TEST(SftCellEditor, TypedOrSetTextIsStoredWithEnterAndDroppedWithEscape) {
  struct Case {
    bool throughInterface;
    Qt::Key key;
    bool stored;
  };
  const Case cases[] = {{false, Qt::Key_Return, true},
                        {true, Qt::Key_Return, true},
                        {true, Qt::Key_Enter, true},
                        {false, Qt::Key_Escape, false},
                        {true, Qt::Key_Escape, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "interface " << c.throughInterface << " key " << c.key);
    EditedGrid g;
    g.Open(4, 1);
    QAccessibleInterface* text = g.EditorOnBus(QStringLiteral("Result"));
    ASSERT_NE(text, nullptr);
    if (c.throughInterface) {
      ASSERT_NE(text->editableTextInterface(), nullptr);
      text->editableTextInterface()->replaceText(0, text->textInterface()->characterCount(), QStringLiteral("K042"));
    } else {
      QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("K042"));
    }
    EXPECT_EQ(g.editor->Editor()->text(), "K042");
    QTest::keyClick(QApplication::focusWidget(), c.key);
    EXPECT_FALSE(g.editor->IsOpen());
    g.SettleClose();
    EXPECT_EQ(g.EditorOnBus(QStringLiteral("Result")), nullptr);
    EXPECT_TRUE(g.dialog.isVisible()) << "the key reached the dialog";
    EXPECT_EQ(g.tree->GetCellText(4, 1), c.stored ? "K042" : "R4");
    if (c.stored) {
      EXPECT_EQ(g.stored, (std::vector<std::tuple<int, int, QString>>{{4, 1, "K042"}}));
    } else {
      EXPECT_TRUE(g.stored.empty());
    }
    // The list has the focus back for the next key.
    EXPECT_TRUE(g.tree->GetView()->hasFocus());
  }
}

TEST(SftCellEditor, AnEditorOverACellTheListCutsCoversOnlyThePartShown) {
  EditedGrid g(600);  // every column wider than the list
  g.Open(1, 1);
  QLineEdit* editor = g.editor->Editor();
  ASSERT_NE(editor, nullptr);
  QWidget* viewport = g.tree->GetView()->viewport();
  const QRect area(viewport->mapTo(g.tree, QPoint(0, 0)), viewport->size());
  EXPECT_TRUE(area.contains(editor->geometry())) << "editor " << editor->geometry().x() << ","
                                                  << editor->geometry().width() << " beyond the list";
  EXPECT_GT(editor->width(), 0);
  // Below the column titles.
  EXPECT_GE(editor->geometry().top(), area.top());
}

}  // namespace
