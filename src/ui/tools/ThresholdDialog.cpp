#include "ThresholdDialog.h"

#include <QApplication>
#include <QLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "BasePropertyPage.h"
#include "LineGraphWnd.h"
#include "ui/framework/FreePlacement.h"
#include "RheDlgLineIntensityGraph.h"
#include "ToolImageWnd.h"
#include "cameras/Camera.h"
#include "cameras/ImageConversion.h"
#include "core/AppCore.h"
#include "core/MessageBoxService.h"
#include "ui/framework/CameraDrawing.h"
#include "ui/framework/PropertySpinEdit.h"
#include "vision/ProBlob.h"
#include "ui/framework/WindowHelpers.h"
#include "ToolPageHost.h"
#include "vision/CameraImage.h"
#include "vision/ProImage.h"

namespace {

QRadioButton* MakeRadio(const QString& caption, int id, QWidget* parent) {
  auto* radio = new QRadioButton(caption, parent);
  radio->setAccessibleName(caption);
  SetControlId(radio, id);
  return radio;
}

QPushButton* MakeButton(const QString& caption, int id, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setAccessibleName(caption);
  SetControlId(button, id);
  button->setAutoDefault(false);
  return button;
}

QLineEdit* EditOf(QWidget* box) { return box ? box->findChild<QLineEdit*>() : nullptr; }

}  // namespace

CThresholdDialog::CThresholdDialog(int templateId, const QString& caption, const QString& fixedCaption,
                                   CCameraImage* image, QWidget* parent)
    : CImageToolDialog(templateId, parent), m_fixedCaption(fixedCaption) {
  setWindowTitle(caption);
  GetImageWnd().SetImage(image);
  GetImageWnd().m_lineMode = true;
  GetImageWnd().m_lineColour = kLineColour;
}

CThresholdDialog::~CThresholdDialog() {
  // The graph window reads this dialog's image window and record: it goes first.
  if (m_graphDialog) delete m_graphDialog.data();
}

int CThresholdDialog::KindRadioId(int kind) {
  if (kind == kKindAdaptiveGlobal) return kAdaptiveGlobalId;
  if (kind == kKindAdaptiveLocal) return kAdaptiveLocalId;
  return kFixedId;
}

QRadioButton* CThresholdDialog::GetKindRadio(int kind) const {
  switch (KindRadioId(kind)) {
    case kAdaptiveGlobalId: return m_globalRadio;
    case kAdaptiveLocalId: return m_localRadio;
    default: return m_fixedRadio;
  }
}

int CThresholdDialog::GetKind() const {
  if (m_globalRadio && m_globalRadio->isChecked()) return kKindAdaptiveGlobal;
  if (m_localRadio && m_localRadio->isChecked()) return kKindAdaptiveLocal;
  return kKindFixed;
}

bool CThresholdDialog::ReadBoxInt(const QString& text, int& value) {
  const QString t = text.trimmed();
  int i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) negative = t[i++] == QLatin1Char('-');
  long long v = 0;
  int digits = 0;
  for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i, ++digits)
    v = std::min<long long>(v * 10 + (t[i].unicode() - '0'), 1LL << 40);
  if (digits == 0 || i != t.size()) return false;
  if (negative) v = -v;
  value = int(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
  return true;
}

int CThresholdDialog::StepValue(const QString& text, int delta, int low, int high) {
  int value = 0;
  if (!ReadBoxInt(text, value)) value = 0;
  return int(std::clamp<long long>(static_cast<long long>(value) + delta, low, high));
}

int CThresholdDialog::GetThresholdValue() const {
  int value = 0;
  if (!m_valueBox || !ReadBoxInt(m_valueBox->GetText(), value)) value = 0;
  return std::clamp(value, 0, 255);
}

CPropertySpinEdit* CThresholdDialog::MakeSpinBox(const QString& name, int id, int low, int high) {
  auto* box = new CPropertySpinEdit(this);
  box->SetRange(low, high);
  box->setAccessibleName(name);
  SetControlId(box, id);
  box->setMinimumWidth(QFontMetrics(box->font()).horizontalAdvance(QStringLiteral("00000")) + 30);
  box->SetStepHandler([this, box, low, high](int direction) {
    box->SetValue(StepValue(box->GetText(), direction, low, high));
    Evaluate();
  });
  AddEvaluateOnEnterBox(box);
  return box;
}

