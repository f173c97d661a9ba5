#include "OcrFontGroup.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>
#include <optional>

#include <unistd.h>

#include "core/FileDialog.h"
#include "core/InputFile.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "inspection/OcrEnginePool.h"
#include "inspection/Tool.h"
#include "ui/framework/CameraDrawing.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/WindowHelpers.h"
#include "ToolPageHost.h"
#include "vision/OcrFont.h"
#include "vision/ProOcr.h"

namespace {

// The save dialogs prompt before overwriting and hide the read-only box.
constexpr unsigned kSaveFlags = 0x2 | 0x4;
constexpr int kGridId = 100;
constexpr int kThumbnailSide = 32;
const QColor kFrameColour(0, 0, 192);

// The pool's lock while the group works with a pooled engine (the inspection workers
// configure and read with the pool's other engines under it).
std::optional<std::unique_lock<std::mutex>> EngineLock(const COcrFontGroupKind& kind) {
  if (!kind.poolEngine) return std::nullopt;
  return std::unique_lock<std::mutex>(COcrEnginePool::Mutex());
}

}  // namespace

// --- Kinds -----------------------------------------------------------------------------------

const COcrFontGroupKind& COcrFontGroupKind::Ocr() {
  static const COcrFontGroupKind kind = [] {
    COcrFontGroupKind k;
    k.groupTitle = QStringLiteral("OCR Font");
    k.note = QStringLiteral("*Changing any OCR font parameter effects all OCR tools immediatly.");
    k.newTitleId = 40025;
    k.openTitleId = 40032;
    k.saveAsTitleId = 40033;
    k.filterId = 40024;
    k.extensionId = 40027;
    k.deleteQuestionId = 40030;
    k.messagesId = 40031;
    k.poolEngine = true;
    k.toolKind = TOOL_OCR;
    return k;
  }();
  return kind;
}

const COcrFontGroupKind& COcrFontGroupKind::OcrAddress() {
  static const COcrFontGroupKind kind = [] {
    COcrFontGroupKind k = Ocr();
    k.filterId = 40088;
    k.extensionId = 40089;
    k.wholeLabel = true;
    k.poolEngine = false;
    k.toolKind = TOOL_OCRADDRESS;
    return k;
  }();
  return kind;
}

const COcrFontGroupKind& COcrFontGroupKind::Logo() {
  static const COcrFontGroupKind kind = [] {
    COcrFontGroupKind k;
    k.groupTitle = QStringLiteral("Logo Font");
    k.note = QStringLiteral("*Changing any Logo font parameter effects all Logo tools immediatly.");
    k.newTitleId = 40122;
    k.openTitleId = 40126;
    k.saveAsTitleId = 40127;
    k.filterId = 40119;
    k.extensionId = 40118;
    k.deleteQuestionId = 40124;
    k.messagesId = 40125;
    k.wholeLabel = true;
    k.thumbnail = true;
    k.poolEngine = false;
    k.toolKind = TOOL_LOGO;
    return k;
  }();
  return kind;
}

// --- Preview ---------------------------------------------------------------------------------

