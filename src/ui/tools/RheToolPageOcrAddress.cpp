#include "RheToolPageOcrAddress.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "RheDlgOcrAddressThreshold.h"
#include "OcrFontGroup.h"
#include "RheDlgOcrAddressTrainDecode.h"
#include "cameras/Camera.h"
#include "core/DataFileLimits.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "inspection/ToolKinds.h"
#include "ui/controls/PropCtrl.h"
#include "ui/framework/WindowHelpers.h"
#include "ToolPageHost.h"
#include "vision/CameraImage.h"
#include "vision/ProOcr.h"

namespace {

// Pieces of the item texts: the name of item k is piece 2k, its comment piece 2k + 1.
enum ItemPiece : int {
  PIECE_NAME = 0,
  PIECE_TIMEOUT = 2,
  PIECE_LINE = 4,
  PIECE_FIELDS = 6,
  PIECE_CASE = 8,
  PIECE_SUBS = 10,
  PIECE_MIN_SCORE = 12,
  PIECE_PASS_RATE = 14,
  PIECE_THRESHOLD = 16,
  PIECE_GAP_VERT = 18,
  PIECE_GAP_HORZ = 20,
  PIECE_MIN_SCALE = 22,
  PIECE_MAX_SCALE = 24,
  PIECE_ASPECT = 26,
  PIECE_LOG = 28,
  PIECE_OUTLINE = 30,
  PIECE_THRESH_IMAGE = 32,
};

// Parts of the save check texts.
constexpr int PART_TIMEOUT = 0;
constexpr int PART_MIN_SCORE = 1;
constexpr int PART_DATA_FIELDS = 2;
constexpr int PART_PASS_RATE = 3;

QString CheckText(int part) {
  QString text;
  LoadResStringPart(text, RheToolPageOcrAddress::kInvalidValueString, part);
  return text;
}

}  // namespace

RheToolPageOcrAddress::RheToolPageOcrAddress(IToolPageHost* view, CTool& tool, QWidget* parent)
    : CToolPage(kTemplateId, QStringLiteral("OCR Address"), tool, parent), m_view(view) {
  // Name and time-out are grid items here: the base's own edits stay hidden.
  for (QWidget* w : {static_cast<QWidget*>(NameLabel()), static_cast<QWidget*>(NameEdit()),
                     static_cast<QWidget*>(TimeoutLabel()), static_cast<QWidget*>(TimeoutEdit())})
    w->hide();

  m_grid = new EPropCtrl(this);
  m_grid->setObjectName(QString::number(kGridPlaceholderId));
  m_grid->GetList()->setAccessibleName(QStringLiteral("Properties"));
  m_grid->setMinimumSize(300, 330);

  // The font file, its glyphs and the file commands; "Train / Test..." joins its buttons.
  m_fontGroup = new COcrFontGroup(COcrFontGroupKind::OcrAddress(), view, this);
  connect(m_fontGroup, &COcrFontGroup::fontChanged, this, [this] { m_fontFile = m_fontGroup->GetFontFile(); });

  m_trainTestButton = new QPushButton(QStringLiteral("Train / Test..."), this);
  m_trainTestButton->setAccessibleName(m_trainTestButton->text());
  SetControlId(m_trainTestButton, kTrainTestId);
  connect(m_trainTestButton, &QPushButton::clicked, this, &RheToolPageOcrAddress::OnTrainTest);

  m_fontGroup->ButtonRow()->addWidget(m_trainTestButton);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_grid, 1);
  layout->addWidget(m_fontGroup, 1);
}

RheToolPageOcrAddress::~RheToolPageOcrAddress() {
  // The dialog and the font group read the page's engine: they go first.
  if (m_trainDialog) delete m_trainDialog.data();
  m_fontGroup->SetEngine(nullptr);
  // The grid stops asking this page for its items before the page goes.
  delete m_grid;
  m_grid = nullptr;
}

void RheToolPageOcrAddress::LoadFromTool(const COcrAddressTool& tool) {
  m_lineNumber = tool.lineNumber;
  m_dataFields = tool.dataFields;
  m_caseSens = tool.ruleCaseSens;
  m_commonSubs = tool.ruleCommonSubs;
  m_minimumScore = tool.minimumScore;
  m_passRate = tool.rulePassRate;
  m_threshold = tool.threshold;
  m_maxGapVert = tool.maxInterCharGapVert;
  m_maxGapHorz = tool.maxInterCharGapHorz;
  m_minScale = tool.minScaleFactor;
  m_maxScale = tool.maxScaleFactor;
  m_aspectTolerance = tool.aspectRatioTolerance;
  m_logReads = tool.logReads;
  m_outlineRead = tool.outlineRead;
  m_showThreshImg = tool.showThreshImg;
  m_fontFile = tool.fontFile;
  m_searchRectActive = tool.searchRectActive;
  m_searchRect = tool.searchRect;
}

