#include "RheDlgBlobParameters.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ToolImageWnd.h"
#include "cameras/Camera.h"
#include "cameras/ImageConversion.h"
#include "core/AppCore.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "inspection/GreyBitmap.h"
#include "inspection/Tool.h"
#include "ui/camera/CameraDrawing.h"
#include "ui/camera/RheDlgCameraPropertiesBase.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/WindowHelpers.h"
#include "ui/main/KovCameraView.h"
#include "vision/CameraImage.h"
#include "vision/ProBlob.h"

namespace {

constexpr const char* kNotIntegerText = "Please enter an integer.";
constexpr const char* kValueRangeText = "Please enter an integer between 0 and 255.";

// The view's selected camera; null without a view or camera.
CCamera* SelectedCamera() {
  KovAppCore* app = GetAppCore();
  auto* view = app ? qobject_cast<KovCameraView*>(app->GetView()) : nullptr;
  return view ? view->GetSelectedCamera() : nullptr;
}

// A whole decimal number with blanks around it.
bool ParseSigned(const QString& text, int& value) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (ok) value = v;
  return ok;
}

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
    : CImageToolDialog(kTemplateId, parent), m_page(page) {
  setWindowTitle(tr("Blob Parameters"));
  m_hasMeasureButton = true;
  CToolImageWnd& wnd = GetImageWnd();
  wnd.SetImage(image);
  if (image) image->Release();  // the image window holds the dialog's reference
  wnd.m_lineMode = true;
  wnd.m_lineColour = kLineColour;
  if (m_page) m_limits = m_page->m_limits;
  ReadSearchRect();
}

RheDlgBlobParameters::~RheDlgBlobParameters() = default;

void RheDlgBlobParameters::ReadSearchRect() {
  m_searchRect = COptionalRect();
  CCamera* camera = SelectedCamera();
  if (!camera || !m_page) return;
  CRect rect;
  if (camera->GetToolSearchRect(m_page->GetTool(), rect)) {
    m_searchRect = COptionalRect(rect);
    m_searchRect.on = true;
  }
}

QRadioButton* RheDlgBlobParameters::GetKindRadio(int kind) const {
  if (kind == 1) return m_global;
  if (kind == 2) return m_local;
  return m_fixed;
}