bool CThresholdDialog::OnInitControls() {
  CImageToolDialog::OnInitControls();

  m_pointText = new QLabel(this);
  m_pointText->setAccessibleName(tr("Point:"));
  m_pointText->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000, 0000")));
  m_intensityText = new QLabel(this);
  m_intensityText->setAccessibleName(tr("Intensity:"));
  m_intensityText->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000")));
  SetControlId(m_pointText, kPositionTextId);
  SetControlId(m_intensityText, kPixelValueId);
  QBoxLayout* row = GetImageRowLayout();
  row->insertWidget(0, new QLabel(tr("Point:"), this));
  row->insertWidget(1, m_pointText);
  row->insertWidget(2, new QLabel(tr("Intensity:"), this));
  row->insertWidget(3, m_intensityText);
  SetReadouts(m_pointText, m_intensityText);

  m_frame = new QGroupBox(tr("Threshold"), this);
  SetControlId(m_frame, kFrameId);
  m_globalRadio = MakeRadio(tr("Adaptive global"), kAdaptiveGlobalId, m_frame);
  m_localRadio = MakeRadio(tr("Adaptive local"), kAdaptiveLocalId, m_frame);
  m_fixedRadio = MakeRadio(m_fixedCaption, kFixedId, m_frame);
  m_valueBox = MakeSpinBox(tr("Threshold value"), kValueBoxId, 0, 255);
  m_valueBox->setParent(m_frame);
  m_frameRow = new QHBoxLayout;
  m_frameRow->addWidget(m_globalRadio);
  m_frameRow->addWidget(m_localRadio);
  m_frameRow->addWidget(m_fixedRadio);
  m_frameRow->addWidget(m_valueBox);
  m_frameRow->addStretch(1);
  (new QVBoxLayout(m_frame))->addLayout(m_frameRow);
  GetBottomLayout()->addWidget(m_frame);
  AddControls();

  m_graphButton = MakeButton(tr("Line Intensity Graph"), kGraphButtonId, this);
  m_newImageButton = MakeButton(tr("New Image"), kNewImageId, this);
  m_okButton = MakeButton(tr("OK"), 1, this);
  m_okButton->setDefault(true);
  m_applyNowButton = MakeButton(tr("*Apply Now*"), kApplyNowId, this);
  m_cancelButton = MakeButton(tr("Cancel"), 2, this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_graphButton);
  buttons->addWidget(m_newImageButton);
  buttons->addStretch(1);
  buttons->addWidget(m_okButton);
  buttons->addWidget(m_applyNowButton);
  buttons->addWidget(m_cancelButton);
  GetBottomLayout()->addLayout(buttons);

  connect(m_graphButton, &QPushButton::clicked, this, &CThresholdDialog::OnLineIntensityGraph);
  connect(m_newImageButton, &QPushButton::clicked, this, &CThresholdDialog::OnNewImage);
  connect(m_okButton, &QPushButton::clicked, this, &CThresholdDialog::accept);
  connect(m_applyNowButton, &QPushButton::clicked, this, &CThresholdDialog::OnApplyNow);
  connect(m_cancelButton, &QPushButton::clicked, this, &CThresholdDialog::reject);

  LoadFromPage();
  // Any way a radio becomes checked (click, arrow keys, an assistive tool's toggle) counts.
  for (QRadioButton* radio : {m_globalRadio, m_localRadio, m_fixedRadio})
    connect(radio, &QRadioButton::toggled, this, [this](bool checked) {
      if (checked) OnKindChosen();
    });
  EnableValueBox();
  InitZoomButton();
  Evaluate();
  // The layout is made after the window got its first size: it opens at the size the
  // picture and the controls ask for (a stored placement replaces it afterwards).
  resize(sizeHint().expandedTo(size()));
  return true;
}

void CThresholdDialog::EnableValueBox() {
  if (m_valueBox) m_valueBox->setEnabled(GetKind() == kKindFixed);
}

bool CThresholdDialog::Exchange(bool save) {
  if (!save) return ExchangeExtra(false);
  int value = 0;
  QLineEdit* edit = EditOf(m_valueBox);
  if (!CBasePropertyPage::DdxInt(true, edit, value)) return false;
  if (!CBasePropertyPage::DdvMinMaxInt(true, edit, value, 0, 255)) return false;
  return ExchangeExtra(true);
}

bool CThresholdDialog::SetSearchRegion(CProImage& image, const COptionalRect& searchRect, CRect& region) {
  image.ClearRoi();
  if (!searchRect.on) {
    region = CRect(0, 0, image.GetWidth(), image.GetHeight());
    return false;
  }
  const CProRect clipped = SetClippedRoi(image, searchRect.rect);
  RectFromPosSize(clipped.x, clipped.y, clipped.width, clipped.height, region);
  return true;
}

bool CThresholdDialog::RunBlobEngine(CProBlob& engine, const CProImage& image, const COptionalRect& searchRect,
                                     int kind, CThresholdReading& reading) {
  CProImage pro = image;  // a view of the same pixels with a region of its own
  reading.hasRect = SetSearchRegion(pro, searchRect, reading.rect);
  const bool ran = engine.Execute(pro);
  if (ran) {
    reading.thresholdImage = engine.GetThresholdImage();
    if (kind == kKindAdaptiveGlobal) reading.foundValue = engine.GetThresholdLo();
  } else {
    reading.hasRect = false;
  }
  return ran;
}