QString RheToolPageOcrAddress::FormatDataFields(const std::vector<int>& fields) {
  QStringList pieces;
  for (int f : fields) pieces << QString::number(f + 1);
  return pieces.join(QLatin1Char(','));
}

bool RheToolPageOcrAddress::ParseDataFields(const QString& text, int maximum, std::vector<int>& fields) {
  // At least one field; the fields change only when the whole text is good.
  std::vector<int> parsed;
  for (const QString& piece : text.split(QLatin1Char(','))) {
    int n = 0;
    // A whole decimal number only: no blanks, signs or other characters around it.
    bool digits = !piece.isEmpty();
    for (QChar c : piece) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digits || !ParseInt(piece, n) || n < 1 || n > maximum) return false;
    parsed.push_back(n - 1);
  }
  fields = std::move(parsed);
  return true;
}

QString RheToolPageOcrAddress::ItemText(int piece) {
  QString text;
  LoadResListEntry(text, kItemTextsString, piece);
  QString filled;
  switch (piece) {
    case PIECE_TIMEOUT + 1: FormatString(filled, text, kTimeoutMin, kTimeoutMax); return filled;
    case PIECE_MIN_SCORE + 1: FormatString(filled, text, kMinScoreMin, kMinScoreMax); return filled;
    case PIECE_PASS_RATE + 1: FormatString(filled, text, kPassRateMin, kPassRateMax); return filled;
    default: return text;
  }
}

bool RheToolPageOcrAddress::OnInitDialog() {
  CToolPage::OnInitDialog();
  m_engine = std::make_unique<CProOcrBinary2>();
  m_fontGroup->SetEngine(m_engine.get());
  m_fontGroup->SetFontFile(m_fontFile);
  m_fontGroup->Open();
  m_grid->ShowComment(true);
  m_grid->SetAutoSizeNameColumn(true);
  m_grid->SetPropertyOwner(this);
  return true;
}

void RheToolPageOcrAddress::FillProperties(EPropRoot& c) {
  m_items.clear();
  const auto add = [this](EBaseProperty* item, const void* value, int piece) {
    item->SetComment(ItemText(piece + 1));
    m_items[value] = item;
  };
  add(c.AddString(this, ItemText(PIECE_NAME), &m_name), &m_name, PIECE_NAME);
  add(c.AddIntField(this, ItemText(PIECE_TIMEOUT), &m_decodeTimeout), &m_decodeTimeout, PIECE_TIMEOUT);
  add(c.AddIntField(this, ItemText(PIECE_LINE), &m_lineNumber), &m_lineNumber, PIECE_LINE);
  add(c.AddString(this, ItemText(PIECE_FIELDS), &m_dataFieldsText), &m_dataFieldsText, PIECE_FIELDS);
  c.AddCaption(this, QString());
  add(c.AddCheck(this, ItemText(PIECE_CASE), &m_caseSens), &m_caseSens, PIECE_CASE);
  add(c.AddCheck(this, ItemText(PIECE_SUBS), &m_commonSubs), &m_commonSubs, PIECE_SUBS);
  c.AddCaption(this, QString());
  add(c.AddIntField(this, ItemText(PIECE_MIN_SCORE), &m_minimumScore), &m_minimumScore, PIECE_MIN_SCORE);
  add(c.AddIntField(this, ItemText(PIECE_PASS_RATE), &m_passRate), &m_passRate, PIECE_PASS_RATE);
  add(c.AddProperty(new EIntProperty(this, this, ItemText(PIECE_THRESHOLD), &m_threshold)), &m_threshold,
      PIECE_THRESHOLD);
  c.AddCaption(this, QString());
  add(c.AddIntField(this, ItemText(PIECE_GAP_VERT), &m_maxGapVert), &m_maxGapVert, PIECE_GAP_VERT);
  add(c.AddIntField(this, ItemText(PIECE_GAP_HORZ), &m_maxGapHorz), &m_maxGapHorz, PIECE_GAP_HORZ);
  add(c.AddDouble(this, ItemText(PIECE_MIN_SCALE), &m_minScale), &m_minScale, PIECE_MIN_SCALE);
  add(c.AddDouble(this, ItemText(PIECE_MAX_SCALE), &m_maxScale), &m_maxScale, PIECE_MAX_SCALE);
  add(c.AddDouble(this, ItemText(PIECE_ASPECT), &m_aspectTolerance), &m_aspectTolerance, PIECE_ASPECT);
  c.AddCaption(this, QString());
  add(c.AddCheck(this, ItemText(PIECE_LOG), &m_logReads), &m_logReads, PIECE_LOG);
  add(c.AddCheck(this, ItemText(PIECE_OUTLINE), &m_outlineRead), &m_outlineRead, PIECE_OUTLINE);
  add(c.AddCheck(this, ItemText(PIECE_THRESH_IMAGE), &m_showThreshImg), &m_showThreshImg, PIECE_THRESH_IMAGE);
}

