#include "RheToolPageOcr.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <mutex>

#include "OcrFontGroup.h"
#include "RheDlgOcrThreshold.h"
#include "RheDlgOcrTrainDecode.h"
#include "RheDlgToolSheet.h"
#include "ThresholdDialog.h"
#include "cameras/Camera.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "inspection/OcrEnginePool.h"
#include "inspection/ToolKinds.h"
#include "ui/framework/PropertySpinEdit.h"
#include "ui/framework/WindowHelpers.h"
#include "ToolPageHost.h"
#include "vision/ProOcr.h"

namespace {

constexpr int IDS_OCR_THRESHOLD = 40012;  // part 1: no image
constexpr int IDS_OCR_MESSAGES = 40031;   // part 3: the minimum score's tooltip
constexpr int IDS_FIXED_LENGTH = 40080;

QLineEdit* EditOf(QWidget* box) { return box ? box->findChild<QLineEdit*>() : nullptr; }

QCheckBox* MakeBox(const QString& caption, int id, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setAccessibleName(caption);
  SetControlId(box, id);
  return box;
}

QPushButton* MakeButton(const QString& caption, int id, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setAccessibleName(caption);
  SetControlId(b, id);
  return b;
}

CPropertySpinEdit* MakeSpin(const QString& name, int id, int low, int high, QWidget* parent) {
  auto* box = new CPropertySpinEdit(parent);
  box->SetRange(low, high);
  box->setAccessibleName(name);
  SetControlId(box, id);
  box->setMinimumWidth(QFontMetrics(box->font()).horizontalAdvance(QStringLiteral("00000")) + 30);
  return box;
}

// The edit's text read as a signed integer (0 when it holds none).
int ReadSigned(const QString& text) {
  int value = 0;
  return CThresholdDialog::ReadBoxInt(text, value) ? value : 0;
}

}  // namespace

// --- OCR page ----------------------------------------------------------------------------------

RheToolPageOcr::RheToolPageOcr(IToolPageHost* view, CTool& tool, QWidget* parent)
    : CToolPage(kTemplateId, QStringLiteral("OCR"), tool, parent), m_view(view) {
  auto* scoreLabel = new QLabel(QStringLiteral("Minimum &score:"), this);
  m_scoreBox = MakeSpin(QStringLiteral("Minimum score:"), kMinScoreId, kScoreMin, kScoreMax, this);
  scoreLabel->setBuddy(m_scoreBox);
  m_scoreBox->SetStepHandler([this](int direction) { OnScoreStep(direction); });

  auto* threshold = new QGroupBox(QStringLiteral("Threshold"), this);
  m_thresholdText = new QLabel(QStringLiteral("Threshold: %d"), threshold);
  SetControlId(m_thresholdText, 1082);
  m_thresholdFormat = m_thresholdText->text();
  m_thresholdButton = MakeButton(QStringLiteral("Threshold..."), 1046, threshold);
  m_lightBox = MakeBox(QStringLiteral("Light on dark"), 1039, threshold);
  auto* thresholdLayout = new QVBoxLayout(threshold);
  thresholdLayout->addWidget(m_thresholdButton);
  thresholdLayout->addWidget(m_thresholdText);
  thresholdLayout->addWidget(m_lightBox);

  m_logBox = MakeBox(QStringLiteral("Log reads"), 1029, this);
  m_threshImageBox = MakeBox(QStringLiteral("Show threshold image"), 1084, this);
  m_charImagesBox = MakeBox(QStringLiteral("Show character images"), 1088, this);
  m_outlineBox = MakeBox(QStringLiteral("Outline read"), 1066, this);
  m_blobBox = MakeBox(QStringLiteral("Outline blobs"), 1081, this);

  m_fonts = new COcrFontGroup(COcrFontGroupKind::Ocr(), view, this);
  m_trainButton = MakeButton(QStringLiteral("Train / Decode..."), 1098, m_fonts);
  m_fonts->ButtonRow()->insertWidget(m_fonts->ButtonRow()->count() - 1, m_trainButton);

  auto* grid = new QGridLayout;
  AddCommonFields(grid, 0);
  grid->addWidget(scoreLabel, 2, 0);
  grid->addWidget(m_scoreBox, 2, 1, Qt::AlignLeft);
  grid->setColumnStretch(1, 1);
  auto* boxes = new QVBoxLayout;
  for (QCheckBox* box : {m_logBox, m_threshImageBox, m_charImagesBox, m_outlineBox, m_blobBox}) boxes->addWidget(box);
  boxes->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addLayout(grid, 1);
  top->addWidget(threshold);
  top->addLayout(boxes);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(m_fonts, 1);

  connect(m_thresholdButton, &QPushButton::clicked, this, &RheToolPageOcr::OnThreshold);
  connect(m_trainButton, &QPushButton::clicked, this, &RheToolPageOcr::OnTrainDecode);
  connect(m_fonts, &COcrFontGroup::fontChanged, this, &RheToolPageOcr::RefreshTrainDecode);
  // The switches the training dialog draws with take effect there at once (toggled, not
  // clicked: assistive technology toggles a box without a click).
  const auto store = [this](QCheckBox* box, int& value) {
    connect(box, &QCheckBox::toggled, this, [this, &value](bool checked) {
      value = checked ? 1 : 0;
      RefreshTrainDecode();
    });
  };
  store(m_outlineBox, m_outlineRead);
  store(m_blobBox, m_showBlobOutlines);
  store(m_charImagesBox, m_showCharImages);
}

