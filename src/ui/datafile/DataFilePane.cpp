#include "DataFilePane.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "DataFileIcons.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "datafile/DataFileFront.h"
#include "ui/framework/OwnerDrawButton.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/ToolbarResources.h"
#include "ui/framework/WindowHelpers.h"

namespace {
constexpr int kRoomColumns = 512;
constexpr ZvColorRef kButtonFace = SftSysColor(15);

QString NotLoadedText(int part) {
  QString text;
  LoadResStringPart(text, 40060, part);
  return text;
}
}  // namespace

int CDataFilePane::LeadingNumber(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i].unicode() - u'0');
    if (value > 1LL << 40) value = 1LL << 40;  // far beyond any record count
  }
  value = negative ? -value : value;
  return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

CDataFilePane::CDataFilePane(IDataFilePaneHost& host, QWidget* parent)
    : QWidget(parent),
      m_host(host),
      m_grid(new CSftTree(this, kGridId)),
      m_label(new QLabel(QStringLiteral("Data file:"), this)),
      m_nameBox(new QLineEdit(this)),
      m_entry(new QLineEdit(this)),
      m_thumbnails(new COwnerDrawButton(QString(), this)),
      m_mode(new COwnerDrawButton(QString(), this)),
      m_go(new COwnerDrawButton(QString(), this)) {
  SetControlId(m_nameBox, kNameBoxId);
  SetControlId(m_entry, kEntryId);
  SetControlId(m_thumbnails, kThumbnailsId);
  SetControlId(m_mode, kModeId);
  SetControlId(m_go, kGoId);
  m_texts.reserve(kRoomColumns);
  m_cells.reserve(kRoomColumns);
  m_fields.reserve(kRoomColumns);

  m_label->setBuddy(m_nameBox);
  m_nameBox->setReadOnly(true);
  m_nameBox->setFocusPolicy(Qt::ClickFocus);
  m_entry->setMinimumWidth(120);
  m_entry->setMaximumWidth(220);
  connect(m_entry, &QLineEdit::returnPressed, this, &CDataFilePane::OnGo);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(4, 4, 4, 2);
  top->setSpacing(4);
  top->addWidget(m_label);
  top->addWidget(m_nameBox, 1);
  top->addSpacing(8);
  top->addWidget(m_thumbnails);
  top->addSpacing(8);
  top->addWidget(m_entry);
  top->addWidget(m_mode);
  top->addWidget(m_go);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(top);
  layout->addWidget(m_grid, 1);

  m_tooltip.Create(this);
  SetTip(m_nameBox, NotLoadedText(1));
  m_nameBox->setText(NotLoadedText(0));

  // Thumbnails button: flat, sized to its picture.
  m_thumbnails->SetIcons(DataPanePixmap(DataPaneIcon::HideThumbnails, 16));
  m_thumbnails->SetDrawBorder(false, false);
  m_thumbnails->SetFlat(true, false);
  m_thumbnails->setFixedSize(24, 24);
  SetTip(m_thumbnails, QStringLiteral("Hide Camera Thumbnails"));
  m_thumbnails->setAccessibleName(QStringLiteral("Hide Camera Thumbnails"));
  connect(m_thumbnails, &QPushButton::clicked, this, &CDataFilePane::OnToggleThumbnails);

  // Mode button: drops down "Lookup Key" and "Go To Record".
  m_mode->SetIcons(DataPanePixmap(DataPaneIcon::EntryMode, 18));
  m_mode->ShiftStateColor(ODB_COLOR_HOT_BK, 30, false);
  m_mode->SetDrawBorder(false, false);
  m_mode->setFixedSize(24, 24);
  m_mode->SetDropDownMenu(213, 1, 214, 16, 16, kToolbarMaskColour, false);
  m_mode->SetDropDownCallback([this](QMenu* menu) { OnModeMenu(menu); });
  m_mode->setAccessibleName(QStringLiteral("Lookup Key or Go To Record"));
  SetTip(m_mode, QStringLiteral("Lookup Key or Go To Record"));
  connect(m_mode, &COwnerDrawButton::MenuCommand, this, [this](int command) {
    if (command == kLookupKeyCommand) OnKeyMode();
    if (command == kGoToRecordCommand) OnRecordMode();
  });

  // Go button.
  m_go->SetIcons(DataPanePixmap(DataPaneIcon::LookupKey, 16));
  m_go->setFixedSize(24, 24);
  SetTip(m_go, QStringLiteral("Lookup Key"));
  m_go->setAccessibleName(QStringLiteral("Lookup Key"));
  m_entry->setAccessibleName(QStringLiteral("Lookup Key"));
  connect(m_go, &QPushButton::clicked, this, &CDataFilePane::OnGo);

  // The grid asks for its rows.
  m_grid->SetAccessibleName(QStringLiteral("Data"));
  CSftCallbackInfo callbacks;
  callbacks.owner = this;
  callbacks.itemCallback = &CDataFilePane::GetItem;
  m_grid->SetVirtualCallbacks(callbacks);
  m_grid->SetVirtualItemCount(0, 0, 0);
  m_grid->SetOption457(1);
  m_grid->SetOption466(0);
  m_grid->SetOption454(0);
  m_grid->SetOption456(1);
  m_grid->SetOption462(1);
  m_grid->SetOption436(1);
  m_grid->SetOption418(1);
  m_grid->SetOption441(1);
  m_grid->SetOption438(1);
  m_grid->SetOption458(1);
  m_grid->SetOption436(0);
  m_grid->FitRowHeaderWidth(1, 1);
  m_grid->SetOption497(2, -1);
  CSftColors colors;
  m_grid->GetColors(colors);
  colors.words[CSftColors::kRowHeader] = kButtonFace;
  colors.words[CSftColors::kColumnHeader] = kButtonFace;
  m_grid->SetColors(colors);
  m_grid->SetOption460(5);
  m_grid->SetRowHeaderTitle(QStringLiteral("# "));
  m_grid->SetOption497(2, -1);
  m_grid->RecalcWidths(20, 1);
  SetEntryEnabled(false);
  m_gridFont = m_grid->GetListFont();
}