EBaseProperty* RheToolPageOcrAddress::ItemOf(const void* value) const {
  const auto it = m_items.find(value);
  return it == m_items.end() ? nullptr : it->second;
}

bool RheToolPageOcrAddress::FailOnItem(const QString& text, const void* value) {
  ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
  if (EBaseProperty* item = ItemOf(value)) m_grid->SelectProperty(item);
  return false;
}

void RheToolPageOcrAddress::RefreshGrid() {
  if (!m_grid) return;
  EPropListCtrl* list = m_grid->GetList();
  EBaseProperty* selected = list->GetSelectedItem();
  list->SetSelectedItem(nullptr);
  list->SetSelectedItem(selected);
  list->viewport()->update();
}

bool RheToolPageOcrAddress::DoDataExchange(bool save) {
  if (!save) {
    m_dataFieldsText = FormatDataFields(m_dataFields);
    RefreshGrid();
    return true;
  }
  m_fontFile = m_fontGroup->GetFontFile();
  // What is being typed into the grid counts.
  if (m_grid) m_grid->GetList()->CommitEdit();
  if (!ValidateName()) {
    if (EBaseProperty* item = ItemOf(&m_name)) m_grid->SelectProperty(item);
    return false;
  }
  QString text;
  if (m_decodeTimeout < kTimeoutMin || m_decodeTimeout > kTimeoutMax) {
    FormatString(text, CheckText(PART_TIMEOUT), kTimeoutMin, kTimeoutMax);
    return FailOnItem(text, &m_decodeTimeout);
  }
  if (m_minimumScore < kMinScoreMin || m_minimumScore > kMinScoreMax) {
    FormatString(text, CheckText(PART_MIN_SCORE), kMinScoreMin, kMinScoreMax);
    return FailOnItem(text, &m_minimumScore);
  }
  if (m_passRate < kPassRateMin || m_passRate > kPassRateMax) {
    FormatString(text, CheckText(PART_PASS_RATE), kPassRateMin, kPassRateMax);
    return FailOnItem(text, &m_passRate);
  }
  const int maximum = DataFileLimits().MaximumNumFields;
  if (!ParseDataFields(m_dataFieldsText, maximum, m_dataFields)) {
    FormatString(text, CheckText(PART_DATA_FIELDS), maximum);
    return FailOnItem(text, &m_dataFieldsText);
  }
  return true;
}

bool RheToolPageOcrAddress::OnApply() {
  PrepareApply();
  if (m_view) m_view->ApplyOcrAddressPage(*this);
  return CToolPage::OnApply();
}

void RheToolPageOcrAddress::OnThresholdChanged(bool apply) {
  RefreshGrid();
  if (apply) OnApply();
}

void RheToolPageOcrAddress::OnFontTrained() { m_fontGroup->OnFontTrained(); }

bool RheToolPageOcrAddress::EditValue(int* valueAddress) {
  Q_UNUSED(valueAddress);
  CCamera* camera = m_view ? m_view->GetSelectedCamera() : nullptr;
  CCameraImage* image = camera ? camera->GetCurrentImage() : nullptr;
  if (!image) {
    QString text;
    LoadResStringPart(text, kNoImageString, 0);
    ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    return false;
  }
  // The dialog owns this reference from here on.
  image->AddRef();
  RheDlgOcrAddressThreshold dialog(camera->IsTurnedQuarter(), this, image, this);
  dialog.exec();
  return true;
}

void RheToolPageOcrAddress::OnTrainTest() {
  if (!UpdateData(true)) return;
  if (m_trainDialog) {
    m_trainDialog->show();
    m_trainDialog->raise();
    m_trainDialog->activateWindow();
    return;
  }
  auto* dialog = new RheDlgOcrAddressTrainDecode(this);
  m_trainDialog = dialog;
  dialog->show();
  CCamera* camera = m_view ? m_view->GetSelectedCamera() : nullptr;
  dialog->SetImageAndDecode(camera ? camera->GetCurrentImage() : nullptr);
}

void RheToolPageOcrAddress::OnTrainDialogDestroyed(RheDlgOcrAddressTrainDecode* dialog) {
  if (m_trainDialog == dialog) m_trainDialog = nullptr;
}

RheDlgOcrAddressTrainDecode* RheToolPageOcrAddress::GetTrainDialog() const { return m_trainDialog; }