RheToolPageOcr::~RheToolPageOcr() {
  // The training dialog reads with the page's engine: it goes first.
  if (m_trainDialog) delete m_trainDialog.data();
  if (m_engine) {
    std::lock_guard<std::mutex> lock(COcrEnginePool::Mutex());
    m_fonts->SetEngine(nullptr);
    COcrEnginePool::Release(m_engine);
    m_engine = nullptr;
  }
}

void RheToolPageOcr::LoadFromTool(const COcrTool& tool) {
  m_minScore = tool.minScore;
  m_threshold = tool.threshold;
  m_lightOnDark = tool.lightOnDark ? 1 : 0;
  m_logReads = tool.logReads ? 1 : 0;
  m_showThreshImage = tool.showThreshImage ? 1 : 0;
  m_showCharImages = tool.showCharImages ? 1 : 0;
  m_outlineRead = tool.outlineRead ? 1 : 0;
  m_showBlobOutlines = tool.showBlobOutlines ? 1 : 0;
  m_fonts->SetFontFile(tool.fontFile);
}

RheDlgOcrTrainDecode* RheToolPageOcr::GetTrainDialog() const { return m_trainDialog; }

void RheToolPageOcr::ClearTrainDialog() { m_trainDialog = nullptr; }

QString RheToolPageOcr::GetFontFile() const { return m_fonts->GetFontFile(); }

RheToolPageOcrMore* RheToolPageOcr::GetMorePage() const {
  RheDlgToolSheet* sheet = Sheet();
  return sheet ? qobject_cast<RheToolPageOcrMore*>(sheet->GetExtraPage()) : nullptr;
}

int RheToolPageOcr::GetFixedLength() const {
  RheDlgToolSheet* sheet = Sheet();
  return sheet ? sheet->GetFixedLength() : 0;
}

QString RheToolPageOcr::ThresholdText() const {
  QString text;
  FormatString(text, m_thresholdFormat, m_threshold);
  return text;
}

bool RheToolPageOcr::OnInitDialog() {
  CToolPage::OnInitDialog();
  {
    std::lock_guard<std::mutex> lock(COcrEnginePool::Mutex());
    m_engine = COcrEnginePool::Acquire();
  }
  m_fonts->SetEngine(m_engine);
  QString tip;
  LoadResStringPart(tip, IDS_OCR_MESSAGES, 3);
  m_scoreBox->setToolTip(tip);
  m_fonts->Open();
  m_thresholdText->setText(ThresholdText());
  if (RheDlgToolSheet* sheet = Sheet()) {
    if (sheet->GetFixedLength() == 0) {
      QString caption;
      LoadResString(caption, IDS_FIXED_LENGTH);
      sheet->SetFixedLengthCaption(caption);
    }
  }
  m_blobBox->setEnabled(GetFixedLength() != 0);
  return true;
}

