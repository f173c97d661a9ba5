// The run screen's slot/piece grid: its set-up and columns, the rows it asks for (one per
// slot, then the zombie pieces), their colours and pictures, the selection, and the
// commands that work on its rows (Clear Selected, Clear Output, Edit Piece).
#include <QFontMetrics>
#include <QLineEdit>  // the Edit Piece dialog keeps a pointer to its editor
#include <QScrollBar>
#include <algorithm>
#include <list>

#include "RheDlgEditPiece.h"
#include "SlotDisplayDlg.h"
#include "ZentrovaDialog.h"
#include "core/MessageBoxService.h"
#include "core/PrivateProfile.h"
#include "datafile/DataFileSettings.h"
#include "datafile/RecordText.h"
#include "inspection/MasterToolProperties.h"
#include "tracking/Piece.h"
#include "tracking/Slot.h"
#include "tracking/ToolErrorRegistry.h"
#include "tracking/Zentrova.h"
#include "ui/framework/ProgramIcons.h"
#include "ui/framework/SftTableView.h"
#include "ui/framework/SftTreeModel.h"

namespace {
const QString kDash = QStringLiteral("-");
const QString kMisread = QStringLiteral("MISREAD");
const QString kQuestion = QStringLiteral("?");
const QString kFeeder = QStringLiteral("F");
const QString kSelectS = QStringLiteral("S");
const QString kSelectD = QStringLiteral("D");
const QString kEmpty = QStringLiteral("<Empty>");
const QString kUnread = QStringLiteral("<\?\?\?\?\?>");
const QString kJammed = QStringLiteral("<JAMMED>");

constexpr ZvColorRef kYellow = 0x00FFFF;          // 255, 255, 0
constexpr ZvColorRef kLightYellow = 0xE0FFFF;     // 255, 255, 224
constexpr ZvColorRef kLavender = 0xFBB5BC;        // 188, 181, 251
constexpr ZvColorRef kPaleGreen = 0x98FB98;       // 152, 251, 152
// The room a cell's text takes beside its text: the style's margins at both sides.
constexpr int kCellTextPadding = 6;
constexpr ZvColorRef kOrange = 0x5BADFF;          // 255, 173, 91
constexpr ZvColorRef kJamDetectHeader = 0xFF64FF; // 255, 100, 255
constexpr ZvColorRef kDoneHeader = 0xFF6464;      // 100, 100, 255
}  // namespace

QPixmap CZentrovaDialog::DrawRowPicture(char kind) {
  const ProgramIcon icon = kind == 'p' ? ProgramIcon::Printer : kind == 'd' ? ProgramIcon::Diverter : ProgramIcon::Camera;
  return GetProgramPixmap(icon, 16);
}

void CZentrovaDialog::SetUpGrid() {
  CSftTree& grid = *m_grid;
  grid.SetAccessibleName(QStringLiteral("Slots"));
  // Verdana, 8 points on this screen.
  m_gridFont = QFont(QStringLiteral("Verdana"));
  m_gridFont.setPixelSize(std::max(1, (8 * logicalDpiY() + 36) / 72));
  m_gridFont.setWeight(QFont::Normal);
  grid.setFont(m_gridFont);

  // The reusable row description: default header colours and no picture, cells with the
  // default colours, texts from the run screen's own buffer.
  m_itemAttr = CSftItemAttr();
  for (int c = 0; c < kMaxColumns; ++c) m_cellAttrs[size_t(c)] = CSftCellAttr();
  m_record.itemAttr = &m_itemAttr;
  m_record.cellAttrs = m_cellAttrs.get();
  m_record.texts = m_texts.get();

  CSftCallbackInfo callbacks;
  callbacks.version = 400;
  callbacks.owner = this;
  callbacks.itemCallback = &CZentrovaDialog::RowCallback;
  grid.SetVirtualCallbacks(callbacks);
  grid.SetVirtualItemCount(0, 0, 0);
  grid.SetOption457(1);
  grid.SetOption466(0);
  grid.SetOption454(0);
  grid.SetOption456(1);
  grid.SetOption464(1);
  grid.SetOption462(1);
  grid.SetOption441(1);
  grid.SetOption438(1);
  grid.SetOption460(5);
  grid.SetOption447(0);
  grid.SetOption459(0);
  grid.SetOption497(2, -1);
  // At a small window the data columns narrow (texts elided, tooltips whole) before any
  // is pushed out of sight.
  grid.SetSqueezeToFit(kSqueezedColumnWidth);
  CSftTextCallbackInfo text;
  text.owner = this;
  text.callback = &CZentrovaDialog::RowTextCallback;
  grid.SetTextCallback(text);
  grid.SetSecondHeaderFont(m_gridFont);
  grid.SetHeaderFont(m_gridFont);
  grid.SetRowHeaderWidth(40);
  grid.SetOption510(0);

  m_printerPicture = DrawRowPicture('p');
  m_diverterPicture = DrawRowPicture('d');
  m_cameraPicture = DrawRowPicture('c');
  CSftItemInfo info;
  info.item = -1;
  info.picture = &m_printerPicture;
  grid.SetItemInfo(info);
  connect(&grid, &CSftTree::Notify, this, &CZentrovaDialog::OnGridNotify);
}

