// Test aid: pictures of the tracking windows for a person to look at, under the build
// folder's screenshots/: a slot grid of callback rows with coloured rows, row-header
// colours and pictures (sft-grid.png), the Edit Piece dialog on a piece with a read, a
// misread and an unread tool (edit-piece.png, edit-piece-editing.png), the tool stop
// events dialog (tool-stop-events.png), the LED lamps and the banner (led-and-banner.png)
// and the combo box with disabled entries (disabled-item-combo.png). Under Xvfb
// (QT_QPA_PLATFORM=xcb with DISPLAY set) the pictures are the real windows.
#include <gtest/gtest.h>
#include "support/Patience.h"

#include <QAbstractItemView>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "tracking/ToolRig.h"
#include "ui/framework/DisabledItemComboBox.h"
#include "ui/framework/SftTableView.h"
#include "ui/framework/SftTree.h"
#include "ui/tracking/DialogMisread.h"
#include "ui/tracking/LumLEDWnd.h"
#include "ui/tracking/RheDlgEditPiece.h"
#include "ui/tracking/TextWindow.h"
#include "ui/tracking/ZentrovaDialog.h"

using zvtest::ToolRig;
using zvtest::ToolSetup;

namespace {

QString Shot(const QString& name) {
  const QString dir = QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  return QDir(dir).filePath(name);
}


// Ten slots of a line as the run screen shows them.
struct SlotRows {
  struct Slot {
    const char* name;
    const char* reads[3];
    const char* record;
    ZvColorRef row;
    ZvColorRef header;
    char picture;
  };
  static const Slot kSlots[10];
  static CSftItemRecord* Item(void* owner, int columns, int item, CSftItemRecord** out) {
    auto* self = static_cast<SlotRows*>(owner);
    const Slot& s = kSlots[item];
    self->texts.assign(size_t(columns), QString());
    self->cells.assign(size_t(columns), CSftCellAttr());
    const bool empty = s.reads[0] == nullptr;
    for (int c = 0; c < columns; ++c) {
      if (empty) self->texts[size_t(c)] = c == 0 ? "<Empty>" : "-";
      else if (c < 3) self->texts[size_t(c)] = QString::fromLatin1(s.reads[c]);
      else if (c == 3) self->texts[size_t(c)] = QString::fromLatin1(s.record);
      else self->texts[size_t(c)] = QString::fromLatin1(s.name);
      self->cells[size_t(c)].colors[0] = s.row;
      self->cells[size_t(c)].colors[1] = 0;
    }
    self->attr = CSftItemAttr();
    self->attr.colors[0] = self->attr.colors[2] = s.header;
    self->attr.picture = s.picture == 'p' ? &self->printer : s.picture == 'w' ? &self->bin : s.picture == 'c' ? &self->camera : nullptr;
    self->record.texts = self->texts.data();
    self->record.cellAttrs = self->cells.data();
    self->record.itemAttr = &self->attr;
    *out = &self->record;
    return &self->record;
  }
  std::vector<QString> texts;
  std::vector<CSftCellAttr> cells;
  CSftItemAttr attr;
  CSftItemRecord record;
  QPixmap printer = CZentrovaDialog::DrawRowPicture('p'), bin = CZentrovaDialog::DrawRowPicture('d'),
          camera = CZentrovaDialog::DrawRowPicture('c');
};

constexpr ZvColorRef kLightYellow = 0xE0FFFF;
constexpr ZvColorRef kGreen = 0x00FF00;
constexpr ZvColorRef kRed = 0x0000FF;
constexpr ZvColorRef kGrey = 0xC0C0C0;
constexpr ZvColorRef kPink = 0xCBC0FF;
constexpr ZvColorRef kJamHeader = 0xFF64FF;
constexpr ZvColorRef kDoneHeader = 0xFF6464;

const SlotRows::Slot SlotRows::kSlots[10] = {
    {"Feeder", {"<?\?\?\?\?>", "?", "?"}, "", kLightYellow, kJamHeader, 0},
    {"Camera 1", {"K001", "K001", "?"}, "", kPink, kJamHeader, 'c'},
    {"Camera 2", {"K002", "K002", "Smith"}, "Name 002", kGreen, kJamHeader, 'c'},
    {"Slot 4", {"MISREAD", "K003", "Jones"}, "Name 003", kRed, kJamHeader, 0},
    {"Slot 5", {nullptr}, "", kLightYellow, kSftDefaultColor, 0},
    {"Printer", {"K005", "K005", "Brown"}, "Name 005", kGreen, kSftDefaultColor, 'p'},
    {"Slot 7", {"K006", "K060", "Green"}, "Name 006", ZvColorRgb(255, 104, 32), kSftDefaultColor, 0},
    {"Diverter", {"K007", "K007", "?"}, "Name 007", kGrey, kSftDefaultColor, 'w'},
    {"Done", {"K008", "K008", "White"}, "Name 008", kGreen, kDoneHeader, 0},
    {"Exit", {nullptr}, "", kLightYellow, kSftDefaultColor, 0},
};

TEST(TrackingScreenshot, SlotGridWithColouredRowsAndPictures) {
  QWidget host;
  host.resize(680, 300);
  auto* layout = new QVBoxLayout(&host);
  auto* grid = new CSftTree(&host, 1000);
  layout->addWidget(grid);
  SlotRows rows;
  CSftCallbackInfo info;
  info.owner = &rows;
  info.itemCallback = &SlotRows::Item;
  grid->SetVirtualCallbacks(info);
  QFont font(QStringLiteral("Verdana"));
  font.setPixelSize(11);
  grid->setFont(font);
  grid->SetOption457(1);
  grid->SetOption456(1);
  grid->SetOption464(1);
  grid->SetOption462(1);
  grid->SetOption441(1);
  grid->SetOption438(1);
  grid->SetOption460(5);
  grid->SetOption497(2, -1);
  const char* titles[5] = {"0:Code*   ", "1:Reader  ", "2:OCR     ", "Name", "Slot"};
  CSftColumnInfo columns[5];
  for (int c = 0; c < 5; ++c) {
    columns[c].title = QString::fromLatin1(titles[c]);
    columns[c].width = 50;
    columns[c].fitMargin = 8;
    columns[c].headerStyle = 2;
    columns[c].dataColumn = c;
  }
  grid->SetColumns(5, columns);
  grid->SetVirtualItemCount(10);
  grid->SetRowHeaderTitle("#");
  grid->SetRowHeaderWidth(8 * 2 + 36);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, zvtest::kPatientMs));
  grid->FitColumnWidths(-1, -1, 0);
  grid->RecalcWidths(50, 1);
  grid->SelectRange(1, 5, 6);
  EXPECT_TRUE(host.grab().save(Shot("sft-grid.png")));
}