void CThresholdDialog::Evaluate() {
  CToolImageWnd& wnd = GetImageWnd();
  wnd.ClearOverlays();
  CCameraImage* image = wnd.GetImage();
  bool hasImage = false;
  const int kind = GetKind();
  const int value = EvaluationValue();
  int found = -1;
  if (image) {
    CCameraImageLock lock(*image);
    CProImage pro;
    if (lock.Locked() && CameraImageToProImage(*image, pro)) {
      hasImage = true;
      const CThresholdReading reading = RunThreshold(pro, kind, value);
      found = reading.foundValue;
      if (reading.thresholdImage) {
        CImageOverlay* overlay = wnd.AddOverlay();
        overlay->bitmap = CameraDrawing::CopyProImage(reading.thresholdImage);
        if (reading.hasRect) {
          overlay->rectangle = reading.rect;
          overlay->showRectangle = 1;
          overlay->frameColour = kRectFrameColour;
          overlay->frameWidth = 1;
        } else {
          overlay->rectangle = CRect(0, 0, pro.GetWidth(), pro.GetHeight());
          overlay->showRectangle = 0;
        }
      }
    }
  }
  m_lastFound = found;
  if (!hasImage) {
    m_graphThreshold.show = false;
    m_graphThreshold.draggable = false;
  } else if (kind == kKindFixed) {
    m_graphThreshold = CGraphThreshold{true, true, std::clamp(value, 0, 255)};
  } else if (kind == kKindAdaptiveGlobal) {
    m_graphThreshold = CGraphThreshold{false, true, std::clamp(found, 0, 255)};
  } else {
    m_graphThreshold.show = false;
    m_graphThreshold.draggable = false;
  }
  // The library's threshold shows in the (disabled) value box.
  if (hasImage && found >= 0 && m_valueBox &&
      (kind == kKindAdaptiveGlobal || (kind == kKindAdaptiveLocal && ShowsLocalFoundValue())))
    m_valueBox->SetValue(found);
  OnEvaluated(hasImage);
  wnd.UpdateView(false);
  if (m_graphDialog && m_graphDialog->GetGraphWnd()) {
    m_graphDialog->GetGraphWnd()->Recalculate();
    m_graphDialog->GetGraphWnd()->update();
  }
}

bool CThresholdDialog::Apply(bool applyNow) {
  if (!Exchange(true)) return false;
  WriteToPage(GetKind(), GetThresholdValue(), applyNow);
  Evaluate();
  return true;
}

void CThresholdDialog::OnKindChosen() {
  EnableValueBox();
  Evaluate();
  update();
}

void CThresholdDialog::OnNewImage() {
  IToolPageHost* view = IToolPageHost::Current();
  CCamera* camera = view ? view->GetSelectedCamera() : nullptr;
  CCameraImage* image = camera ? camera->GetCurrentImage() : nullptr;
  if (!image) {
    ZvMessageBox(tr("No image is available"), QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION);
    return;
  }
  GetImageWnd().SetImage(image);
  OnImageTaken();
  Evaluate();
}

void CThresholdDialog::OnLineIntensityGraph() {
  if (m_graphDialog) {
    m_graphDialog->raise();
    m_graphDialog->activateWindow();
    return;
  }
  m_graphDialog = new RheDlgLineIntensityGraph(&m_graphThreshold, this);
  m_graphDialog->show();
  PlaceGraphDialog();
}

void CThresholdDialog::PlaceGraphDialog() {
  // Beside this dialog where the screen has room; else where it leaves at least the
  // buttons and the picture free (the operator applies and watches while the graph is up).
  // A place of its own clear of this dialog (one the operator gave it before) is kept.
  const QRect owner = FrameRectOf(this);
  // The graph's layout is made as it shows: its size is known once the layout has run.
  if (QLayout* layout = m_graphDialog->layout()) layout->activate();
  if (!FrameRectOf(m_graphDialog).intersects(owner)) return;
  const QSize size = FrameRectOf(m_graphDialog).size();
  const QRect room = AvailableRoomAt(owner.center());
  QRect buttons;
  for (QWidget* button : {m_graphButton, m_newImageButton, m_okButton, m_applyNowButton, m_cancelButton})
    buttons |= QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
  const QWidget& image = GetImageWnd();
  // The picture is inside the dialog: covering it costs twice as much as the rest.
  const QPoint at = FindPlaceClearOf(size, room, PlacesAround(owner, size, 4) + CornersOf(room, size), {buttons},
                                     {owner, QRect(image.mapToGlobal(QPoint(0, 0)), image.size())});
  MoveFrameTo(m_graphDialog, at);
}

void CThresholdDialog::OnLineDrawn(const QPoint&, const QPoint&) { Evaluate(); }

void CThresholdDialog::OnGraphThreshold(int value) {
  if (m_valueBox) m_valueBox->SetValue(value);
  Evaluate();
}

void CThresholdDialog::accept() {
  QWidget* focus = QApplication::focusWidget();
  for (const QPointer<QWidget>& box : m_enterBoxes) {
    if (box && focus && (focus == box || box->isAncestorOf(focus))) {
      if (Exchange(true)) Evaluate();
      return;
    }
  }
  if (Apply(false)) CImageToolDialog::accept();
}

QString CThresholdDialog::DescribeImage() const {
  if (!m_graphThreshold.show) return QString();
  return tr("threshold %1").arg(m_graphThreshold.value);
}