bool RheDlgBlobParameters::OnInitControls() {
  CImageToolDialog::OnInitControls();

  // Threshold: the kind radios and the value box with its spin.
  auto* threshold = new QGroupBox(tr("Threshold"), this);
  threshold->setObjectName(QStringLiteral("1085"));
  auto radio = [threshold](const QString& caption, int id) {
    auto* r = new QRadioButton(caption, threshold);
    r->setAccessibleName(caption);
    SetControlId(r, id);
    return r;
  };
  m_global = radio(tr("Adaptive global"), IDC_ADAPTIVE_GLOBAL);
  m_local = radio(tr("Adaptive local"), IDC_ADAPTIVE_LOCAL);
  m_fixed = radio(tr("Fixed"), IDC_FIXED);
  auto* kinds = new QButtonGroup(this);
  kinds->addButton(m_global);
  kinds->addButton(m_local);
  kinds->addButton(m_fixed);
  m_valueBox = new CPropertySpinEdit(threshold);
  m_valueBox->SetRange(0, 255);
  m_valueBox->setAccessibleName(tr("Threshold value"));
  SetControlId(m_valueBox, IDC_VALUE);
  m_valueBox->SetStepHandler([this](int direction) { OnValueSpin(direction); });
  auto* thresholdLayout = new QGridLayout(threshold);
  thresholdLayout->addWidget(m_global, 0, 0, 1, 2);
  thresholdLayout->addWidget(m_local, 1, 0, 1, 2);
  thresholdLayout->addWidget(m_fixed, 2, 0);
  thresholdLayout->addWidget(m_valueBox, 2, 1);
  for (QRadioButton* r : {m_global, m_local, m_fixed})
    connect(r, &QRadioButton::clicked, this, [this] { OnKind(); });

  // The nine limits in three columns.
  auto* limits = new QGroupBox(tr("Limits"), this);
  auto* limitLayout = new QGridLayout(limits);
  for (int i = 0; i < kLimitCount; ++i) {
    const LimitControl& c = Limits()[size_t(i)];
    auto* label = new QLabel(QString::fromLatin1(c.caption), limits);
    auto* box = new CPropertySpinEdit(limits);
    box->SetRange(c.spinLow, c.spinHigh);
    box->setAccessibleName(QString::fromLatin1(c.caption));
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 24);
    SetControlId(box, c.boxId);
    label->setBuddy(box);
    box->SetStepHandler([this, i](int direction) { OnLimitSpin(i, direction); });
    m_limitBoxes[size_t(i)] = box;
    // Widths and heights in the first two column pairs with the spacing below them; blobs
    // per line and number of lines in the next two.
    static constexpr int kRow[kLimitCount] = {0, 1, 0, 1, 2, 0, 1, 0, 1};
    static constexpr int kColumn[kLimitCount] = {0, 0, 2, 2, 0, 4, 4, 6, 6};
    limitLayout->addWidget(label, kRow[i], kColumn[i]);
    limitLayout->addWidget(box, kRow[i], kColumn[i] + 1);
  }
  limitLayout->setColumnStretch(8, 1);

  // Result text and the verdict grid.
  m_resultText = new QLabel(tr("Result: %s"), this);
  SetControlId(m_resultText, IDC_RESULT);
  m_resultFormat = m_resultText->text();
  m_grid = new CSftTree(this, IDC_RESULTS_GRID);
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

  // Point readouts.
  auto* pointLabel = new QLabel(tr("Point:"), this);
  auto* point = new QLabel(this);
  SetControlId(point, kPositionTextId);
  point->setAccessibleName(tr("Point:"));
  point->setMinimumWidth(point->fontMetrics().horizontalAdvance(QStringLiteral("0000, 0000")));
  auto* intensityLabel = new QLabel(tr("Intensity:"), this);
  auto* intensity = new QLabel(this);
  SetControlId(intensity, kPixelValueId);
  intensity->setAccessibleName(tr("Intensity:"));
  intensity->setMinimumWidth(intensity->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
  SetReadouts(point, intensity);

  // Buttons.
  m_newImage = new QPushButton(tr("New Image"), this);
  SetControlId(m_newImage, IDC_NEW_IMAGE);
  m_newImage->setAutoDefault(false);
  m_ok = new QPushButton(tr("OK"), this);
  m_ok->setDefault(true);
  m_applyNow = new QPushButton(tr("*Apply Now*"), this);
  SetControlId(m_applyNow, IDC_APPLY_NOW);
  m_applyNow->setAutoDefault(false);
  m_cancel = new QPushButton(tr("Cancel"), this);
  m_cancel->setAutoDefault(false);
  connect(m_newImage, &QPushButton::clicked, this, &RheDlgBlobParameters::OnNewImage);
  connect(m_ok, &QPushButton::clicked, this, &RheDlgBlobParameters::accept);
  connect(m_applyNow, &QPushButton::clicked, this, &RheDlgBlobParameters::OnApplyNow);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Layout: the image stretches above; everything else sits below it and the grid
  // stretches sideways.
  auto* controls = new QHBoxLayout;
  controls->addWidget(threshold);
  controls->addWidget(limits, 1);
  GetBottomLayout()->addLayout(controls);
  auto* results = new QHBoxLayout;
  auto* resultColumn = new QVBoxLayout;
  resultColumn->addWidget(m_resultText);
  resultColumn->addStretch(1);
  auto* readouts = new QGridLayout;
  readouts->addWidget(pointLabel, 0, 0);
  readouts->addWidget(point, 0, 1);
  readouts->addWidget(intensityLabel, 1, 0);
  readouts->addWidget(intensity, 1, 1);
  resultColumn->addLayout(readouts);
  results->addLayout(resultColumn);
  results->addWidget(m_grid, 1);
  GetBottomLayout()->addLayout(results);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_newImage);
  buttons->addStretch(1);
  buttons->addWidget(m_ok);
  buttons->addWidget(m_applyNow);
  buttons->addWidget(m_cancel);
  GetBottomLayout()->addLayout(buttons);

  // Values from the page.
  const int kind = m_page ? m_page->m_thresholdType : 0;
  GetKindRadio(kind == 1 || kind == 2 ? kind : 0)->setChecked(true);
  m_valueBox->SetValue(m_page ? m_page->m_threshold : 128);
  for (int i = 0; i < kLimitCount; ++i) m_limitBoxes[size_t(i)]->SetValue(m_limits[size_t(i)]);

  EnableValue();
  // The image keeps a useful part of the dialog; the dialog opens at its natural size
  // (within the screen) unless a stored placement gives another.
  GetImageWnd().setMinimumSize(320, 200);
  QSize size = sizeHint();
  if (const QScreen* screen = this->screen()) size = size.boundedTo(screen->availableSize());
  resize(size);
  InitZoomButton();
  Evaluate();
  return true;
}

