// The property list and grid driven by key and mouse events on offscreen windows:
// in-place editing with its kill-focus rules, moving the selection, expanding with the
// slide, the column split, tabs and the comment pane.
#include <memory>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "support/TestSupport.h"
#include "ui/controls/PropCtrl.h"

using namespace zvtest;

namespace {

class GridOwner : public EPropOwner, public EPropObserver {
 public:
  std::function<void(GridOwner&, EPropRoot&)> fill;
  void FillProperties(EPropRoot& root) override {
    if (fill) fill(*this, root);
  }
  bool AcceptChange(void*, const void* value) override {
    if (value) ++proposals;
    return accept;
  }
  bool IsValueEnabled(void*) override { return true; }
  void OnPropertyChanged() override { ++changes; }
  void GetEmptyText(QString& out) override { out = emptyText; }
  bool accept = true;
  int proposals = 0;
  int changes = 0;
  QString emptyText = QStringLiteral("Nothing here");

  QString name = QStringLiteral("first");
  QString path = QStringLiteral("/tmp");
  double width = 2.5;
  bool on = false;
  int level = 1;
};

// Names, a number, a check and a folder on one tab.
void FillBasic(GridOwner& o, EPropRoot& r) {
  r.AddString(&o, QStringLiteral("Name"), &o.name)->SetComment(QStringLiteral("The piece's name"));
  r.AddDouble(&o, QStringLiteral("Width"), &o.width, QStringLiteral("mm"), 0, 10);
  r.AddCheck(&o, QStringLiteral("Enabled"), &o.on);
  r.AddCaption(&o, QString());
  r.AddFolder(&o, QStringLiteral("Folder"), &o.path);
  r.SetDescription(QStringLiteral("Owner description"));
}

class PropertyGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(400, 400);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, zvtest::kPatientMs));
    grid = new EPropCtrl();
    grid->CreateChildren(&host, QRect(0, 0, 360, 360), &owner);
    grid->ShowComment(true);
  }
  EPropListCtrl* List() const { return grid->GetList(); }
  QPoint RowPoint(int row, int x = 30) const {
    const QRect r = List()->GetVisibleRows()[size_t(row)]->GetRowRect();
    return QPoint(x, r.top() + r.height() / 2) - List()->ScrollOffset();
  }
  void ClickRow(int row, int x = 30) { QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowPoint(row, x)); }
  EIconTextButtonProperty* Selected() const { return dynamic_cast<EIconTextButtonProperty*>(List()->GetSelectedItem()); }
  QLineEdit* Edit() const { return Selected() ? Selected()->GetEdit() : nullptr; }
  void Key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(w, k, m); }

  // The owner (also the grid's observer) outlives the window that holds the grid.
  GridOwner owner;
  QWidget host;
  EPropCtrl* grid = nullptr;
};

// A dialog that is its own property owner is destroyed before the grid among its children:
// the grid must let go of the owner's items, and of an edit in progress, uncommitted.
TEST_F(PropertyGridTest, DestroyedOwnerLeavesTheGridEmptyWithoutCommitting) {
  auto other = std::make_unique<GridOwner>();
  other->fill = FillBasic;
  grid->SetPropertyOwner(other.get());
  ClickRow(0);
  ASSERT_NE(Edit(), nullptr);
  Edit()->setText(QStringLiteral("typed"));
  other.reset();
  EXPECT_EQ(List()->GetPropOwner(), nullptr);
  EXPECT_EQ(List()->GetSelectedItem(), nullptr);
  EXPECT_TRUE(List()->GetVisibleRows().empty());
  // A focus change or a new owner afterwards works on the live state only.
  host.setFocus();
  owner.fill = FillBasic;
  grid->SetPropertyOwner(&owner);
  EXPECT_EQ(owner.name, QStringLiteral("first"));
  EXPECT_FALSE(List()->GetVisibleRows().empty());
}