COcrFontPreview::COcrFontPreview(bool scaleToFit, QWidget* parent) : QWidget(parent), m_scaleToFit(scaleToFit) {
  SetControlId(this, 1095);
  setMinimumSize(96, 96);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void COcrFontPreview::SetPicture(const QImage& picture) {
  m_picture = picture;
  update();
}

QRect COcrFontPreview::PictureRect(const QSize& preview, const QSize& picture, bool scaleToFit) {
  if (picture.isEmpty() || preview.isEmpty()) return QRect();
  if (!scaleToFit) {
    // Centred at full size.
    return QRect(QPoint((preview.width() - picture.width()) / 2, (preview.height() - picture.height()) / 2), picture);
  }
  // Scaled to fit with a 2-pixel margin, aspect kept, centred.
  const QSize room(std::max(1, preview.width() - 4), std::max(1, preview.height() - 4));
  const QSize scaled = picture.scaled(room, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  return QRect(QPoint((preview.width() - scaled.width()) / 2, (preview.height() - scaled.height()) / 2), scaled);
}

void COcrFontPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const QRect target = PictureRect(size(), m_picture.size(), m_scaleToFit);
  if (target.isEmpty()) return;
  painter.drawImage(target, m_picture);
  painter.setPen(QPen(kFrameColour, 1));
  painter.setBrush(Qt::NoBrush);
  // One pixel wide, 2 pixels outside the picture.
  painter.drawRect(target.adjusted(-3, -3, 2, 2));
}

// --- Group -----------------------------------------------------------------------------------

COcrFontGroup::COcrFontGroup(const COcrFontGroupKind& kind, IToolPageHost* view, QWidget* parent)
    : QGroupBox(kind.groupTitle, parent), m_kind(kind), m_view(view) {
  auto* fileLabel = new QLabel(QStringLiteral("File:"), this);
  m_fileEdit = new QLineEdit(this);
  m_fileEdit->setReadOnly(true);
  m_fileEdit->setAccessibleName(QStringLiteral("File:"));
  fileLabel->setBuddy(m_fileEdit);
  SetControlId(m_fileEdit, 1096);

  m_grid = new CSftTree(this, kGridId);
  m_grid->SetAccessibleName(kind.groupTitle);
  CSftColumnInfo columns[4];
  const QString titles[4] = {QStringLiteral("Char"), QStringLiteral("Glyph"), QStringLiteral("Width"),
                             QStringLiteral("Height")};
  for (int i = 0; i < 4; ++i) {
    columns[i].title = titles[i];
    columns[i].autoWidth = 1;
    columns[i].fitMargin = 8;
    columns[i].width = i == 1 ? 48 : 44;
  }
  columns[1].centred = 1;
  m_grid->SetColumns(4, columns);
  m_grid->SetRowHeaderTitle(QStringLiteral("#"));
  m_grid->SetOption457(1);
  m_grid->SetOption460(6);
  m_grid->SetOption456(1);
  m_grid->SetOption402(-1);
  m_grid->SetOption413(1);
  m_grid->setMinimumSize(200, 140);
  connect(m_grid, &CSftTree::Notify, this, [this](int code) {
    if (code == kSftSelChange) ShowSelection();
  });

  m_preview = new COcrFontPreview(kind.thumbnail, this);

  const auto button = [this](const QString& caption, int id) {
    auto* b = new QPushButton(caption, this);
    b->setAccessibleName(caption);
    SetControlId(b, id);
    return b;
  };
  m_new = button(QStringLiteral("New..."), 1018);
  m_open = button(QStringLiteral("Open..."), 1019);
  m_saveAs = button(QStringLiteral("Save As..."), 1020);
  m_delete = button(QStringLiteral("Delete selection..."), 1094);
  connect(m_new, &QPushButton::clicked, this, &COcrFontGroup::OnNew);
  connect(m_open, &QPushButton::clicked, this, &COcrFontGroup::OnOpen);
  connect(m_saveAs, &QPushButton::clicked, this, &COcrFontGroup::OnSaveAs);
  connect(m_delete, &QPushButton::clicked, this, &COcrFontGroup::OnDeleteSelection);

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(fileLabel);
  fileRow->addWidget(m_fileEdit, 1);
  auto* middle = new QHBoxLayout;
  middle->addWidget(m_grid, 3);
  middle->addWidget(m_preview, 2);
  m_buttonRow = new QHBoxLayout;
  for (QPushButton* b : {m_new, m_open, m_saveAs, m_delete}) m_buttonRow->addWidget(b);
  m_buttonRow->addStretch(1);
  auto* note = new QLabel(kind.note, this);
  note->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fileRow);
  layout->addLayout(middle, 1);
  layout->addLayout(m_buttonRow);
  layout->addWidget(note);
}

COcrFontGroup::~COcrFontGroup() {
  // The grid shows pictures the entries own: it goes first.
  delete m_grid;
  m_grid = nullptr;
}

QString COcrFontGroup::Message(int part) const {
  QString text;
  LoadResStringPart(text, m_kind.messagesId, part);
  return text;
}

QString COcrFontGroup::LoadFailureText(const QString& path) const {
  QString text = Message(1);
  QString why;
  const int fd = ZvInputFile::Open(path, CProOcrFont::kMaxFileSize, &why);
  if (fd >= 0) ::close(fd);
  else text += QStringLiteral("\n\nFile: \"%1\"\n\n").arg(path) + ZvInputFile::RefusalSentence(why);
  return text;
}

