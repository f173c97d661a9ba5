#include "DialogJamRecovery.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "TextWindow.h"
#include "ZentrovaDialog.h"
#include "core/MessageBoxService.h"
#include "datafile/DataFileSettings.h"
#include "datafile/RecordText.h"
#include "tracking/Piece.h"
#include "tracking/ToolErrorRegistry.h"
#include "tracking/ToolStatus.h"
#include "ui/framework/FreePlacement.h"
#include "ui/framework/SftTree.h"

namespace {
const QLatin1String kDash("-");
const QLatin1String kMisread("MISREAD");
const QLatin1String kQuestion("?");
const QLatin1String kEmpty("<Empty>");
constexpr ZvColorRef kPaleYellow = 0xE0FFFF;
}  // namespace

const char* const CDialogJamRecovery::kBannerText = "Jam Recovery In Progress";

CDialogJamRecovery::CDialogJamRecovery(QWidget* parent)
    : QDialog(parent), m_list(new CSftTree(this, 1000)),
      m_bannerPlace(new QLabel(QString::fromLatin1(kBannerText), this)),
      m_begin(new QPushButton(QStringLiteral("Begin Jam Recovery"), this)),
      m_clearSelected(new QPushButton(QStringLiteral("Clear Selected Pieces"), this)),
      m_ok(new QPushButton(QStringLiteral("Clear All Pieces and Resume"), this)) {
  setWindowTitle(QStringLiteral("Jam Recovery:"));
  setModal(false);
  m_list->SetAccessibleName(QStringLiteral("Jammed Pieces"));
  m_bannerPlace->hide();
  m_ok->setDefault(true);
  m_begin->setAutoDefault(false);
  m_clearSelected->setAutoDefault(false);
  connect(m_begin, &QPushButton::clicked, this, &CDialogJamRecovery::OnBeginRecovery);
  connect(m_clearSelected, &QPushButton::clicked, this, &CDialogJamRecovery::OnClearSelected);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_begin);
  buttons->addWidget(m_clearSelected);
  buttons->addStretch(1);
  buttons->addWidget(m_ok);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_bannerPlace);
  layout->addWidget(m_list, 1);
  layout->addLayout(buttons);

  // The list's font: Verdana, 8 points on this screen.
  m_font = QFont(QStringLiteral("Verdana"));
  m_font.setPixelSize(std::max(1, (8 * logicalDpiY() + 36) / 72));
  m_font.setWeight(QFont::Normal);

  // The reusable row record: every colour the default, texts from the dialog's buffer.
  m_itemAttr = CSftItemAttr();
  m_record.itemAttr = &m_itemAttr;
  m_record.cellAttrs = m_cellAttrs.data();
  m_record.texts = m_texts.data();
  CSftCallbackInfo callbacks;
  callbacks.version = 400;
  callbacks.owner = this;
  callbacks.itemCallback = &CDialogJamRecovery::GetItem;
  m_list->SetVirtualCallbacks(callbacks);
  m_list->SetVirtualItemCount(0, 0, 0);
  m_list->SetOption457(1);
  m_list->SetOption466(0);
  m_list->SetOption454(0);
  m_list->SetOption456(1);
  m_list->SetOption464(1);
  m_list->SetOption462(1);
  m_list->SetOption441(1);
  m_list->SetOption438(1);
  m_list->SetOption460(5);
  m_list->SetOption447(0);
  m_list->SetOption459(0);
  m_list->SetOption497(2, -1);
  m_list->setFont(m_font);
  m_list->SetSecondHeaderFont(m_font);
  m_list->SetRowHeaderWidth(40);
  m_list->SetHeaderFont(m_font);
  m_list->SetOption510(0);
  connect(m_list, &CSftTree::Notify, this, &CDialogJamRecovery::OnListNotify);
  BuildColumns();

  CZentrova* engine = CZentrova::Get();
  if (engine && !engine->GetAllowJamRecovery()) {
    // Without jam recovery the operator can only clear every piece and resume.
    m_begin->setEnabled(false);
    m_begin->hide();
    m_clearSelected->setEnabled(false);
    m_clearSelected->hide();
  }
  if (engine && !engine->GetJamList().empty()) SetPieceCount(int(engine->GetJamList().size()));
  resize(560, 300);
}

