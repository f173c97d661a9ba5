#include "AddCameraDlg.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>

#include "cameras/Camera.h"
#include "cameras/CameraDevice.h"
#include "cameras/CameraKinds.h"
#include "cameras/network/GigEAreaDevice.h"
#include "cameras/network/GigECameraDevice.h"
#include "cameras/usb/UsbCameraDevice.h"
#include "core/StringTable.h"
#include "core/TextUtil.h"
#include "ui/framework/CameraDrawing.h"
#include "ui/framework/DisabledItemComboBox.h"
#include "ui/framework/WindowHelpers.h"
#include "vision/CameraImage.h"

namespace {
QString Grouped(int value) {
  QString text;
  FormatInt(text, value, true);
  return text;
}

int SerialOf(const CCamera& camera) {
  if (const CCameraDevice* device = camera.GetDevice()) return device->GetSerialNumber();
  return CameraSerialNumber(camera);
}
}  // namespace

RheDlgAddCamera::RheDlgAddCamera(IAddCameraHost& host, QWidget* parent) : CDialogBase(kTemplateId, parent), m_host(host) {
  setWindowTitle(tr("Add Camera"));
  m_restoreSize = false;
  auto* instruction = new QLabel(tr("1) Pick a camera,  2) Pick a camera number,  3) Click Assign."), this);
  auto* cameraLabel = new QLabel(tr("Camera:"), this);
  m_combo = new CDisabledItemComboBox(this);
  m_combo->setAccessibleName(tr("Camera:"));
  cameraLabel->setBuddy(m_combo);
  m_preview = new QLabel(this);
  m_preview->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  m_preview->setFixedSize(kPreviewWidth + 2 * m_preview->frameWidth(), kPreviewHeight + 2 * m_preview->frameWidth());
  m_preview->setAccessibleName(tr("Preview"));
  auto* numberLabel = new QLabel(tr("Camera Number"), this);
  m_numbers = new QListWidget(this);
  m_numbers->setAccessibleName(tr("Camera Number"));
  m_numbers->setMaximumWidth(120);
  numberLabel->setBuddy(m_numbers);
  auto* slotLabel = new QLabel(tr("Slot*:"), this);
  m_slot = new CRangeSpinBox(this);
  m_slot->setAccessibleName(tr("Slot*:"));
  slotLabel->setBuddy(m_slot);
  m_assign = new QPushButton(tr(">> Assign >>"), this);
  auto* exitButton = new QPushButton(tr("Exit"), this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(instruction, 0, 0, 1, 3);
  grid->addWidget(cameraLabel, 1, 0);
  grid->addWidget(m_combo, 1, 1);
  grid->addWidget(numberLabel, 1, 2);
  grid->addWidget(m_preview, 2, 0, 3, 2);
  grid->addWidget(m_numbers, 2, 2);
  auto* slotRow = new QHBoxLayout;
  slotRow->addWidget(slotLabel);
  slotRow->addWidget(m_slot);
  grid->addLayout(slotRow, 3, 2);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(m_assign);
  buttons->addWidget(exitButton);
  grid->addLayout(buttons, 4, 2, Qt::AlignBottom);

  connect(m_assign, &QPushButton::clicked, this, &RheDlgAddCamera::OnAssign);
  connect(exitButton, &QPushButton::clicked, this, &RheDlgAddCamera::reject);
  connect(m_combo, &QComboBox::currentIndexChanged, this, &RheDlgAddCamera::OnComboChanged);
  connect(m_numbers, &QListWidget::currentRowChanged, this, [this] {
    if (!m_filling) ShowSlotOfSelectedNumber();
  });
  connect(&m_timer, &QTimer::timeout, this, [this] { onTimer(kPreviewTimer); });

  m_listenerId = m_host.AddCameraListener([this](CCamera* camera) {
    const std::vector<CCamera*>& available = m_host.AvailableCameras();
    if (std::find(available.begin(), available.end(), camera) != available.end())
      OnCameraAdded(camera);
    else
      OnCameraRemoved(camera);
  });
  for (CCamera* camera : m_host.JobCameras())
    if (camera->triggerMode == 0) PauseCamera(camera);
}

RheDlgAddCamera::~RheDlgAddCamera() {
  m_timer.stop();
  m_host.SetPreviewInstance(-1);
  if (m_previewImage) m_previewImage->Release();
  m_previewImage = nullptr;
  m_host.RemoveCameraListener(m_listenerId);
  if (m_previewed && m_previewed->GetDevice()) m_previewed->GetDevice()->Stop();
  // A paused camera that left the job meanwhile is not touched.
  const std::vector<CCamera*>& job = m_host.JobCameras();
  for (CCamera* camera : m_paused)
    if (std::find(job.begin(), job.end(), camera) != job.end() && camera->GetDevice()) camera->ConfigureDevice();
}

std::vector<int> RheDlgAddCamera::FreeCameraNumbers(const std::vector<int>& jobNumbers, int maxCameras) {
  std::vector<int> free;
  int n = 1;
  for (int number : jobNumbers) {
    for (; n < number; ++n) free.push_back(n);
    n = std::max(n, number + 1);
  }
  for (; n <= maxCameras; ++n) free.push_back(n);
  if (free.empty()) free.push_back(n);
  return free;
}

QString RheDlgAddCamera::CameraEntryText(const CCamera& camera) {
  const CCameraDevice* device = camera.GetDevice();
  switch (camera.GetKind()) {
    case CCamera::KIND_EXTERNAL:
      return QStringLiteral("External");
    case CCamera::KIND_USB:
      return camera.IsEmulator() ? LoadResStringPart(40002, 0) : Grouped(SerialOf(camera));
    case CCamera::KIND_GIGE_AREA:
    case CCamera::KIND_GIGE_LINESCAN:
      if (camera.IsEmulator()) return LoadResStringPart(40002, 0);
      if (const auto* gige = dynamic_cast<const CGigECameraDevice*>(device)) return gige->GetIpText();
      return camera.GetKind() == CCamera::KIND_GIGE_AREA ? static_cast<const CGigEAreaCamera&>(camera).macAddress
                                                         : static_cast<const CGigELineScanCamera&>(camera).macAddress;
    default:
      return QStringLiteral("Quellon");
  }
}

QString RheDlgAddCamera::PreviewTipText(const CCamera* previewed, int availableCount) {
  if (!previewed)
    return availableCount == 0 ? QStringLiteral("No cameras available.\n\nSerial number: Emulator")
                               : QStringLiteral("Cameras available: %1\n\nSerial number: Emulator").arg(availableCount);
  const CCameraDevice* device = previewed->GetDevice();
  switch (previewed->GetKind()) {
    case CCamera::KIND_USB: {
      const auto* usb = dynamic_cast<const CUsbCameraDevice*>(device);
      if (!usb) break;
      // The device's 16-byte identifier as GUID text.
      const auto& id = usb->GetIdentifier();
      const QUuid guid = QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(id.data()), 16));
      QString text;
      FormatString(text, LoadResStringPart(40001, 0), availableCount, Grouped(usb->GetSerialNumber()), usb->GetFirmwareText(),
                   usb->GetDevicePath(), guid.toString(QUuid::WithBraces).toUpper());
      return text;
    }
    case CCamera::KIND_GIGE_AREA:
    case CCamera::KIND_GIGE_LINESCAN: {
      const auto* gige = dynamic_cast<const CGigECameraDevice*>(device);
      if (!gige) break;
      const int piece = previewed->GetKind() == CCamera::KIND_GIGE_AREA ? 3 : 1;
      QString text;
      FormatString(text, LoadResStringPart(40001, piece), availableCount, Grouped(gige->GetSerialNumber()),
                   gige->GetFirmwareText(), gige->GetMacText(), gige->GetIpText());
      return text;
    }
    default:
      break;
  }
  return QStringLiteral("Quellon");
}