void COcrFontGroup::SetFontFile(const QString& path) {
  m_fontFile = path;
  m_fileEdit->setText(path);
  m_fileEdit->setCursorPosition(int(path.size()));
}

bool COcrFontGroup::LoadIntoEngine() {
  if (!m_engine) return false;
  auto lock = EngineLock(m_kind);
  m_engine->ClearFont();
  if (m_fontFile.isEmpty()) return false;
  return m_engine->LoadFont(m_fontFile.toStdString(), true);
}

bool COcrFontGroup::SaveFromEngine(const QString& path) {
  if (!m_engine || path.isEmpty()) return false;
  auto lock = EngineLock(m_kind);
  return m_engine->SaveFont(path.toStdString());
}

void COcrFontGroup::Open() {
  const bool loaded = LoadIntoEngine();
  // A file that is named and there but cannot be used is said so: an empty grid alone
  // would look like a font that was never trained.
  if (m_engine && !loaded && !m_fontFile.isEmpty() && QFileInfo::exists(m_fontFile))
    ZvMessageBox(LoadFailureText(m_fontFile), QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
  FillGrid(0);
  SetFontFile(m_fontFile);
}

void COcrFontGroup::SortEntries(std::vector<COcrFontEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const COcrFontEntry& a, const COcrFontEntry& b) {
    const int c = QString::compare(a.label, b.label, Qt::CaseSensitive);
    return c != 0 ? c < 0 : a.index < b.index;
  });
}

QImage COcrFontGroup::SmallPicture(const QImage& picture, bool thumbnail) {
  if (picture.isNull()) return QImage();
  QImage small;
  if (thumbnail) {
    small = QImage(kThumbnailSide, kThumbnailSide, QImage::Format_RGB32);
    small.fill(Qt::white);
    const QRect fit = COcrFontPreview::PictureRect(small.size(), picture.size(), true).adjusted(-2, -2, 2, 2) &
                      small.rect();
    QPainter painter(&small);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(fit, picture);
  } else {
    const QSize half(std::max(1, picture.width() / 2), std::max(1, picture.height() / 2));
    small = picture.scaled(half, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
  }
  small.setPixel(0, 0, qRgb(255, 255, 255));
  return small;
}

void COcrFontGroup::FillGrid(int selection) {
  m_grid->DeleteAllItems();
  m_entries.clear();
  if (m_engine) {
    LoadIntoEngine();
    auto lock = EngineLock(m_kind);
    const int count = m_engine->GetFontNumEntries();
    m_entries.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
      COcrFontEntry entry;
      entry.index = i;
      const QString label = QString::fromStdString(m_engine->GetFontLabel(i));
      entry.label = m_kind.wholeLabel ? label : (label.isEmpty() ? QStringLiteral(" ") : label.left(1));
      entry.picture = CameraDrawing::CopyProImage(m_engine->GetFontImage(i));
      entry.small = QPixmap::fromImage(SmallPicture(entry.picture, m_kind.thumbnail));
      entry.width = m_engine->GetFontWidth(i);
      entry.height = m_engine->GetFontHeight(i);
      m_entries.push_back(std::move(entry));
    }
  }
  SortEntries(m_entries);
  for (const COcrFontEntry& entry : m_entries) {
    const int row = m_grid->AddItem(entry.label);
    CSftCellInfo cell;
    cell.item = row;
    cell.column = 1;
    cell.picture = &entry.small;
    cell.hasPicture = true;
    m_grid->SetCellInfo(cell);
    m_grid->SetCellText(row, 2, QString::number(entry.width));
    m_grid->SetCellText(row, 3, QString::number(entry.height));
  }
  m_grid->RecalcWidths(-1, 1);
  const int rows = m_grid->GetItemCount();
  if (selection >= rows) selection = rows - 1;
  if (selection >= 0) {
    m_grid->SetSelection(selection);
    m_grid->SetCaret(selection, 0);
    m_grid->EnsureItemVisible(selection);
  }
  ShowSelection();
}