CDataFilePane::~CDataFilePane() {
  // The grid asks this pane for its rows until it is gone: it goes first.
  delete m_grid;
  m_grid = nullptr;
}

void CDataFilePane::SetTip(QWidget* control, const QString& text) {
  m_tooltip.AddTool(control, text);
  control->setAccessibleDescription(text);
  for (auto& [w, t] : m_tips)
    if (w == control) {
      t = text;
      return;
    }
  m_tips.emplace_back(control, text);
}

QString CDataFilePane::GetTipText(QWidget* control) const {
  for (const auto& [w, t] : m_tips)
    if (w == control) return t;
  return {};
}

void CDataFilePane::SetEntryEnabled(bool enabled) {
  m_entry->setEnabled(enabled);
  m_go->setEnabled(enabled);
}

void CDataFilePane::SetGridFont(const CFontRecord& record) {
  QFont font = QApplication::font();
  if (!record.faceName.isEmpty()) font.setFamily(record.faceName);
  // Stored heights are points (the font dialog keeps them so); 0 keeps the default size.
  if (record.height > 0) font.setPointSizeF(std::clamp(record.height, 1, 400));
  if (record.weight > 0) font.setWeight(QFont::Weight(std::clamp<int>(int(record.weight), 1, 1000)));
  font.setItalic(record.italic != 0);
  font.setUnderline(record.underline != 0);
  font.setStrikeOut(record.strikeOut != 0);
  m_gridFont = font;
  m_grid->setFont(font);
  m_grid->SetHeaderFont(font);
  m_grid->SetSecondHeaderFont(font);
  FitWidths();
}

void CDataFilePane::Refresh() {
  CDataFileFront& front = m_host.GetDataFileFront();
  CDataSource* source = front.Source();
  const int columns = source ? std::max(0, source->GetFieldCount()) : 0;
  if (m_grid->GetColumns(nullptr) != columns) {
    std::vector<CSftColumnInfo> list(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      list[size_t(c)].title = QStringLiteral("Field %1").arg(c + 1);
      list[size_t(c)].width = 64;
      list[size_t(c)].headerStyle = 2;
      list[size_t(c)].dataColumn = c;
    }
    m_grid->SetColumns(columns, list.data());
  } else {
    for (int c = 0; c < columns; ++c) {
      const QString title = QStringLiteral("Field %1").arg(c + 1);
      if (m_grid->GetColumnTitle(c) != title) m_grid->SetColumnTitle(c, title);
    }
  }
  if (source) {
    m_grid->SetVirtualItemCount(front.RecordCount(), front.RecordCount(), 0);
    m_nameBox->setText(QFileInfo(front.Path()).fileName());
    SetTip(m_nameBox, front.Path());
    SetEntryEnabled(true);
  } else {
    m_grid->SetVirtualItemCount(0, 0, 0);
    m_nameBox->setText(NotLoadedText(0));
    SetTip(m_nameBox, NotLoadedText(1));
    SetEntryEnabled(false);
  }
  m_grid->Invalidate();
  GoToRecord(0);
  FitWidths();
  m_grid->RecalcWidths(50, 1);
}

void CDataFilePane::FitWidths() {
  CDataFileFront& front = m_host.GetDataFileFront();
  if (!front.Source()) {
    m_grid->SetRowHeaderWidth(75);
  } else {
    const QFontMetrics metrics(m_grid->GetHeaderFont());
    const int width = metrics.horizontalAdvance(QStringLiteral("%1*").arg(front.RecordCount())) +
                      metrics.height() / 2 + 4 + 4;
    m_grid->SetRowHeaderWidth(width);
  }
  m_grid->FitColumnWidths(-1, 50, 1);
}