void CZentrovaDialog::AddGridColumn(std::vector<CSftColumnInfo>& columns, const QString& title, int maxColumns) {
  if (int(columns.size()) >= maxColumns) return;
  CSftColumnInfo c;
  c.width = 50;
  c.fitMargin = 8;
  c.title = title;
  c.headerStyle = 2;
  c.dataColumn = int(columns.size());
  columns.push_back(c);
}

void CZentrovaDialog::BuildGridColumns() {
  CZentrova* engine = CZentrova::Get();
  std::vector<CSftColumnInfo> columns;
  auto add = [&columns](const QString& title) { CZentrovaDialog::AddGridColumn(columns, title, kMaxColumns); };
  if (engine && engine->GetSelectiveInserting().enabled) {
    const CZentrova::CSelectiveInsertingSettings& s = engine->GetSelectiveInserting();
    add(QStringLiteral("S"));
    for (int f = 0; f < s.feederCount && f < int(s.feederNums.size()); ++f) add(QString::number(s.feederNums[size_t(f)]));
  }
  CToolErrorRegistry& registry = CToolErrorRegistry::Get();
  m_firstReadColumn = int(columns.size());
  const QFontMetrics metrics(m_gridFont);
  for (int t = 0; t < registry.GetToolCount(); ++t) {
    bool isKey = false;
    const QString label = registry.GetToolLabel(t, &isKey);
    const size_t before = columns.size();
    add((label + (isKey ? QStringLiteral("*       ") : QStringLiteral("        "))).left(10));
    if (columns.size() == before) break;
    // The tools' reads are what tells one piece from the next: their columns keep the
    // width the longest expected read needs (a read as long as the tool's mask) while the
    // data columns narrow.
    CSftColumnInfo& column = columns.back();
    column.keepWidth = 1;
    // A read that must still be shortened keeps its end: keys and sequence numbers differ
    // at their ends ("…0046"), not at their common beginning. The data columns keep their
    // beginning, as names and amounts are read.
    column.elide = Qt::ElideLeft;
    if (const CToolMatchSettings* tool = registry.GetTool(t); tool && !tool->mask.isEmpty()) {
      const int expected = std::max(metrics.horizontalAdvance(tool->mask),
                                    metrics.horizontalAdvance(QString(tool->mask.size(), QLatin1Char('0'))));
      column.width = std::max(column.width, expected + kCellTextPadding + column.fitMargin);
    }
  }
  m_readColumnCount = int(columns.size()) - m_firstReadColumn;
  if (engine && engine->IsDataFilePresent())
    for (int c = 0; c < 4; ++c) add(CDataFileSettings::Get().GetColumnTitle(c));
  m_grid->SetColumns(int(columns.size()), columns.empty() ? nullptr : columns.data());
  if (!columns.empty()) m_grid->FitColumnWidths(-1, -1, 0);
  m_grid->RecalcWidths(50, 1);
  LayOutHealthColumn();
  Redraw(false);
}

void CZentrovaDialog::FitReadColumns() {
  for (int c = m_firstReadColumn; c < m_firstReadColumn + m_readColumnCount; ++c) m_grid->FitColumnWidths(c, -1, 0);
}

