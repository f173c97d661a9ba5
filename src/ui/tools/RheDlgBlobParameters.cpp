#include "RheDlgBlobParameters.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "BasePropertyPage.h"
#include "ToolImageWnd.h"
#include "cameras/Camera.h"
#include "cameras/ImageConversion.h"
#include "core/AppCore.h"
#include "core/StringTable.h"
#include "inspection/Tool.h"
#include "ui/framework/CameraDrawing.h"
#include "ui/framework/PropertySpinEdit.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/WindowHelpers.h"
#include "ToolPageHost.h"
#include "vision/CameraImage.h"
#include "vision/ProBlob.h"

namespace {

// A box read as a signed integer; 0 when it holds none.
int ReadSigned(const CPropertySpinEdit* box) {
  int value = 0;
  return box && CThresholdDialog::ReadBoxInt(box->GetText(), value) ? value : 0;
}

QLineEdit* EditOf(QWidget* box) { return box ? box->findChild<QLineEdit*>() : nullptr; }

// A blob box of the grouper holds its last pixel as right and bottom; a frame around the
// blob goes one past it.
CRect FrameAround(const CRect& box, int grow) {
  return CRect(box.left - grow, box.top - grow, box.right + 1 + grow, box.bottom + 1 + grow);
}

}  // namespace

const std::array<RheDlgBlobParameters::LimitControl, RheDlgBlobParameters::kLimitCount>&
RheDlgBlobParameters::Limits() {
  static const std::array<LimitControl, kLimitCount> limits{{
      {1220, 1205, "Min blob width:", 1, 2048, 1, 2048},
      {1221, 1206, "Max blob width:", 1, 2048, 1, 2048},
      {1222, 1207, "Min blob height:", 1, 2048, 1, 2048},
      {1223, 1208, "Max blob height:", 1, 2048, 1, 2048},
      {1228, 1213, "Max blob spacing:", 1, 32000, 1, 2048},
      {1224, 1209, "Min blobs per line:", 1, 5000, 1, 1000},
      {1225, 1210, "Max blobs per line:", 1, 5000, 1, 1000},
      {1226, 1211, "Min num lines:", 1, 1000, 1, 100},
      {1227, 1212, "Max num lines:", 1, 1000, 1, 100},
  }};
  return limits;
}

QColor RheDlgBlobParameters::LineColour(const CBlobLineGrouper::Line& line) {
  if (line.valid) return kValidLineColour;
  switch (line.reason) {
    case 0: return kTooManyCharsColour;
    case 1: return kExtendedLineColour;
    case 2: return kExtraLineColour;
    default: return kOtherLineColour;
  }
}

RheDlgBlobParameters::RheDlgBlobParameters(RheToolPageBlob* page, CCameraImage* image, QWidget* parent)
    : CThresholdDialog(kTemplateId, tr("Blob Parameters"), tr("Fixed"), image, parent), m_page(page) {
  m_hasMeasureButton = true;
  if (m_page) m_limits = m_page->m_limits;
  ReadSearchRect();
}

RheDlgBlobParameters::~RheDlgBlobParameters() = default;

void RheDlgBlobParameters::ReadSearchRect() {
  m_searchRect = m_page ? ToolSearchRect(m_page->GetTool()) : COptionalRect();
}

std::array<int, RheDlgBlobParameters::kLimitCount> RheDlgBlobParameters::BoxLimits() const {
  std::array<int, kLimitCount> limits{};
  for (int i = 0; i < kLimitCount; ++i) limits[size_t(i)] = ReadSigned(m_limitBoxes[size_t(i)]);
  return limits;
}

