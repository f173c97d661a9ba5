#include "RheDlgGigELineScanCameraProperties.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "RheDlgCameraGLS2KDebug.h"
#include "cameras/Camera.h"
#include "cameras/CameraKinds.h"
#include "cameras/network/GigELineScanDevice.h"
#include "cameras/network/UdpStream.h"
#include "core/StringTable.h"
#include "core/TextUtil.h"
#include "ui/framework/WindowHelpers.h"
#include "CameraPropertiesHost.h"

namespace {
constexpr int kMaxStartPixel = 2045;
constexpr int kMaxPixels = 2048;
constexpr int kMaxScanLineSteps = 100000;
constexpr int kMaxScanLineSpin = 1000000;

int IntOf(const CPropertySpinEdit* edit) { return edit->GetText().trimmed().toInt(); }
}  // namespace

int RheDlgGigELineScanCameraProperties::StartPixelStep(int value, int direction) {
  if (value <= 0) return 1;
  if (value >= kMaxStartPixel + 1) return kMaxStartPixel;
  const int onGrid = ((value - 1) / 4) * 4 + 1;
  return std::clamp(onGrid + (direction < 0 ? -4 : 4), 1, kMaxStartPixel);
}

int RheDlgGigELineScanCameraProperties::QuadStep(int value, int direction, int high) {
  const int result = value % 4 != 0 ? (value / 4) * 4 : value + (direction < 0 ? -4 : 4);
  return std::clamp(result, 4, high);
}

RheDlgGigELineScanCameraProperties::RheDlgGigELineScanCameraProperties(ICameraPropertiesHost* view, QWidget* parent)
    : RheDlgCameraPropertiesBase(kTemplateId, view, parent) {
  setWindowTitle(tr("Tavrin GigE 2K Line Scan Camera Properties"));
  CIdentityRows rows(this);
  m_identity.Build(rows);
  m_encoder = rows.Add(tr("Encoder Count:"));
  m_triggerCount = rows.Add(tr("Trigger Count:"));
  m_imageCount = rows.Add(tr("Image count:"));
  m_udpErrors = rows.Add(tr("UDP Errors:"));

  auto* settings = new QWidget(this);
  auto* grid = new QGridLayout(settings);
  grid->setContentsMargins(0, 0, 0, 0);
  m_saveImagesBox = new QCheckBox(tr("Save images"), settings);
  m_invertImagesBox = new QCheckBox(tr("Invert images"), settings);
  auto addEdit = [&](int row, const QString& caption, QWidget* edit) {
    auto* label = new QLabel(caption, settings);
    label->setBuddy(edit);
    edit->setAccessibleName(caption);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
  };
  m_triggerDelayEdit = new QLineEdit(settings);
  m_triggerDelayEdit->setValidator(new QIntValidator(0, 999999999, m_triggerDelayEdit));
  m_startPixelEdit = new CPropertySpinEdit(settings);
  m_pixelsEdit = new CPropertySpinEdit(settings);
  m_scanLinesEdit = new CPropertySpinEdit(settings);
  grid->addWidget(m_saveImagesBox, 0, 0, 1, 2);
  grid->addWidget(m_invertImagesBox, 1, 0, 1, 2);
  addEdit(2, tr("Trigger delay*:"), m_triggerDelayEdit);
  addEdit(3, tr("Scan line start pixel:"), m_startPixelEdit);
  addEdit(4, tr("Scan line number of pixels:\n(piece width)"), m_pixelsEdit);
  addEdit(5, tr("Number of scan line:\n(piece height)"), m_scanLinesEdit);
  grid->setColumnStretch(1, 1);

  LayOutDialog(rows.GetLayout(), {settings});

  m_startPixelEdit->SetStepHandler([this](int direction) { OnStartPixelSpin(direction); });
  m_pixelsEdit->SetStepHandler([this](int direction) { OnQuadSpin(m_pixelsEdit, direction); });
  m_scanLinesEdit->SetStepHandler([this](int direction) { OnQuadSpin(m_scanLinesEdit, direction); });
  m_detailsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0), this);
  connect(m_detailsKey, &QShortcut::activated, this, &RheDlgGigELineScanCameraProperties::OnShowDetails);
  m_timer.setInterval(1000);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(kStatusTimer); });
}

RheDlgGigELineScanCameraProperties::~RheDlgGigELineScanCameraProperties() { delete m_details; }

QSize RheDlgGigELineScanCameraProperties::GetImageSize() const {
  return QSize(IntOf(m_pixelsEdit), IntOf(m_scanLinesEdit));
}