bool RheToolPageOcr::DoDataExchange(bool save) {
  if (!CToolPage::DoDataExchange(save)) return false;
  DdxCheck(save, m_logBox, m_logReads);
  if (!DdxInt(save, EditOf(m_scoreBox), m_minScore)) return false;
  if (!DdvMinMaxInt(save, EditOf(m_scoreBox), m_minScore, kScoreMin, kScoreMax)) return false;
  DdxCheck(save, m_lightBox, m_lightOnDark);
  DdxCheck(save, m_outlineBox, m_outlineRead);
  DdxCheck(save, m_threshImageBox, m_showThreshImage);
  DdxCheck(save, m_blobBox, m_showBlobOutlines);
  DdxCheck(save, m_charImagesBox, m_showCharImages);
  return true;
}

void RheToolPageOcr::OnScoreStep(int direction) {
  m_scoreBox->SetValue(CThresholdDialog::StepValue(m_scoreBox->GetText(), direction, kScoreMin, kScoreMax));
  m_minScore = ReadSigned(m_scoreBox->GetText());
  RefreshTrainDecode();
}

bool RheToolPageOcr::OnApply() {
  SetModifiedLater(true);
  // Enter in the minimum score stores the score for the training dialog and keeps the
  // sheet open.
  QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == m_scoreBox || m_scoreBox->isAncestorOf(focus))) {
    if (UpdateData(true)) RefreshTrainDecode();
    return false;
  }
  PrepareApply(false);
  if (m_view) m_view->ApplyOcrPage(*this);
  return CToolPage::OnApply();
}

void RheToolPageOcr::OnThresholdChanged(bool apply) {
  m_thresholdText->setText(ThresholdText());
  RefreshTrainDecode();
  if (apply) {
    PrepareApply(false);
    if (m_view) m_view->ApplyOcrPage(*this);
  }
}

void RheToolPageOcr::RefreshTrainDecode() {
  if (m_trainDialog) m_trainDialog->Decode();
}

void RheToolPageOcr::OnFontTrained() { m_fonts->OnFontTrained(); }

void RheToolPageOcr::OnThreshold() {
  CCamera* camera = m_view ? m_view->GetSelectedCamera() : nullptr;
  CCameraImage* image = camera ? camera->GetCurrentImage() : nullptr;
  if (!image) {
    QString text;
    LoadResStringPart(text, IDS_OCR_THRESHOLD, 1);
    ZvMessageBox(text, QString(), ZV_MB_OK);
    return;
  }
  if (!UpdateData(true)) return;
  // The dialog's image window holds its own reference for as long as it shows the image.
  RheDlgOcrThreshold dialog(this, image, this);
  dialog.exec();
}

void RheToolPageOcr::OnTrainDecode() {
  if (!UpdateData(true)) return;
  if (m_trainDialog) {
    m_trainDialog->show();
    m_trainDialog->raise();
    m_trainDialog->activateWindow();
    return;
  }
  m_trainDialog = new RheDlgOcrTrainDecode(this);
  CCamera* camera = m_view ? m_view->GetSelectedCamera() : nullptr;
  m_trainDialog->SetImage(camera ? camera->GetCurrentImage() : nullptr);
  m_trainDialog->show();
}

// --- OCR (more) page ---------------------------------------------------------------------------