void RheDlgBlobParameters::AddControls() {
  // The nine limits: widths and heights with the spacing below them, then blobs per line
  // and number of lines.
  auto* limits = new QGroupBox(tr("Limits"), this);
  auto* limitLayout = new QGridLayout(limits);
  static constexpr int kRow[kLimitCount] = {0, 1, 0, 1, 2, 0, 1, 0, 1};
  static constexpr int kColumn[kLimitCount] = {0, 0, 2, 2, 0, 4, 4, 6, 6};
  for (int i = 0; i < kLimitCount; ++i) {
    const LimitControl& c = Limits()[size_t(i)];
    const QString caption = QString::fromLatin1(c.caption);
    CPropertySpinEdit* box = MakeSpinBox(caption, c.boxId, c.spinLow, c.spinHigh);
    box->setParent(limits);
    box->SetStepHandler([this, i](int direction) { OnLimitSpin(i, direction); });
    auto* label = new QLabel(caption, limits);
    label->setBuddy(box);
    limitLayout->addWidget(label, kRow[i], kColumn[i]);
    limitLayout->addWidget(box, kRow[i], kColumn[i] + 1);
    m_limitBoxes[size_t(i)] = box;
  }
  limitLayout->setColumnStretch(8, 1);
  GetBottomLayout()->addWidget(limits);

  // The result text and the verdict grid.
  m_resultText = new QLabel(tr("Result: %s"), this);
  SetControlId(m_resultText, kResultTextId);
  m_resultFormat = m_resultText->text();
  m_grid = new CSftTree(this, kResultsGridId);
  m_grid->SetAccessibleName(tr("Results"));
  CSftColumnInfo column;
  // 100 pixels, or the longest verdict where this screen's font needs more.
  column.width = std::max(100, m_grid->fontMetrics().horizontalAdvance(tr("Line has too many characters")) + 16);
  column.title = tr("Char");
  m_grid->SetColumns(1, &column);
  m_grid->SetRowHeaderTitle(QStringLiteral("#"));
  m_grid->SetOption457(1);
  m_grid->SetOption460(6);
  m_grid->SetOption456(1);
  m_grid->SetOption402(-1);
  m_grid->SetOption413(1);
  m_grid->setMinimumHeight(96);
  m_grid->setMaximumHeight(120);
  auto* results = new QHBoxLayout;
  auto* resultColumn = new QVBoxLayout;
  resultColumn->addWidget(m_resultText);
  resultColumn->addStretch(1);
  results->addLayout(resultColumn);
  results->addWidget(m_grid, 1);
  GetBottomLayout()->addLayout(results);

  // The image keeps a useful part of the dialog.
  GetImageWnd().setMinimumSize(320, 200);
}

bool RheDlgBlobParameters::OnInitControls() {
  const bool result = CThresholdDialog::OnInitControls();
  // The dialog opens at its natural size (within the screen).
  OpenAtNaturalSize();
  return result;
}

void RheDlgBlobParameters::LoadFromPage() {
  const int kind = m_page ? m_page->m_thresholdType : kKindFixed;
  GetKindRadio(kind)->setChecked(true);
  GetValueBox()->SetValue(m_page ? m_page->m_threshold : 128);
  ExchangeExtra(false);
}

bool RheDlgBlobParameters::ExchangeExtra(bool save) {
  if (!save) {
    for (int i = 0; i < kLimitCount; ++i) m_limitBoxes[size_t(i)]->SetValue(m_limits[size_t(i)]);
    return true;
  }
  // The limits take any integer; only what is no number is refused.
  std::array<int, kLimitCount> limits{};
  for (int i = 0; i < kLimitCount; ++i)
    if (!CBasePropertyPage::DdxInt(true, EditOf(m_limitBoxes[size_t(i)]), limits[size_t(i)])) return false;
  m_limits = limits;
  return true;
}

void RheDlgBlobParameters::WriteToPage(int kind, int value, bool applyNow) {
  if (!m_page) return;
  m_page->m_thresholdType = kind;
  m_page->m_threshold = value;
  m_page->m_limits = m_limits;
  m_page->OnBlobParametersChanged(applyNow);
}

int RheDlgBlobParameters::EvaluationValue() const {
  // The fixed level is the box as it stands, not limited.
  return ReadSigned(GetValueBox());
}

void RheDlgBlobParameters::OnLimitSpin(int index, int direction) {
  if (index < 0 || index >= kLimitCount) return;
  const LimitControl& c = Limits()[size_t(index)];
  CPropertySpinEdit* box = m_limitBoxes[size_t(index)];
  box->SetValue(StepValue(box->GetText(), direction, c.clampLow, c.clampHigh));
  m_limits[size_t(index)] = ReadSigned(box);
  Evaluate();
}

void RheDlgBlobParameters::OnLineDrawn(const QPoint& start, const QPoint& end) {
  if (!IsMeasureMode()) {
    CThresholdDialog::OnLineDrawn(start, end);
    return;
  }
  // The length goes to the clipboard through a hidden edit; nothing is shown.
  SetMeasureMode(false);
  if (!m_clipboardEdit) {
    m_clipboardEdit = new QLineEdit(this);
    m_clipboardEdit->setGeometry(10, 10, 100, 100);
    m_clipboardEdit->hide();
  }
  const double length = std::hypot(double(end.x() - start.x()), double(end.y() - start.y()));
  m_clipboardEdit->setText(QString::number(long(length + 0.4555)));
  m_clipboardEdit->selectAll();
  m_clipboardEdit->copy();
}

CThresholdReading RheDlgBlobParameters::RunThreshold(const CProImage& image, int kind, int value) {
  CThresholdReading reading;
  m_engine = std::make_unique<CProBlob>(1024, 1024);
  CProBlob& engine = *m_engine;
  ConfigureBlobEngine(engine, kind, value);
  // The evaluation's one set of limits: the grouper (OnEvaluated) uses the same.
  m_evaluated = BoxLimits();
  engine.SetMinWidth(m_evaluated[RheToolPageBlob::MIN_BLOB_WIDTH]);
  engine.SetMaxWidth(m_evaluated[RheToolPageBlob::MAX_BLOB_WIDTH]);
  engine.SetMinHeight(m_evaluated[RheToolPageBlob::MIN_BLOB_HEIGHT]);
  engine.SetMaxHeight(m_evaluated[RheToolPageBlob::MAX_BLOB_HEIGHT]);
  m_engineRan = RunBlobEngine(engine, image, m_searchRect, kind, reading);
  return reading;
}