int CZentrovaDialog::GridWidthForReads() const {
  // The row header, the frame and a vertical scroll bar.
  const CSftTableView& view = *m_grid->GetView();
  const QScrollBar* bar = view.verticalScrollBar();
  int width = m_grid->GetRowHeaderWidth() + 2 * view.frameWidth() + (bar->isVisible() ? bar->width() : 0);
  const int columns = m_grid->GetModel()->columnCount();
  for (int c = 0; c < columns; ++c) {
    const bool read = c >= m_firstReadColumn && c < m_firstReadColumn + m_readColumnCount;
    width += read ? m_grid->GetFittedColumnWidth(c) : std::min(m_grid->GetFittedColumnWidth(c), kSqueezedColumnWidth);
  }
  return width;
}

void CZentrovaDialog::FitGridColumns() {
  // The engine asks for this with every record a piece gets: measuring every row's cells
  // is done once at the next refresh, not once per piece.
  m_fitColumns = true;
  Redraw(false);
}

CSftItemRecord* CZentrovaDialog::RowCallback(void* owner, int columnCount, int item, CSftItemRecord** record) {
  CSftItemRecord* r = static_cast<CZentrovaDialog*>(owner)->SupplyRow(columnCount, item);
  if (record) *record = r;
  return r;
}

void CZentrovaDialog::RowTextCallback(void* owner, QString& text, int kind, int item) {
  (void)owner;
  if (kind != 2) return;
  CZentrova* engine = CZentrova::Get();
  CPiece* piece = engine ? engine->GetSlotPiece(item) : nullptr;
  text = piece ? piece->GetDisplayStatus() : QStringLiteral("No Piece");
}