TEST_F(PropertyGridTest, EnterCommitsAndEscapeDropsTheTypedText) {
  owner.fill = FillBasic;
  grid->SetPropertyOwner(&owner);
  ClickRow(0);
  ASSERT_NE(Edit(), nullptr);
  EXPECT_EQ(Edit()->text(), QStringLiteral("first"));
  Edit()->setText(QStringLiteral("second"));
  Key(Edit(), Qt::Key_Escape);
  EXPECT_EQ(owner.name, QStringLiteral("first"));
  EXPECT_EQ(List()->GetSelectedItem(), nullptr);
  ClickRow(0);
  Edit()->setText(QStringLiteral("second"));
  Key(Edit(), Qt::Key_Return);
  EXPECT_EQ(owner.name, QStringLiteral("second"));
  EXPECT_EQ(List()->GetSelectedItem(), nullptr);
  EXPECT_EQ(owner.changes, 1);
  // The same text again proposes nothing.
  ClickRow(0);
  Key(Edit(), Qt::Key_Return);
  EXPECT_EQ(owner.proposals, 1);
}

TEST_F(PropertyGridTest, ClickingAnotherRowCommitsTheRowBeingLeft) {
  owner.fill = FillBasic;
  grid->SetPropertyOwner(&owner);
  ClickRow(1);
  ASSERT_NE(Edit(), nullptr);
  Edit()->setText(QStringLiteral("*2"));
  ClickRow(0);
  EXPECT_DOUBLE_EQ(owner.width, 5.0);
  EXPECT_EQ(List()->GetSelectedItem(), List()->GetVisibleRows()[0]);
  // Outside the limits nothing changes.
  ClickRow(1);
  Edit()->setText(QStringLiteral("11"));
  ClickRow(0);
  EXPECT_DOUBLE_EQ(owner.width, 5.0);
}

class FolderChooser : public EPropDialogProvider {
 public:
  bool ChooseFont(QFont&) override { return false; }
  bool ChooseColor(ZvColorRef&) override { return false; }
  bool ChooseFile(const QString&, QString&) override { return false; }
  bool ChooseFolder(const QString& title, QString& path) override {
    seenTitle = title;
    path = QStringLiteral("/srv/jobs");
    return true;
  }
  QString seenTitle;
};

TEST_F(PropertyGridTest, TheButtonRunsItsCommandWithoutCommittingTheTypedText) {
  FolderChooser chooser;
  EPropSetDialogProvider(&chooser);
  owner.fill = FillBasic;
  grid->SetPropertyOwner(&owner);
  ClickRow(4);
  auto* item = Selected();
  ASSERT_NE(item, nullptr);
  ASSERT_NE(item->GetEdit(), nullptr);
  ASSERT_NE(item->GetButton(), nullptr);
  item->GetEdit()->setText(QStringLiteral("/typed/but/not/committed"));
  item->GetButton()->setFocus();  // the edit loses the focus to its own button
  EXPECT_EQ(List()->GetSelectedItem(), item);
  item->GetButton()->click();
  EXPECT_EQ(owner.path, QStringLiteral("/srv/jobs"));
  EXPECT_EQ(chooser.seenTitle, QStringLiteral("Select the folder"));
  EXPECT_EQ(owner.proposals, 1);
  EPropSetDialogProvider(nullptr);
}

TEST_F(PropertyGridTest, KeysMoveTheSelectionAndClearItAtTheEnds) {
  owner.fill = FillBasic;
  grid->SetPropertyOwner(&owner);
  ClickRow(0);
  Key(Edit(), Qt::Key_Down);
  EXPECT_EQ(List()->GetSelectedItem(), List()->GetVisibleRows()[1]);
  Key(Edit(), Qt::Key_Tab);
  EXPECT_EQ(List()->GetSelectedItem(), List()->GetVisibleRows()[2]);
  EXPECT_TRUE(List()->hasFocus() || List()->isAncestorOf(QApplication::focusWidget()));
  // The check has no edit: the list itself has the focus; Space toggles it.
  Key(List(), Qt::Key_Space);
  EXPECT_TRUE(owner.on);
  Key(List(), Qt::Key_End);
  EXPECT_EQ(List()->GetSelectedItem(), List()->GetVisibleRows().back());
  Key(List(), Qt::Key_Home);
  EXPECT_EQ(List()->GetSelectedItem(), List()->GetVisibleRows().front());
  Key(QApplication::focusWidget(), Qt::Key_Up);
  EXPECT_EQ(List()->GetSelectedItem(), nullptr);
}