CDialogJamRecovery::~CDialogJamRecovery() {
  CZentrova* engine = CZentrova::Get();
  if (!engine) return;
  // A window destroyed without OK or Cancel (the program closing) still ends the
  // recovery: the jammed pieces are logged and the E-stop outputs released.
  if (!m_ended) {
    m_ended = true;
    if (engine->GetJamRecoveryDialog() == this) engine->OnJamRecoveryDialogGone();
    engine->EndJamRecovery();
  }
  if (engine->GetJamRecoveryDialog() == this) engine->OnJamRecoveryDialogGone();
}

IJamRecoveryDialog* CDialogJamRecovery::Create(CZentrova& engine, QWidget* parent) {
  (void)engine;
  auto* dialog = new CDialogJamRecovery(parent);
  dialog->show();
  // Clear of the line's drawing and the E-stop banner that names the jam (where the run
  // screen shows them, also while another tab is in front).
  if (const auto* screen = parent ? parent->findChild<CZentrovaDialog*>() : nullptr) {
    const QRect reason = screen->StopReasonArea();
    const QRect window = FrameRectOf(parent);
    const QSize size = FrameRectOf(dialog).size();
    const QList<QPoint> corners = CornersOf(window, size);  // top left, top right, bottom left, bottom right
    const QList<QPoint> candidates =
        QList<QPoint>{corners[3], corners[2], QPoint(window.left(), reason.bottom() + 1)} + PlacesAround(window, size, 4);
    MoveFrameTo(dialog, FindFreePlace(size, AvailableRoomAt(window.center()), candidates, {reason}));
  }
  dialog->raise();
  dialog->activateWindow();
  return dialog;
}

void CDialogJamRecovery::BuildColumns() {
  CZentrova* engine = CZentrova::Get();
  std::vector<CSftColumnInfo> columns;
  auto add = [&columns](const QString& title) { CZentrovaDialog::AddGridColumn(columns, title, kMaxCells); };
  add(QStringLiteral("Slot"));
  m_cameraColumns = 0;
  for (int c = 0; engine && c < CZentrova::kMaxCameras; ++c) {
    if (!engine->IsCameraInUse(c)) continue;
    add(QString::asprintf("Camera %d", c + 1));
    ++m_cameraColumns;
  }
  m_dataColumns = engine && engine->IsDataFilePresent();
  if (m_dataColumns)
    for (int c = 0; c < 4; ++c) add(CDataFileSettings::Get().GetColumnTitle(c));
  m_list->SetColumns(int(columns.size()), columns.data());
  m_list->FitColumnWidths(-1, -1, 0);
}

CSftItemRecord* CDialogJamRecovery::GetItem(void* owner, int columnCount, int item, CSftItemRecord** record) {
  CSftItemRecord* r = static_cast<CDialogJamRecovery*>(owner)->SupplyItem(columnCount, item);
  if (record) *record = r;
  return r;
}

CSftItemRecord* CDialogJamRecovery::SupplyItem(int columnCount, int item) {
  const int n = std::clamp(columnCount, 0, int(kMaxCells));
  for (int c = 0; c < kMaxCells; ++c) {
    m_texts[size_t(c)].clear();
    m_cellAttrs[size_t(c)] = CSftCellAttr();
  }
  CZentrova* engine = CZentrova::Get();
  const std::list<CPiece*>* jamList = engine ? &engine->GetJamList() : nullptr;
  CPiece* piece = nullptr;
  if (jamList && item >= 0 && item < int(jamList->size())) piece = *std::next(jamList->begin(), item);
  ZvColorRef color = kPaleYellow;
  if (piece) {
    // The slot as the operator counts it (the engine's first slot, index 0, is slot 1).
    m_texts[0] = piece->m_slotIndex >= 0 ? QString::number(piece->m_slotIndex + 1) : QStringLiteral("??");
    int k = 1;
    // The tools' results in tool order, one per camera column.
    const CToolStatus& status = *piece->m_toolStatus;
    const int tools = std::min(CToolErrorRegistry::Get().GetToolCount(), m_cameraColumns);
    // Reads and records are 8-bit text: both show as the loaded data file's characters.
    const CRecordText recordText = CRecordText::Loaded();
    for (int t = 0; t < tools && k < n; ++t, ++k) {
      if (status.IsToolRead(t)) {
        const QString* read = status.GetToolRead(t);
        m_texts[size_t(k)] = read ? recordText.ToChars(QStringView(*read)) : QString();
      } else {
        m_texts[size_t(k)] = status.HasToolResult(t) ? QString(kMisread) : QString(kQuestion);
      }
    }
    k = 1 + m_cameraColumns;
    if (m_dataColumns) {
      for (int c = 0; c < 4 && k < n; ++c, ++k)
        m_texts[size_t(k)] = recordText.ToChars(engine->GetPieceColumnText(c, piece));
    }
    color = engine->GetPieceColor(piece);
  } else {
    // No piece at this row: the slot stays blank, the piece's first column says so.
    for (int c = 1; c < n; ++c) m_texts[size_t(c)] = c == 1 ? QString(kEmpty) : QString(kDash);
  }
  for (int c = 0; c < n; ++c) m_cellAttrs[size_t(c)].colors[0] = color;
  return &m_record;
}