int COcrFontGroup::GetSelectedRow() const {
  const int row = m_grid->GetSelection();
  return row >= 0 && row < int(m_entries.size()) ? row : -1;
}

int COcrFontGroup::GetSelectedEntry() const {
  const int row = GetSelectedRow();
  return row >= 0 ? m_entries[size_t(row)].index : -1;
}

void COcrFontGroup::ShowSelection() {
  const int row = GetSelectedRow();
  m_preview->SetPicture(row >= 0 ? m_entries[size_t(row)].picture : QImage());
}

void COcrFontGroup::RefreshFontUsers() {
  if (!m_view) return;
  switch (m_kind.toolKind) {
    case TOOL_OCR: m_view->RefreshOcrFontUsers(m_fontFile); break;
    case TOOL_OCRADDRESS: m_view->RefreshOcrAddressFontUsers(m_fontFile); break;
    case TOOL_LOGO: m_view->RefreshLogoFontUsers(m_fontFile); break;
    default: break;
  }
}

void COcrFontGroup::OnNew() {
  QString path;
  if (ShowFileDialogResFilter(false, m_kind.newTitleId, m_fontFile, kSaveFlags, m_kind.filterId, m_kind.extensionId,
                              path, this) != 0)
    return;
  const QString previous = m_fontFile;
  SetFontFile(path);
  bool saved = false;
  if (m_engine) {
    {
      auto lock = EngineLock(m_kind);
      m_engine->ClearFont();
    }
    saved = SaveFromEngine(path);
    if (!saved) {
      // The tools keep reading with the font they had: the page goes back to it.
      SetFontFile(previous);
      LoadIntoEngine();
    }
  }
  FillGrid(GetSelectedRow());
  if (!m_engine || saved) RefreshFontUsers();
  if (m_engine && !saved) ZvMessageBox(Message(1), QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
  emit fontChanged();
}

void COcrFontGroup::OnOpen() {
  QString path;
  if (ShowFileDialogResFilter(true, m_kind.openTitleId, m_fontFile, 0, m_kind.filterId, m_kind.extensionId, path,
                              this) != 0)
    return;
  const QString previous = m_fontFile;
  SetFontFile(path);
  const bool loaded = LoadIntoEngine();
  if (m_engine && !loaded) {
    // A file that does not load is not taken: the page keeps the font it had.
    SetFontFile(previous);
    LoadIntoEngine();
  }
  FillGrid(0);
  if (m_engine && !loaded) ZvMessageBox(LoadFailureText(path), QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
  emit fontChanged();
}

void COcrFontGroup::OnSaveAs() {
  QString path;
  if (ShowFileDialogResFilter(false, m_kind.saveAsTitleId, m_fontFile, kSaveFlags, m_kind.filterId,
                              m_kind.extensionId, path, this) != 0)
    return;
  const QString previous = m_fontFile;
  SetFontFile(path);
  const bool saved = SaveFromEngine(path);
  if (m_engine && !saved) SetFontFile(previous);  // the font was not written there
  else RefreshFontUsers();
  if (m_engine && !saved) ZvMessageBox(Message(2), QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
  emit fontChanged();
}

void COcrFontGroup::OnDeleteSelection() {
  const int row = GetSelectedRow();
  if (row < 0) {
    ZvMessageBox(Message(0), QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION);
    return;
  }
  QString question;
  LoadResStringPart(question, m_kind.deleteQuestionId, 0);
  if (ZvMessageBox(question, QString(), ZV_MB_YESNO | ZV_MB_ICONWARNING) != ZV_IDYES) return;
  if (!m_engine) return;
  bool saved = false;
  {
    auto lock = EngineLock(m_kind);
    if (m_engine->RemoveFontEntry(m_entries[size_t(row)].index)) saved = m_engine->SaveFont(m_fontFile.toStdString());
  }
  FillGrid(row);
  RefreshFontUsers();
  // The entry is gone from the engine but the file could not be written: the grid shows
  // the file as it still is, and the operator is told.
  if (!saved) ZvMessageBox(Message(1), QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
  emit fontChanged();
}

void COcrFontGroup::OnFontTrained() {
  FillGrid(GetSelectedRow());
  RefreshFontUsers();
}