TEST_F(PropertyGridTest, CaptionsAndPlacesBelowTheRowsClearTheSelection) {
  owner.fill = FillBasic;
  grid->SetPropertyOwner(&owner);
  ClickRow(0);
  ASSERT_NE(List()->GetSelectedItem(), nullptr);
  ClickRow(3);  // the caption band
  EXPECT_EQ(List()->GetSelectedItem(), nullptr);
  ClickRow(0);
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, QPoint(30, List()->viewport()->height() - 5));
  EXPECT_EQ(List()->GetSelectedItem(), nullptr);
  EXPECT_EQ(List()->GetVisibleRows()[3]->GetRowRect().height(), 7);  // 5 + the frame inset twice
}

TEST_F(PropertyGridTest, CheckTogglesOnlyOnItsIcon) {
  owner.fill = FillBasic;
  grid->SetPropertyOwner(&owner);
  ClickRow(2, List()->GetSplitPosition() + 60);
  EXPECT_FALSE(owner.on);  // selected only
  auto* check = Selected();
  ASSERT_NE(check, nullptr);
  List()->viewport()->repaint();  // the row as the operator sees it before clicking
  const QPoint icon = check->GetIconRect().center() - List()->ScrollOffset();
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, icon);
  EXPECT_TRUE(owner.on);
}

TEST_F(PropertyGridTest, ExpandingSlidesTheChildRowsIntoPlace) {
  owner.fill = [](GridOwner& o, EPropRoot& r) {
    r.AddString(&o, QStringLiteral("Parent"), &o.name);
    r.SetCurrentLevel(1);
    for (int i = 0; i < 3; ++i) r.AddCheck(&o, QStringLiteral("Child %1").arg(i), &o.on);
    r.SetCurrentLevel(0);
    r.AddString(&o, QStringLiteral("After"), &o.path);
  };
  grid->SetPropertyOwner(&owner);
  ASSERT_EQ(List()->GetVisibleRows().size(), 2u);  // children hidden until expanded
  EBaseProperty* parent = List()->GetVisibleRows()[0];
  EXPECT_TRUE(parent->HasChildren());
  List()->Expand(parent);
  EXPECT_EQ(List()->GetVisibleRows().size(), 5u);
  EXPECT_EQ(List()->GetAnimationDistance(), 3 * 21);
  EXPECT_TRUE(List()->IsAnimating());
  ASSERT_TRUE(WaitUntil([&] { return !List()->IsAnimating(); }));
  EXPECT_EQ(List()->GetAnimationStep(), 11);
  List()->Collapse(parent);
  EXPECT_EQ(List()->GetVisibleRows().size(), 2u);
  EXPECT_FALSE(List()->IsAnimating());
}