CSftItemRecord* CDataFilePane::GetItem(void* owner, int columnCount, int item, CSftItemRecord** record) {
  auto* self = static_cast<CDataFilePane*>(owner);
  const size_t n = size_t(std::max(0, columnCount));
  self->m_texts.resize(n);
  self->m_cells.resize(n);
  CDataFileFront& front = self->m_host.GetDataFileFront();
  int fields = 0;
  if (front.Source() && front.GetRecordFields(item, self->m_fields) == 0) fields = int(self->m_fields.size());
  const int shown = std::min(columnCount, fields);
  const CRecordText recordText = front.RecordText();
  for (int c = 0; c < columnCount; ++c) {
    QString& text = self->m_texts[size_t(c)];
    if (c < shown) {
      text = recordText.ToChars(self->m_fields[c]);
    } else {
      text.clear();
    }
  }
  const bool processed = front.Source() && self->m_host.GetRecordState(item) == 2;
  for (int c = 0; c < columnCount; ++c) {
    CSftCellAttr& cell = self->m_cells[size_t(c)];
    cell = CSftCellAttr();
    if (processed) {
      cell.colors[0] = kProcessedBack;
      cell.colors[1] = kProcessedText;
    } else if (c >= shown) {
      cell.colors[0] = kButtonFace;
      cell.colors[1] = kButtonFace;
    }
  }
  self->m_row = CSftItemRecord();
  self->m_row.texts = self->m_texts.data();
  self->m_row.cellAttrs = self->m_cells.data();
  if (record) *record = &self->m_row;
  return &self->m_row;
}

void CDataFilePane::GoToRecord(int record) {
  const int visible = m_grid->GetVisibleRowCount();
  const int top = std::max(0, record - std::max(visible - 2, 0) / 2);
  m_grid->SetSelection(record);
  m_grid->SetTopIndex(top);
  m_host.OnRecordShown();
}

void CDataFilePane::CenterRecord(int record) {
  const int visible = m_grid->GetVisibleRowCount();
  m_grid->SetTopIndex(std::max(0, record - std::max(visible - 2, 0) / 2));
  m_grid->Invalidate();
}

int CDataFilePane::GetSelectedRecord() const { return m_grid->GetSelection(); }

QRect CDataFilePane::GetSelectedRowRect() const {
  const int record = m_grid->GetSelection();
  QRect cell;
  if (record < 0 || !m_grid->GetCellRect(record, 0, 1, cell)) return {};
  return QRect(m_grid->mapToGlobal(QPoint(0, cell.top())), QSize(m_grid->width(), cell.height()));
}

void CDataFilePane::OnToggleThumbnails() {
  m_thumbnailsShown = !m_thumbnailsShown;
  m_host.ShowCameraThumbnails(m_thumbnailsShown);
  const QString tip = m_thumbnailsShown ? QStringLiteral("Hide Camera Thumbnails") : QStringLiteral("Show Camera Thumbnails");
  m_thumbnails->SetIcons(
      DataPanePixmap(m_thumbnailsShown ? DataPaneIcon::HideThumbnails : DataPaneIcon::ShowThumbnails, 16));
  SetTip(m_thumbnails, tip);
  m_thumbnails->setAccessibleName(tip);
}

void CDataFilePane::FocusEntry() {
  m_entry->setFocus(Qt::OtherFocusReason);
  m_entry->selectAll();
}

void CDataFilePane::OnKeyMode() {
  m_go->SetIcons(DataPanePixmap(DataPaneIcon::LookupKey, 16));
  SetTip(m_go, QStringLiteral("Lookup Key"));
  m_go->setAccessibleName(QStringLiteral("Lookup Key"));
  m_entry->setAccessibleName(QStringLiteral("Lookup Key"));
  m_keyMode = true;
  FocusEntry();
}

void CDataFilePane::OnRecordMode() {
  m_go->SetIcons(DataPanePixmap(DataPaneIcon::GoToRecord, 16));
  SetTip(m_go, QStringLiteral("Go To Record"));
  m_go->setAccessibleName(QStringLiteral("Go To Record"));
  m_entry->setAccessibleName(QStringLiteral("Go To Record"));
  m_keyMode = false;
  FocusEntry();
}

void CDataFilePane::OnModeMenu(QMenu* menu) {
  const bool can = m_host.CanUseDataFileCommands();
  if (menu)
    for (QAction* a : menu->actions()) a->setEnabled(can);
  SetEntryEnabled(can);
}

void CDataFilePane::OnGo() {
  if (!m_host.CanUseDataFileCommands()) return;
  const QString text = m_entry->text();
  CDataFileFront& front = m_host.GetDataFileFront();
  if (m_keyMode) {
    const int record = front.FindRecordByKeyText(text);
    if (record >= 0)
      GoToRecord(record);
    else
      ZvMessageBox(QStringLiteral("Match not found for key = \"%1\"").arg(text), QString(),
                   ZV_MB_OK | ZV_MB_ICONINFORMATION);
  } else {
    const int number = LeadingNumber(text);
    if (number > front.RecordCount() || number <= 0)
      ZvMessageBox(QStringLiteral("Invalid record number."), QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION);
    else
      GoToRecord(number - 1);
  }
  FocusEntry();
}