CSftItemRecord* CZentrovaDialog::SupplyRow(int columnCount, int row) {
  const int n = std::clamp(columnCount, 0, int(kMaxColumns));
  for (int c = 0; c < n; ++c) {
    m_texts[size_t(c)].clear();
    m_cellAttrs[size_t(c)] = CSftCellAttr();
  }
  m_itemAttr = CSftItemAttr();
  CZentrova* engine = CZentrova::Get();
  if (!engine) return &m_record;

  // The row's slot and piece: slots first, then (with "Show Zombies") the zombie pieces.
  const CSlot* slot = nullptr;
  CPiece* piece = nullptr;
  const int slotCount = engine->GetSlotCount();
  if (row >= 0 && row < slotCount) {
    slot = engine->GetSlot(row);
    piece = engine->GetSlotPiece(row);
  } else if (row >= slotCount && engine->GetShowZombies()) {
    const std::list<CPiece*>& zombies = engine->GetZombieList();
    const int index = row - slotCount;
    if (index < int(zombies.size())) piece = *std::next(zombies.begin(), index);
  }

  const CZentrova::CSelectiveInsertingSettings& si = engine->GetSelectiveInserting();
  const bool selective = si.enabled;
  const int feeders = selective ? std::min(si.feederCount, int(si.feederNums.size())) : 0;
  ZvColorRef rowColor = kLightYellow;
  // The selective-insert cells' own colours (cell 0 and the feeders); 0xFFFFFFFF: the row's.
  std::vector<ZvColorRef> own(size_t(n), kSftDefaultColor);

  if (slot && slot->m_jammed && !engine->IsJamRecoveryInProgress()) {
    for (int c = 0; c < n; ++c) m_texts[size_t(c)] = kJammed;
    rowColor = kYellow;
    if (selective)
      for (int c = 0; c <= feeders && c < n; ++c) own[size_t(c)] = kYellow;
  } else if (!piece) {
    for (int c = 0; c < n; ++c) m_texts[size_t(c)] = c == 0 ? kEmpty : kDash;
    rowColor = kLightYellow;
    if (selective)
      for (int c = 0; c <= feeders && c < n; ++c) own[size_t(c)] = kLightYellow;
  } else {
    int k = 0;
    if (selective && k < n) {
      m_texts[size_t(k)] = piece->m_leadDigit == 1 ? kSelectD : piece->m_leadDigit == 2 ? kSelectS : kDash;
      own[size_t(k)] = kLavender;
      ++k;
      for (int f = 0; f < feeders && k < n; ++f, ++k) {
        const int number = si.feederNums[size_t(f)];
        const bool set = number >= 1 && number <= 32 && (piece->m_feederSet & (1u << (number - 1))) != 0;
        m_texts[size_t(k)] = set ? kFeeder : kDash;
        own[size_t(k)] = set ? kPaleGreen : kOrange;
      }
    }
    const CToolStatus& status = *piece->m_toolStatus;
    CToolErrorRegistry& registry = CToolErrorRegistry::Get();
    const int tools = registry.GetToolCount();
    // A piece that takes its record in sequence shows the record's number (or "OCR:NULL")
    // in its key tool's column instead of the read.
    const CMasterToolProperties* master = CMasterToolProperties::GetCurrent();
    const CToolMatchSettings* keyTool = piece->m_marker && master ? master->masterTool : nullptr;
    // Reads and records are 8-bit text: both show as the characters of the loaded data
    // file's code page (a read's byte 0x80 is the euro sign of a 1252 file, as its key).
    const CRecordText recordText = CRecordText::Loaded();
    for (int t = 0; t < tools && k < n; ++t, ++k) {
      if (keyTool && registry.GetTool(t) == keyTool) {
        m_texts[size_t(k)] = status.GetColumnText();
      } else if (status.IsToolRead(t)) {
        const QString* read = status.GetToolRead(t);
        m_texts[size_t(k)] = read ? recordText.ToChars(QStringView(*read)) : QString();
      } else if (status.HasToolResult(t)) {
        m_texts[size_t(k)] = kMisread;
      } else {
        m_texts[size_t(k)] = k == 0 ? kUnread : kQuestion;
      }
    }
    if (engine->IsDataFilePresent()) {
      for (int c = 0; c < 4 && k < n; ++c, ++k)
        m_texts[size_t(k)] = recordText.ToChars(engine->GetPieceColumnText(c, piece));
    }
    rowColor = engine->GetPieceColor(piece);
  }
  for (int c = 0; c < n; ++c)
    m_cellAttrs[size_t(c)].colors[0] = own[size_t(c)] != kSftDefaultColor ? own[size_t(c)] : rowColor;

  // The row's picture: the device shown at the slot, else a camera reading there.
  if (slot && slot->m_printerDisplayId != 0)
    m_itemAttr.picture = &m_printerPicture;
  else if (slot && slot->m_diverterDisplayId != 0)
    m_itemAttr.picture = &m_diverterPicture;
  else if (row >= 0 && engine->IsCameraSlot(row))
    m_itemAttr.picture = &m_cameraPicture;
  // The row header: jam detection, a done sensor, a jam (a later rule wins).
  ZvColorRef header = kSftDefaultColor;
  if (slot) {
    if (slot->m_detectJams) header = kJamDetectHeader;
    if (slot->m_doneSensor != 0) header = kDoneHeader;
    if (slot->m_jammed) header = kYellow;
  }
  m_itemAttr.colors[0] = header;
  m_itemAttr.colors[2] = header;
  return &m_record;
}

// --- Selection --------------------------------------------------------------------------------

void CZentrovaDialog::GetSelectedRange(int& first, int& last) const {
  first = last = -1;
  const int count = m_grid->GetSelectedCount();
  if (count <= 0) return;
  std::vector<int> rows(static_cast<size_t>(count));
  const int got = m_grid->GetSelectedItems(count, rows.data());
  if (got <= 0) return;
  first = rows.front();
  last = rows[size_t(got - 1)];
}

void CZentrovaDialog::SelectRows(int first, int last) {
  if (m_rowCount > 0) m_grid->SelectRange(0, 0, m_rowCount - 1);
  if (first != -1) m_grid->SelectRange(1, first, last);
}

void CZentrovaDialog::OnGridSelChange() {
  // Several selected rows become one range, the rows between them included.
  int first = -1, last = -1;
  GetSelectedRange(first, last);
  if (m_grid->GetSelectedCount() > 1 && first >= 0 && last > first) m_grid->SelectRange(1, first, last);
  m_slotDisplay->SetSelectedRange(first, last);
}