bool RheDlgGigELineScanCameraProperties::DoDataExchange(bool saveAndValidate) {
  if (!RheDlgCameraPropertiesBase::DoDataExchange(saveAndValidate)) return false;
  if (!saveAndValidate) {
    m_saveImagesBox->setChecked(m_saveImages != 0);
    m_invertImagesBox->setChecked(m_invertImages != 0);
    m_triggerDelayEdit->setText(QString::number(m_triggerDelay));
    m_startPixelEdit->SetValue(m_startPixel);
    m_pixelsEdit->SetValue(m_numPixels);
    m_scanLinesEdit->SetValue(m_numScanLines);
    return true;
  }
  int delay = 0, start = 0, pixels = 0, lines = 0;
  if (!ReadInt(m_triggerDelayEdit, m_triggerDelayEdit->text(), delay)) return false;
  if (!ReadInt(m_startPixelEdit, m_startPixelEdit->GetText(), 1, kMaxPixels, start)) return false;
  if (!ReadInt(m_pixelsEdit, m_pixelsEdit->GetText(), 4, kMaxPixels, pixels)) return false;
  if (!ReadInt(m_scanLinesEdit, m_scanLinesEdit->GetText(), lines)) return false;
  if (pixels % 4 != 0)
    return FailDdxWithMessage(QStringLiteral("Invalid scan line number of pixels\n\n"
                                             "The scan line number of pixels must be evenly divisible by 4."),
                              m_pixelsEdit, true);
  if (start + pixels > kMaxPixels + 1)
    return FailDdxWithMessage(QStringLiteral("Invalid total scan line width.\n\n"
                                             "Scan line start pixel + Scan line number of pixels\n"
                                             "must be less then 2050."),
                              m_pixelsEdit, true);
  if (lines < 4 || lines % 4 != 0)
    return FailDdxWithMessage(QStringLiteral("Invalid number of scan lines.\n\n"
                                             "The number of scan lines must be non negative\n"
                                             "and evenly divisible by 4."),
                              m_scanLinesEdit, true);
  m_saveImages = m_saveImagesBox->isChecked() ? 1 : 0;
  m_invertImages = m_invertImagesBox->isChecked() ? 1 : 0;
  m_triggerDelay = delay;
  m_startPixel = start;
  m_numPixels = pixels;
  m_numScanLines = lines;
  return true;
}

bool RheDlgGigELineScanCameraProperties::OnInitControls() {
  DoDataExchange(false);
  m_startPixelEdit->SetRange(1, kMaxStartPixel);
  m_pixelsEdit->SetRange(4, kMaxPixels);
  m_scanLinesEdit->SetRange(4, kMaxScanLineSpin);
  const CCamera* camera = GetCamera();
  const bool lineScan = camera && camera->GetKind() == CCamera::KIND_GIGE_LINESCAN;
  m_identity.Show(camera, lineScan ? &static_cast<const CGigELineScanCamera*>(camera)->macAddress : nullptr);
  // The details window: hidden until asked for, gone with this dialog.
  m_details = new RheDlgCameraGLS2KDebug(this);
  RefreshStatus();
  m_timer.start();
  return RheDlgCameraPropertiesBase::OnInitControls();
}

void RheDlgGigELineScanCameraProperties::OnTimer(int id) {
  if (id == kStatusTimer) RefreshStatus();
}

void RheDlgGigELineScanCameraProperties::RefreshStatus() {
  CCamera* camera = GetCamera();
  m_identity.frameRate->setText(FrameRateText(camera));
  auto* device = camera ? dynamic_cast<CGigELineScanDevice*>(camera->GetDevice()) : nullptr;
  if (!device) return;
  bool isNew = false;
  const auto block = device->GetStatusBlock(isNew);
  const CUdpStreamStats stats = device->Stream()->GetStats();
  if (isNew) {
    m_encoder->setText(QString::number(CGigELineScanDevice::GetStatusField(block, QStringLiteral("Encoder"))));
    m_triggerCount->setText(
        QString::number(CGigELineScanDevice::GetStatusField(block, QStringLiteral("Trigger Count"))));
    m_imageCount->setText(QString::number(CGigELineScanDevice::GetStatusField(block, QStringLiteral("Image Count"))));
    m_udpErrors->setText(
        QString::asprintf("%.2f%%", double(stats.naksSent) / (double(stats.packetsReceived) + 1.0) * 100.0));
    if (m_details && (m_details->isVisible() || m_showDetails)) {
      m_details->ShowText(device->FormatStatusBlock() + device->FormatUdpStatistics(true));
      m_showDetails = false;
    }
  }
  device->RequestStatusBlock();
}

void RheDlgGigELineScanCameraProperties::OnStartPixelSpin(int direction) {
  m_startPixelEdit->SetValue(StartPixelStep(IntOf(m_startPixelEdit), direction));
}

void RheDlgGigELineScanCameraProperties::OnQuadSpin(CPropertySpinEdit* edit, int direction) {
  const int high = edit == m_pixelsEdit ? kMaxPixels : kMaxScanLineSteps;
  edit->SetValue(QuadStep(IntOf(edit), direction, high));
}

void RheDlgGigELineScanCameraProperties::ApplyToView() {
  if (m_view) m_view->ApplyLineScanProperties(*this);
}