TEST(TrackingScreenshot, EditPieceDialog) {
  ToolRig tools{{ToolSetup("Code"), ToolSetup("Reader", 0, "Code"), ToolSetup("Address", 1)}};
  CPiece piece;
  tools.Apply(piece, tools.Read(0, {{"Code", "K001"}, {"Reader", ""}}));
  CToolStatus copy(*piece.m_toolStatus);
  RheDlgEditPiece dialog(copy);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, zvtest::kPatientMs));
  EXPECT_TRUE(dialog.grab().save(Shot("edit-piece.png")));
  dialog.BeginEdit(1, 1);
  ASSERT_NE(dialog.GetEditor(), nullptr);
  dialog.GetEditor()->setText("K001");
  EXPECT_TRUE(dialog.grab().save(Shot("edit-piece-editing.png")));
}

TEST(TrackingScreenshot, ToolStopEventsDialog) {
  ToolRig tools{{ToolSetup("Code"), ToolSetup("Reader", 0, "Code")}};
  std::vector<CToolStopEvent> events = {
      {CToolStopEvent::kMismatch, "Reader", "Code & Reader", "Code=\"K001\" Reader=\"K010\"", false},
      {CToolStopEvent::kMisread, "Code", "Code", "Code", false},
      {CToolStopEvent::kSequence, "Code", "Code", "Expected 1006 read 1008", false}};
  CDialogMisread dialog(events);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, zvtest::kPatientMs));
  CSftTableView* view = dialog.GetList().GetView();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->CellRect(1, 1).center());
  EXPECT_TRUE(dialog.GetList().IsChecked(1));
  EXPECT_TRUE(dialog.grab().save(Shot("tool-stop-events.png")));
}

TEST(TrackingScreenshot, LedsAndBanner) {
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  for (const auto& [text, lit] : {std::pair<const char*, bool>{"Logging Active", true}, {"Data-File Present", false}}) {
    auto* row = new QHBoxLayout;
    auto* led = new LumLEDWnd(-1, -1, -1, &host);
    led->SetState(lit);
    led->setFixedSize(16, 16);
    row->addWidget(led);
    row->addWidget(new QLabel(QString::fromLatin1(text), &host));
    row->addStretch(1);
    layout->addLayout(row);
  }
  auto* banner = new CTextWindow(QStringLiteral("Verdana"), 12, &host);
  banner->m_text = QStringLiteral("Jam Recovery In Progress");
  banner->setMinimumSize(banner->sizeHint());
  layout->addWidget(banner);
  host.resize(280, 110);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, zvtest::kPatientMs));
  EXPECT_TRUE(host.grab().save(Shot("led-and-banner.png")));
}

TEST(TrackingScreenshot, ComboBoxWithDisabledEntries) {
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto* combo = new CDisabledItemComboBox(&host);
  const std::pair<const char*, int> entries[] = {
      {"USB camera 2020", 1}, {"USB camera 2021 (in use)", 0}, {"Network area scan 2021", 1}, {"Line scan 2030 (in use)", 0}};
  for (const auto& [text, enabled] : entries) {
    combo->addItem(QString::fromLatin1(text));
    combo->setItemData(combo->count() - 1, enabled);
  }
  layout->addWidget(combo);
  layout->addStretch(1);
  host.resize(260, 160);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, zvtest::kPatientMs));
  combo->showPopup();
  QWidget* popup = combo->view()->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup, zvtest::kPatientMs));
  const QPoint popupAt = popup->mapToGlobal(QPoint(0, 0)) - host.mapToGlobal(QPoint(0, 0));
  QPixmap picture(host.size().expandedTo(QSize(popupAt.x() + popup->width(), popupAt.y() + popup->height())));
  picture.fill(Qt::white);
  {
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, host.grab());
    painter.drawPixmap(popupAt, popup->grab());
  }
  EXPECT_TRUE(picture.save(Shot("disabled-item-combo.png")));
  combo->hidePopup();
}

}  // namespace