bool RheDlgAddCamera::OnInitControls() {
  FillLists();
  ChoosePreview(m_host.AvailableCameras().empty() ? nullptr : m_host.AvailableCameras().front());
  m_timer.start(500);
  m_slot->SetAllowedRange(1, std::max(1, m_host.GetSlotCount()));
  ShowSlotOfSelectedNumber();
  return true;
}

void RheDlgAddCamera::FillLists() {
  m_filling = true;
  std::vector<int> numbers;
  for (const CCamera* camera : m_host.JobCameras()) numbers.push_back(camera->number);
  m_freeNumbers = FreeCameraNumbers(numbers, m_host.GetMaxCameras());

  m_combo->clear();
  for (const CCamera* camera : m_host.AvailableCameras()) m_combo->addItem(CameraEntryText(*camera), 1);
  m_combo->addItem(LoadResStringPart(40002, 0), 1);
  m_combo->setCurrentIndex(0);
  for (const CCamera* camera : m_host.JobCameras()) m_combo->addItem(CameraEntryText(*camera), 0);

  m_numbers->clear();
  for (int n : m_freeNumbers) m_numbers->addItem(QString::number(n));
  m_numbers->setCurrentRow(0);
  m_filling = false;
  ShowSlotOfSelectedNumber();
}

void RheDlgAddCamera::StopPreview() {
  m_host.SetPreviewInstance(-1);
  if (m_previewImage) m_previewImage->Release();
  m_previewImage = nullptr;
  if (m_previewed && m_previewed->GetDevice()) m_previewed->GetDevice()->Stop();
  m_previewed = nullptr;
}

void RheDlgAddCamera::ChoosePreview(CCamera* camera) {
  StopPreview();
  if (camera && camera->GetDevice()) {
    m_previewed = camera;
    CCameraDevice* device = camera->GetDevice();
    m_host.SetPreviewInstance(device->GetInstance());
    device->SetTriggerMode(0);
    if (auto* gige = dynamic_cast<CGigEAreaDevice*>(device))
      gige->SetLedEnabled(true, true);
    else
      device->SetEnableLed(true);
    device->Start();
  }
  UpdatePreviewTip();
  m_preview->update();
  m_preview->setPixmap(QPixmap::fromImage(RenderPreview()));
}