void CDialogJamRecovery::SetPieceCount(int count) {
  if (m_ended) return;
  if (count <= 0) {
    // The last jammed piece is gone (taken back onto the line or removed): the
    // recovery ends as with OK.
    accept();
    return;
  }
  m_pieceCount = count;
  m_list->SetVirtualItemCount(count, 0, 0);
  m_list->Invalidate();
  m_list->FitColumnWidths(-1, -1, 0);
  m_list->RecalcWidths(50, 1);
  m_list->SelectRange(0, 0, count - 1);
}

void CDialogJamRecovery::OnBeginRecovery() {
  if (m_ended || m_banner) return;
  m_begin->setEnabled(false);
  m_banner = new CTextWindow(QStringLiteral("Verdana"), 14, this);
  m_banner->setWindowTitle(QStringLiteral("TextWindow"));
  m_banner->setAccessibleName(QString::fromLatin1(kBannerText));
  m_banner->m_text = QString::fromLatin1(kBannerText);
  m_banner->m_onTextColor = 0xFF0000;  // blue
  m_banner->m_onBackColor = 0x00FFFF;  // yellow
  m_banner->m_offTextColor = 0x00FFFF;
  m_banner->m_offBackColor = 0x00FFFF;
  // The banner takes the hidden static's place above the list.
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  layout->insertWidget(layout->indexOf(m_bannerPlace) + 1, m_banner);
  layout->insertSpacing(layout->indexOf(m_banner) + 1, 10);
  m_banner->show();
  m_banner->SetBlink(500);
  m_banner->update();
  if (CZentrova* engine = CZentrova::Get()) engine->ResumeAfterJam();
}

void CDialogJamRecovery::OnClearSelected() {
  if (m_ended) return;
  const int selected = m_list->GetSelectedCount();
  if (selected <= 0) return;
  if (selected >= m_pieceCount) {
    accept();
    return;
  }
  std::vector<int> items(size_t(selected), 0);
  const int got = m_list->GetSelectedItems(selected, items.data());
  items.resize(size_t(std::max(0, got)));
  CZentrova* engine = CZentrova::Get();
  if (items.empty() || !engine) return;
  // The pieces are named by their ids: the line goes on while the question is open and
  // may take pieces off the list, moving the others to new places.
  std::vector<std::uint64_t> ids;
  for (int item : items)
    if (item >= 0 && item < int(engine->GetJamList().size())) ids.push_back((*std::next(engine->GetJamList().begin(), item))->m_id);
  const int answer = ZvMessageBox(QString::asprintf("Remove the %d selected piece(s)?", int(items.size())),
                                  QStringLiteral("Remove Pieces:"), ZV_MB_YESNO | ZV_MB_ICONQUESTION);
  engine = CZentrova::Get();
  if (answer != ZV_IDYES || m_ended || !engine) return;
  std::vector<int> positions;
  int position = 0;
  for (const CPiece* piece : engine->GetJamList()) {
    if (std::find(ids.begin(), ids.end(), piece->m_id) != ids.end()) positions.push_back(position);
    ++position;
  }
  if (positions.empty()) return;
  // The engine tells the dialog the new size (which may end it).
  engine->DeleteJamListPieces(int(positions.size()), positions.data());
  if (!m_ended) m_list->SelectRange(0, 0, std::max(0, m_pieceCount - 1));
}

void CDialogJamRecovery::OnListNotify(int code) {
  if (code == kSftRowHeaderClick) m_list->SelectItem(m_list->GetCaretItem(), 1);
}

void CDialogJamRecovery::done(int result) {
  if (!m_ended) {
    m_ended = true;
    // The engine forgets the dialog first: the end of the recovery tells no dialog.
    CZentrova* engine = CZentrova::Get();
    if (engine && engine->GetJamRecoveryDialog() == this) engine->OnJamRecoveryDialogGone();
    if (engine) engine->EndJamRecovery();
  }
  QDialog::done(result);
  deleteLater();
}