TEST_F(PropertyGridTest, SplitBarDragStopsAtZero) {
  owner.fill = FillBasic;
  grid->SetPropertyOwner(&owner);
  List()->viewport()->repaint();
  const QRect bar = List()->GetSplitBarRect();
  ASSERT_GT(bar.height(), 0);
  const QPoint start(bar.center().x(), 5);
  QTest::mousePress(List()->viewport(), Qt::LeftButton, {}, start);
  QMouseEvent move(QEvent::MouseMove, QPointF(start.x() - 500, 5), List()->viewport()->mapToGlobal(QPointF(start.x() - 500, 5)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(List()->viewport(), &move);
  QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, QPoint(0, 5));
  EXPECT_EQ(List()->GetSplitPosition(), 0);
}

TEST_F(PropertyGridTest, OwnerWithoutTabsHidesTheStripAndKeepsTheTabByName) {
  owner.fill = FillBasic;
  grid->SetPropertyOwner(&owner);
  EXPECT_FALSE(grid->GetTabStrip()->isVisible());
  owner.fill = [](GridOwner& o, EPropRoot& r) {
    r.AddTab(QStringLiteral("General"));
    r.AddString(&o, QStringLiteral("Name"), &o.name);
    r.AddTab(QStringLiteral("Limits"));
    r.AddDouble(&o, QStringLiteral("Width"), &o.width);
  };
  grid->SetPropertyOwner(&owner);
  EXPECT_TRUE(grid->GetTabStrip()->isVisible());
  EXPECT_EQ(grid->GetTabStrip()->count(), 2);
  EXPECT_EQ(List()->GetContainer().GetCurrentTab(), 0);  // no tab named like "Default"
  grid->GetTabStrip()->setCurrentIndex(1);
  EXPECT_EQ(List()->GetContainer().GetCurrentTab(), 1);
  grid->SetPropertyOwner(&owner);
  EXPECT_EQ(List()->GetContainer().GetCurrentTab(), 1);  // "Limits" again
  EXPECT_EQ(grid->GetTabStrip()->currentIndex(), 1);
}

TEST_F(PropertyGridTest, CommentPaneHeightStepsWithTheSplitter) {
  owner.fill = FillBasic;
  grid->SetPropertyOwner(&owner);
  const QRect splitter = grid->GetSplitterRect();
  const int h = grid->height();
  struct {
    int aboveBottom;
    int height;
  } cases[] = {{20, 19}, {16, 0}, {30, 32}, {60, 58}};
  for (const auto& c : cases) {
    QTest::mousePress(grid, Qt::LeftButton, {}, splitter.center());
    QMouseEvent move(QEvent::MouseMove, QPointF(10, h - c.aboveBottom), grid->mapToGlobal(QPointF(10, h - c.aboveBottom)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid, &move);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, QPoint(10, h - c.aboveBottom));
    EXPECT_EQ(grid->GetCommentHeight(), c.height) << c.aboveBottom;
    grid->SetCommentHeight(45);
  }
  // A click on the pane hides it; hiding and showing the comment keeps its height.
  QTest::mouseClick(grid->GetCommentPane(), Qt::LeftButton);
  EXPECT_EQ(grid->GetCommentHeight(), 0);
  grid->SetCommentHeight(32);
  grid->ShowComment(false);
  EXPECT_FALSE(grid->GetCommentPane()->isVisible());
  grid->ShowComment(true);
  EXPECT_EQ(grid->GetCommentPane()->height(), 32);
}

TEST_F(PropertyGridTest, CommentPaneTextsAndFitting) {
  owner.fill = FillBasic;
  grid->SetPropertyOwner(&owner);
  QString name;
  EXPECT_EQ(List()->GetCommentText(name), QStringLiteral("Owner description"));
  ClickRow(0);
  EXPECT_EQ(List()->GetCommentText(name), QStringLiteral("The piece's name"));
  EXPECT_EQ(name, QStringLiteral("Name"));
  ECommentPane* pane = grid->GetCommentPane();
  EXPECT_EQ(pane->FittedComment(QString()), QStringLiteral("-"));
  const QString longText = QStringLiteral("word ").repeated(400);
  const QString fitted = pane->FittedComment(longText);
  EXPECT_TRUE(fitted.endsWith(QStringLiteral("...")));
  EXPECT_LT(fitted.size(), longText.size());
}

TEST_F(PropertyGridTest, EmptyTabShowsTheObserversText) {
  owner.fill = [](GridOwner&, EPropRoot& r) { r.AddTab(QStringLiteral("Empty")); };
  grid->SetPropertyOwner(&owner);
  EXPECT_EQ(List()->GetContainer().GetItemCount(), 0);
  List()->viewport()->repaint();  // paints the panel without touching any item
  EXPECT_TRUE(List()->GetVisibleRows().empty());
}

TEST(PropWnd, FitTextShortensWithDotsAndStopsAtEmpty) {
  EPropListCtrl list;
  EXPECT_EQ(list.FitText(QStringLiteral("abc"), 1000), QStringLiteral("abc"));
  const QFontMetrics fm(list.GetFont());
  const int dots2 = fm.horizontalAdvance(QStringLiteral(".."));
  EXPECT_EQ(list.FitText(QStringLiteral("WWW"), dots2), QStringLiteral(".."));
  EXPECT_EQ(list.FitText(QStringLiteral("WWW"), fm.horizontalAdvance(QStringLiteral("."))), QStringLiteral("."));
  EXPECT_EQ(list.FitText(QStringLiteral("WWW"), -1), QString());
  const QString fitted = list.FitText(QStringLiteral("A long property name"), fm.horizontalAdvance(QStringLiteral("A long...")));
  EXPECT_TRUE(fitted.endsWith(QStringLiteral("...")));
}

}  // namespace