void RheDlgAddCamera::UpdatePreviewTip() {
  const QString tip = PreviewTipText(m_previewed, int(m_host.AvailableCameras().size()));
  m_preview->setToolTip(tip);
}

void RheDlgAddCamera::OnComboChanged(int index) {
  if (m_filling) return;
  const std::vector<CCamera*>& available = m_host.AvailableCameras();
  ChoosePreview(index >= 0 && size_t(index) < available.size() ? available[size_t(index)] : nullptr);
}

void RheDlgAddCamera::ShowSlotOfSelectedNumber() {
  const int row = m_numbers->currentRow();
  if (row < 0 || size_t(row) >= m_freeNumbers.size()) return;
  const int slot = m_host.GetCameraSlot(m_freeNumbers[size_t(row)] - 1);
  m_slot->setValue(slot < 0 ? 1 : slot + 1);
}

void RheDlgAddCamera::PauseCamera(CCamera* camera) {
  if (!camera || std::find(m_paused.begin(), m_paused.end(), camera) != m_paused.end()) return;
  m_paused.push_back(camera);
  if (CCameraDevice* device = camera->GetDevice()) device->Stop();
}

void RheDlgAddCamera::SetPreviewImage(CCameraImage* image) {
  if (m_previewImage) m_previewImage->Release();
  m_previewImage = image;
}

void RheDlgAddCamera::onTimer(int id) {
  if (id != kPreviewTimer) return;
  const QImage image = RenderPreview();
  m_preview->setPixmap(QPixmap::fromImage(image));
  // A screen reader (and the scenarios) learn whether a picture shows.
  m_preview->setAccessibleDescription(m_preview->toolTip() + QStringLiteral("\n\n") +
                                      (m_previewed ? (m_previewImage ? QStringLiteral("Live image")
                                                                     : LoadResStringPart(40002, 1))
                                                   : LoadResStringPart(40002, 0)));
}

QImage RheDlgAddCamera::RenderPreview() const {
  QImage canvas(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
  canvas.fill(palette().color(QPalette::Button));
  QPainter p(&canvas);
  p.setPen(CameraDrawing::kTextColour);
  p.setBackground(Qt::white);
  p.setBackgroundMode(Qt::OpaqueMode);
  const QRect all(0, 0, kPreviewWidth, kPreviewHeight);
  if (!m_previewed) {
    p.drawText(all, Qt::AlignCenter, LoadResStringPart(40002, 0));
    return canvas;
  }
  bool drawn = false;
  if (m_previewImage && m_previewImage->Lock()) {
    const QImage pixels = CameraDrawing::WrapCameraImage(*m_previewImage);
    if (!pixels.isNull() && pixels.width() > 0 && pixels.height() > 0) {
      // Scaled by the smaller factor to fit, centred.
      const double scale = std::min(double(kPreviewWidth) / pixels.width(), double(kPreviewHeight) / pixels.height());
      const QSize size(int(pixels.width() * scale), int(pixels.height() * scale));
      const QRect target((kPreviewWidth - size.width()) / 2, (kPreviewHeight - size.height()) / 2, size.width(),
                         size.height());
      p.drawImage(target, pixels);
      drawn = true;
    }
    m_previewImage->Unlock();
  }
  if (!drawn) p.drawText(all, Qt::AlignCenter, LoadResStringPart(40002, 1));
  return canvas;
}

void RheDlgAddCamera::OnCameraAdded(CCamera*) {
  FillLists();
  ChoosePreview(m_host.AvailableCameras().empty() ? nullptr : m_host.AvailableCameras().front());
}

void RheDlgAddCamera::OnCameraRemoved(CCamera* camera) {
  // The camera has left the list (its device may be gone): it is not touched again.
  if (camera == m_previewed) {
    m_host.SetPreviewInstance(-1);
    if (m_previewImage) m_previewImage->Release();
    m_previewImage = nullptr;
    m_previewed = nullptr;
  }
  m_paused.erase(std::remove(m_paused.begin(), m_paused.end(), camera), m_paused.end());
  FillLists();
  ChoosePreview(m_host.AvailableCameras().empty() ? nullptr : m_host.AvailableCameras().front());
}

void RheDlgAddCamera::OnAssign() {
  // The slot as typed: a number outside the line's slots is refused, never replaced.
  int slot = 0;
  const int slotCount = std::max(1, m_host.GetSlotCount());
  if (!m_slot->CheckValue(slot, QStringLiteral("Please enter an integer between 1 and %1.").arg(slotCount))) return;
  m_slotNumber = slot;
  const int row = m_numbers->currentRow();
  if (row < 0 || size_t(row) >= m_freeNumbers.size()) return;
  m_chosenNumber = m_freeNumbers[size_t(row)];
  m_externalChosen = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
  if (m_host.AddChosenCamera(*this)) {
    FillLists();
    ChoosePreview(m_host.AvailableCameras().empty() ? nullptr : m_host.AvailableCameras().front());
  }
}