void RheDlgBlobParameters::OnEvaluated(bool hasImage) {
  if (!m_grid) return;
  m_grid->DeleteAllItems();
  m_grouper = CBlobLineGrouper();
  m_blobCount = 0;
  QString text;
  FormatString(text, m_resultFormat, QString());
  m_resultText->setText(text);
  if (!hasImage || !m_engine) return;

  if (m_engineRan) {
    m_blobCount = m_engine->GetNumBlobs();
    m_grouper.maxBlobSpacing = m_evaluated[RheToolPageBlob::MAX_BLOB_SPACING];
    m_grouper.minBlobsLine = m_evaluated[RheToolPageBlob::MIN_BLOBS_LINE];
    m_grouper.maxBlobsLine = m_evaluated[RheToolPageBlob::MAX_BLOBS_LINE];
    m_grouper.minNumLines = m_evaluated[RheToolPageBlob::MIN_NUM_LINES];
    m_grouper.maxNumLines = m_evaluated[RheToolPageBlob::MAX_NUM_LINES];
    m_grouper.Group(*m_engine);
  }
  FormatString(text, m_resultFormat, m_grouper.ok ? QStringLiteral("Pass") : QStringLiteral("Fail"));
  m_resultText->setText(text);

  std::vector<int> loose;
  m_grouper.GetUngroupedBlobs(loose);
  const QColor outline = CameraDrawing::kBlobOutlineColour;
  if (!loose.empty()) {
    AddRow(tr("Not enough chars"), outline);
    for (int b : loose) AddFrame(FrameAround(m_grouper.rects[size_t(b)], 0), outline);
  }
  bool seen[4] = {false, false, false, false};
  for (const CBlobLineGrouper::Line& line : m_grouper.lines) {
    const QColor colour = LineColour(line);
    for (int b : line.blobs) AddFrame(FrameAround(m_grouper.rects[size_t(b)], 0), colour);
    AddFrame(FrameAround(line.box, 2), colour);
    if (line.valid)
      seen[0] = true;
    else if (line.reason >= 0 && line.reason <= 2)
      seen[line.reason + 1] = true;
  }
  const struct {
    const char* text;
    QColor colour;
  } rows[4] = {{"Valid line", kValidLineColour},
               {"Line has too many characters", kTooManyCharsColour},
               {"Extended Line (ignored)", kExtendedLineColour},
               {"Extra Line", kExtraLineColour}};
  for (int i = 0; i < 4; ++i)
    if (seen[i]) AddRow(tr(rows[i].text), rows[i].colour);
  if (m_grouper.tooFewLines) AddRow(tr("Not enough lines"), QColor());
}

void RheDlgBlobParameters::AddRow(const QString& text, const QColor& colour) {
  const int row = m_grid->AddItem(text);
  if (!colour.isValid() || row < 0) return;
  CSftCellInfo info(*m_grid, row, 0);
  info.text = ZvColorRgb(colour.red(), colour.green(), colour.blue());
  m_grid->SetCellInfo(info);
}

int RheDlgBlobParameters::GetResultRowCount() const { return m_grid ? m_grid->GetItemCount() : 0; }

QString RheDlgBlobParameters::GetResultRowText(int row) const { return m_grid ? m_grid->GetCellText(row, 0) : QString(); }

QColor RheDlgBlobParameters::GetResultRowColour(int row) const {
  if (!m_grid || row < 0 || row >= m_grid->GetItemCount()) return QColor();
  const CSftCellInfo info(*m_grid, row, 0);
  if (info.text == kSftDefaultColor) return QColor();
  return QColor(int(info.text & 0xFF), int((info.text >> 8) & 0xFF), int((info.text >> 16) & 0xFF));
}

void RheDlgBlobParameters::AddFrame(const CRect& rect, const QColor& colour) {
  CImageOverlay* overlay = GetImageWnd().AddOverlay();
  overlay->rectangle = rect;
  overlay->showRectangle = 1;
  overlay->frameColour = colour;
  overlay->frameWidth = 1;
}

QString RheDlgBlobParameters::DescribeImage() const {
  const QString threshold = CThresholdDialog::DescribeImage();
  const QString blobs = tr("%1 blobs, %2 lines").arg(m_blobCount).arg(m_grouper.lines.size());
  return threshold.isEmpty() ? blobs : threshold + QStringLiteral(", ") + blobs;
}