RheToolPageOcrMore::RheToolPageOcrMore(CTool&, QWidget* parent)
    : CTipPropertyPage(kTemplateId, QStringLiteral("OCR (more)"), parent) {
  auto* group = new QGroupBox(QStringLiteral("Character size filter"), this);
  m_calculate = new QRadioButton(QStringLiteral("Fixed length calculate"), group);
  m_calculate->setAccessibleName(m_calculate->text());
  SetControlId(m_calculate, 1344);
  m_minMax = new QRadioButton(QStringLiteral("Minimum / Maximum"), group);
  m_minMax->setAccessibleName(m_minMax->text());
  SetControlId(m_minMax, 1345);
  auto* radios = new QButtonGroup(this);
  radios->addButton(m_calculate, 0);
  radios->addButton(m_minMax, 1);

  const QString captions[4] = {QStringLiteral("Minimum width:"), QStringLiteral("Maximum width:"),
                               QStringLiteral("Minimum height:"), QStringLiteral("Maximum height:")};
  const int ids[4] = {1386, 1388, 1390, 1392};
  auto* sizes = new QGridLayout;
  for (int i = 0; i < 4; ++i) {
    m_labels[i] = new QLabel(captions[i], group);
    m_boxes[i] = MakeSpin(captions[i], ids[i], kSizeMin, kSizeMax, group);
    m_labels[i]->setBuddy(m_boxes[i]);
    sizes->addWidget(m_labels[i], i, 0);
    sizes->addWidget(m_boxes[i], i, 1, Qt::AlignLeft);
  }
  sizes->setColumnStretch(1, 1);
  m_setFromFont = MakeButton(QStringLiteral("Set from OCR font"), 1393, group);

  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(m_calculate);
  groupLayout->addWidget(m_minMax);
  groupLayout->addLayout(sizes);
  groupLayout->addWidget(m_setFromFont, 0, Qt::AlignLeft);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addStretch(1);

  // Toggled, not clicked: assistive technology toggles a radio button without a click.
  connect(radios, &QButtonGroup::idToggled, this, [this](int, bool) { EnableSizes(); });
  connect(m_setFromFont, &QPushButton::clicked, this, &RheToolPageOcrMore::OnSetFromFont);
}

void RheToolPageOcrMore::LoadFromTool(const COcrTool& tool) {
  m_method = tool.csfMethod != 0 ? 1 : 0;
  m_minWidth = tool.csfMin.width();
  m_minHeight = tool.csfMin.height();
  m_maxWidth = tool.csfMax.width();
  m_maxHeight = tool.csfMax.height();
}

void RheToolPageOcrMore::SizesFromGlyphs(const QSize& smallest, const QSize& largest, QSize& minimum,
                                         QSize& maximum) {
  minimum = QSize(std::max(1, smallest.width() - 3), std::max(1, smallest.height() - 3));
  maximum = QSize(largest.width() + 3, largest.height() + 3);
}

bool RheToolPageOcrMore::OnInitDialog() {
  CTipPropertyPage::OnInitDialog();
  EnableSizes();
  return true;
}

bool RheToolPageOcrMore::DoDataExchange(bool save) {
  DdxRadio(save, {m_calculate, m_minMax}, m_method);
  int* values[4] = {&m_minWidth, &m_maxWidth, &m_minHeight, &m_maxHeight};
  for (int i = 0; i < 4; ++i) {
    if (!DdxInt(save, EditOf(m_boxes[i]), *values[i])) return false;
    if (!DdvMinMaxInt(save, EditOf(m_boxes[i]), *values[i], kSizeMin, kSizeMax)) return false;
  }
  return true;
}

void RheToolPageOcrMore::EnableSizes() {
  const bool on = m_minMax->isChecked();
  for (int i = 0; i < 4; ++i) {
    m_labels[i]->setEnabled(on);
    m_boxes[i]->setEnabled(on);
  }
  m_setFromFont->setEnabled(on);
}

void RheToolPageOcrMore::OnSetFromFont() {
  if (!UpdateData(true)) return;
  RheDlgToolSheet* sheet = Sheet();
  auto* ocrPage = sheet ? qobject_cast<RheToolPageOcr*>(sheet->GetKindPage()) : nullptr;
  CProOcrBinary* engine = ocrPage ? ocrPage->GetEngine() : nullptr;
  QSize smallest, largest, average;
  bool found = false;
  if (engine) {
    std::lock_guard<std::mutex> lock(COcrEnginePool::Mutex());
    found = GetOcrFontGlyphSizes(*engine, smallest, largest, average);
  }
  if (!found) {
    ZvMessageBox(QStringLiteral("Unable to calculate min/max character size.\n\nPlease train the OCR tool first."),
                 QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  QSize minimum, maximum;
  SizesFromGlyphs(smallest, largest, minimum, maximum);
  m_minWidth = minimum.width();
  m_minHeight = minimum.height();
  m_maxWidth = maximum.width();
  m_maxHeight = maximum.height();
  UpdateData(false);
}

bool RheToolPageOcrMore::OnApply() {
  if (!UpdateData(true)) return false;
  SetModifiedLater(true);
  return CTipPropertyPage::OnApply();
}
