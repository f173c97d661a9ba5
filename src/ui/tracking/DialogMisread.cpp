#include "DialogMisread.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "tracking/ToolErrorRegistry.h"

namespace {
// A check box as the style draws it, on a transparent ground.
QPixmap DrawCheckBox(bool checked) {
  QStyle* style = QApplication::style();
  const int size = style->pixelMetric(QStyle::PM_IndicatorWidth);
  QPixmap box(size, size);
  box.fill(Qt::transparent);
  QPainter painter(&box);
  QStyleOptionButton option;
  option.rect = QRect(0, 0, size, size);
  option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
  option.palette = QApplication::palette();
  style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
  return box;
}

// 10 points of the face, in pixels of the screen's vertical resolution.
QFont TenPointFont(const QString& face, const QWidget* widget) {
  QFont font(face);
  font.setPixelSize(std::max(1, (10 * widget->logicalDpiY() + 36) / 72));
  font.setWeight(QFont::Normal);
  return font;
}

struct KindLook {
  int kind;
  const char* reason;
  ZvColorRef color;
};
const KindLook kKinds[] = {
    {CToolStopEvent::kMismatch, "Mismatch", 0x2068FF},
    {CToolStopEvent::kMisread, "Misread", 0x0000FF},
    {CToolStopEvent::kRuleFailed, "Rule failed", 0x2068FF},
    {CToolStopEvent::kSequence, "Sequence", 0xFBB5BC},
};
}  // namespace

const char* const CDialogMisread::kHelpText =
    "  * = Check box to ignore all repeating errors of this type on the tool until the error clears.\n\n"
    "To correct any tool reads, double-click on a piece in the main window and enter the desired tool results "
    "for the piece.";

CMisreadTree::CMisreadTree(QWidget* parent, int controlId)
    : CSftTree(parent, controlId), m_checked(DrawCheckBox(true)), m_unchecked(DrawCheckBox(false)) {}

bool CMisreadTree::IsChecked(int item) const { return GetItemBitmap(item) == &m_checked; }

int CMisreadTree::GetCellCheckState(int item, int column) const {
  if (column != 0 || item < 0 || item >= GetItemCount()) return -1;
  return IsChecked(item) ? 1 : 0;
}

bool CMisreadTree::OnNotify(int code) {
  if (code == kSftItemClick) OnItemClick();
  return false;
}

void CMisreadTree::OnItemClick() {
  const int item = GetCaretItem();
  if (item < 0) return;
  const bool checked = IsChecked(item);
  if (auto* event = reinterpret_cast<CToolStopEvent*>(GetItemData(item))) event->handled = !checked;
  SetItemBitmap(item, checked ? &m_unchecked : &m_checked);
}

CDialogMisread::CDialogMisread(std::vector<CToolStopEvent>& events, QWidget* parent)
    : QDialog(parent), m_events(events), m_list(new CMisreadTree(this, 1000)), m_help(new QLabel(this)) {
  setWindowTitle(QStringLiteral("Tool Stop Event(s) Occurred:"));
  m_list->SetAccessibleName(QStringLiteral("Tool Stop Events"));
  m_list->SetCheckBoxName(QStringLiteral("Ignore repeating errors"));
  m_help->setText(QString::fromLatin1(kHelpText));
  m_help->setWordWrap(true);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  ok->setDefault(true);
  cancel->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list, 1);
  layout->addWidget(m_help);
  layout->addLayout(buttons);
  InitList();
  resize(560, 320);
}

void CDialogMisread::InitList() {
  m_listFont = TenPointFont(QStringLiteral("Verdana"), this);
  m_headerFont = TenPointFont(QStringLiteral("MS Sans Serif"), this);
  CMisreadTree& list = *m_list;
  list.SetOption457(1);
  list.SetItemPicture(-1, &list.GetUncheckedBitmap());
  list.SetOption432(1);
  list.SetOption466(2);
  list.SetOption454(0);
  list.SetOption455(0);
  list.SetOption402(-3);
  list.SetOption456(1);
  list.SetOption420(0);
  list.SetOption462(1);
  list.SetOption490(1);
  list.SetOption438(1);
  list.SetOption458(1);
  CSftColumnInfo columns[4];
  const char* titles[4] = {"*", "Tools", "Reason", "Details"};
  const int widths[4] = {1, 100, 80, 1};
  for (int c = 0; c < 4; ++c) {
    columns[c].title = QString::fromLatin1(titles[c]);
    columns[c].width = widths[c];
    columns[c].headerStyle = 2;
    columns[c].dataColumn = 0;
  }
  columns[0].autoWidth = 1;
  columns[0].colors[0] = SftSysColor(15);
  columns[0].centred = 1;
  list.setFont(m_listFont);
  list.SetColumns(4, columns);
  list.SetOption497(1, -1);
  list.SetSecondHeaderFont(m_headerFont);
  list.SetHeaderFont(m_headerFont);
  for (CToolStopEvent& event : m_events) AddEvent(event);
  // Long tool labels widen their column; the details take what is left.
  list.FitColumnWidths(-1, -1, 0);
  list.RecalcWidths(-1, 1);
}

void CDialogMisread::AddEvent(CToolStopEvent& event) {
  CMisreadTree& list = *m_list;
  const int item = list.AddItem(QString());
  list.SetCellText(item, 1, event.description);
  list.SetItemData(item, reinterpret_cast<quintptr>(&event));
  ZvColorRef color = kSftDefaultColor;
  for (const KindLook& k : kKinds) {
    if (k.kind == event.kind) {
      list.SetCellText(item, 2, QString::fromLatin1(k.reason));
      color = k.color;
    }
  }
  list.SetCellText(item, 3, event.detail);
  for (int c = 0; c < 4; ++c) {
    CSftCellInfo cell(list, item, c);
    cell.background = color;
    cell.text = 0;
    list.SetCellInfo(cell);
  }
}

void CDialogMisread::ApplyIgnores() {
  if (m_applied) return;
  m_applied = true;
  for (const CToolStopEvent& event : m_events)
    if (event.handled) CToolErrorRegistry::Get().SetIgnoreFlags(event.toolName, event.kind);
}

void CDialogMisread::done(int result) {
  ApplyIgnores();
  QDialog::done(result);
}

void CDialogMisread::Run(std::vector<CToolStopEvent>& events) {
  CDialogMisread dialog(events);
  dialog.exec();
}