void CZentrovaDialog::OnGridNotify(int code) {
  switch (code) {
    case kSftSelChange:
      OnGridSelChange();
      break;
    case kSftRowHeaderClick:
      m_grid->SelectItem(m_grid->GetCaretItem(), 1);
      OnGridSelChange();
      break;
    case kSftHeaderFit:
      if (m_grid->GetNotifyColumn() >= 0) {
        m_grid->FitColumnWidths(-1, -1, 1);
        m_grid->RecalcWidths(50, 1);
      }
      break;
    case kSftDoubleClick:
      OnEditPiece();
      break;
    default:
      break;
  }
}

// --- Commands on rows ---------------------------------------------------------------------------

void CZentrovaDialog::OnClearSelected() {
  const int count = m_grid->GetSelectedCount();
  if (count <= 0) return;
  std::vector<int> rows(static_cast<size_t>(count));
  const int got = m_grid->GetSelectedItems(count, rows.data());
  // The pieces the operator chose, by their ids: the line may move on while the question
  // is open, and then other pieces are in those rows.
  std::vector<std::uint64_t> chosen;
  if (CZentrova* engine = CZentrova::Get()) {
    const int slotCount = engine->GetSlotCount();
    const std::list<CPiece*>& zombies = engine->GetZombieList();
    for (int i = 0; i < got; ++i) {
      const int row = rows[size_t(i)];
      const CPiece* piece = nullptr;
      if (row < slotCount) piece = engine->GetSlotPiece(row);
      else if (engine->GetShowZombies() && row - slotCount < int(zombies.size())) piece = *std::next(zombies.begin(), row - slotCount);
      if (piece) chosen.push_back(piece->m_id);
    }
  }
  const QString text = QString::asprintf("Remove the %d selected piece(s)?", count);
  if (ZvMessageBox(text, QStringLiteral("Remove Pieces:"), ZV_MB_YESNO | ZV_MB_ICONQUESTION) != ZV_IDYES) return;
  CZentrova* engine = CZentrova::Get();
  if (engine && !chosen.empty()) {
    // Where each chosen piece is now, in ascending row order; pieces that have left the
    // line meanwhile are not looked for.
    std::vector<int> now;
    const int slotCount = engine->GetSlotCount();
    for (std::uint64_t id : chosen) {
      int slot = -1;
      bool onZombieList = false;
      const CPiece* piece = engine->FindPieceById(id, 0, &slot, &onZombieList);
      if (!piece) continue;
      if (!onZombieList) {
        now.push_back(slot);
      } else if (engine->GetShowZombies()) {
        int position = 0;
        for (const CPiece* z : engine->GetZombieList()) {
          if (z == piece) break;
          ++position;
        }
        now.push_back(slotCount + position);
      }
    }
    std::sort(now.begin(), now.end());
    now.erase(std::unique(now.begin(), now.end()), now.end());
    if (!now.empty()) engine->ClearSelected(int(now.size()), now.data());
  }
  if (m_rowCount > 0) m_grid->SelectRange(0, 0, m_rowCount - 1);
}

void CZentrovaDialog::OnClearOutput() {
  CZentrova* engine = CZentrova::Get();
  if (engine) {
    CPrivateProfile profile(engine->GetSettingsPath(), false);
    profile.SetSection(QStringLiteral("Clear Output Button"));
    const int s = profile.GetInt(QStringLiteral("Start Slot"), 0) - 1;
    int e = profile.GetInt(QStringLiteral("End Slot"), 0) - 1;
    if (e >= m_rowCount) e = m_rowCount - 1;
    if (s >= 0 && s < m_rowCount && e > s) {
      if (m_rowCount > 0) m_grid->SelectRange(0, 0, m_rowCount - 1);
      m_grid->SelectRange(1, s, e);
      m_slotDisplay->SetSelectedRange(s, e);
    }
  }
  OnClearSelected();
}

void CZentrovaDialog::OnEditPiece() {
  CZentrova* engine = CZentrova::Get();
  if (!engine) return;
  CPiece* piece = engine->GetSlotPiece(m_grid->GetCaretItem());
  if (RheDlgEditPiece::EditPiece(*engine, piece, this)) m_grid->Invalidate(true);
}