int RheDlgBlobParameters::GetThresholdKind() const {
  if (m_global && m_global->isChecked()) return 1;
  if (m_local && m_local->isChecked()) return 2;
  return 0;
}

void RheDlgBlobParameters::EnableValue() { m_valueBox->setEnabled(GetThresholdKind() == 0); }

int RheDlgBlobParameters::ReadSigned(const CPropertySpinEdit* box) {
  int value = 0;
  return ParseSigned(box->GetText(), value) ? value : 0;
}

int RheDlgBlobParameters::GetThresholdValue() const { return std::clamp(ReadSigned(m_valueBox), 0, 255); }

void RheDlgBlobParameters::ApplySpinDelta(CPropertySpinEdit* box, int direction, int low, int high) {
  const int position = std::clamp(ReadSigned(box), low, high);
  box->SetValue(std::clamp(position + direction, low, high));
}

bool RheDlgBlobParameters::DoDataExchange(bool save) {
  if (!save) return true;
  int value = 0;
  if (!ParseSigned(m_valueBox->GetText(), value))
    return FailDdxWithMessage(QString::fromLatin1(kNotIntegerText), m_valueBox, true);
  if (value < 0 || value > 255) return FailDdxWithMessage(QString::fromLatin1(kValueRangeText), m_valueBox, true);
  std::array<int, kLimitCount> limits{};
  for (int i = 0; i < kLimitCount; ++i) {
    CPropertySpinEdit* box = m_limitBoxes[size_t(i)];
    if (!ParseSigned(box->GetText(), limits[size_t(i)]))
      return FailDdxWithMessage(QString::fromLatin1(kNotIntegerText), box, true);
  }
  m_limits = limits;
  return true;
}

void RheDlgBlobParameters::OnKind() {
  EnableValue();
  Evaluate();
  update();
}

void RheDlgBlobParameters::OnValueSpin(int direction) {
  ApplySpinDelta(m_valueBox, direction, 0, 255);
  Evaluate();
}

void RheDlgBlobParameters::OnLimitSpin(int index, int direction) {
  if (index < 0 || index >= kLimitCount) return;
  const LimitControl& c = Limits()[size_t(index)];
  CPropertySpinEdit* box = m_limitBoxes[size_t(index)];
  ApplySpinDelta(box, direction, c.clampLow, c.clampHigh);
  m_limits[size_t(index)] = ReadSigned(box);
  Evaluate();
}

void RheDlgBlobParameters::OnNewImage() {
  CCamera* camera = SelectedCamera();
  CCameraImage* image = camera ? camera->GetCurrentImage() : nullptr;
  if (!image) {
    ZvMessageBox(tr("No image is available"), QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION);
    return;
  }
  GetImageWnd().SetImage(image);
  ReadSearchRect();
  Evaluate();
}

void RheDlgBlobParameters::OnGraphThreshold(int value) {
  m_valueBox->SetValue(value);
  Evaluate();
}

void RheDlgBlobParameters::OnLineDrawn(const QPoint& start, const QPoint& end) {
  if (!IsMeasureMode()) {
    Evaluate();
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

bool RheDlgBlobParameters::Apply(bool applyNow) {
  if (!DoDataExchange(true)) return false;
  if (m_page) {
    m_page->m_thresholdType = GetThresholdKind();
    m_page->m_threshold = GetThresholdValue();
    m_page->m_limits = m_limits;
    m_page->OnBlobParametersChanged(applyNow);
  }
  Evaluate();
  return true;
}

void RheDlgBlobParameters::accept() {
  // Enter in a value or limit box re-evaluates; the dialog stays open.
  QWidget* focus = focusWidget();
  auto holds = [focus](QWidget* box) { return focus && box && (focus == box || box->isAncestorOf(focus)); };
  bool inBox = holds(m_valueBox);
  for (CPropertySpinEdit* box : m_limitBoxes) inBox = inBox || holds(box);
  if (inBox) {
    if (DoDataExchange(true)) Evaluate();
    return;
  }
  if (Apply(false)) CImageToolDialog::accept();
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

void RheDlgBlobParameters::Evaluate() {
  if (!m_grid) return;  // before the controls exist
  CToolImageWnd& wnd = GetImageWnd();
  wnd.ClearOverlays();
  m_grid->DeleteAllItems();
  m_grouper = CBlobLineGrouper();
  m_blobCount = 0;
  QString text;
  FormatString(text, m_resultFormat, QString());
  m_resultText->setText(text);

  CCameraImage* image = wnd.GetImage();
  bool evaluated = false;
  if (image) {
    CCameraImageLock lock(*image);
    CProImage pro;
    if (lock.Locked() && CameraImageToProImage(*image, pro)) {
      evaluated = true;
      const int kind = GetThresholdKind();
      CProBlob engine(1024, 1024);
      ConfigureBlobEngine(engine, kind, int(m_valueBox->GetText().trimmed().toUInt()));
      engine.SetMinWidth(m_limits[RheToolPageBlob::MIN_BLOB_WIDTH]);
      engine.SetMaxWidth(m_limits[RheToolPageBlob::MAX_BLOB_WIDTH]);
      engine.SetMinHeight(m_limits[RheToolPageBlob::MIN_BLOB_HEIGHT]);
      engine.SetMaxHeight(m_limits[RheToolPageBlob::MAX_BLOB_HEIGHT]);

      CRect area(0, 0, pro.GetWidth(), pro.GetHeight());
      if (m_searchRect.on) {
        const CRect& r = m_searchRect.rect;
        CProRect clipped;
        ClipRectToImage(QRect(r.left, r.top, r.Width(), r.Height()), clipped, pro);
        pro.SetRoi(clipped);
        RectFromPosSize(clipped.x, clipped.y, clipped.width, clipped.height, area);
      }
      const bool ran = engine.Execute(pro);
      if (ran) {
        if (const CProImage* t = engine.GetThresholdImage()) {
          CGreyBitmap bitmap;
          CreateBitmapFromProImage(*t, true, bitmap);
          CImageOverlay* overlay = wnd.AddOverlay();
          overlay->rectangle = area;
          overlay->bitmap = CameraDrawing::GreyBitmapImage(bitmap);
          overlay->showRectangle = m_searchRect.on ? 1 : 0;
          overlay->frameColour = kSearchFrameColour;
        }
      }
      // What a line graph would show.
      if (kind == 0) {
        m_graphThreshold = {true, true, int(m_valueBox->GetText().trimmed().toUInt())};
      } else if (kind == 1) {
        m_graphThreshold = {false, true, engine.GetThresholdLo()};
        m_valueBox->SetValue(engine.GetThresholdLo());
      } else {
        m_graphThreshold.show = false;
        m_graphThreshold.draggable = false;
      }

      if (ran) {
        m_blobCount = engine.GetNumBlobs();
        m_grouper.maxBlobSpacing = ReadSigned(m_limitBoxes[RheToolPageBlob::MAX_BLOB_SPACING]);
        m_grouper.minBlobsLine = ReadSigned(m_limitBoxes[RheToolPageBlob::MIN_BLOBS_LINE]);
        m_grouper.maxBlobsLine = ReadSigned(m_limitBoxes[RheToolPageBlob::MAX_BLOBS_LINE]);
        m_grouper.minNumLines = ReadSigned(m_limitBoxes[RheToolPageBlob::MIN_NUM_LINES]);
        m_grouper.maxNumLines = ReadSigned(m_limitBoxes[RheToolPageBlob::MAX_NUM_LINES]);
        m_grouper.Group(engine);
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
  }
  if (!evaluated) m_graphThreshold.show = false;
  wnd.UpdateView(false);
}

QString RheDlgBlobParameters::DescribeImage() const {
  return tr("%1 blobs, %2 lines").arg(m_blobCount).arg(m_grouper.lines.size());
}
