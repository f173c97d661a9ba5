#include "RheDlgGigECameraProperties.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "cameras/Camera.h"
#include "cameras/CameraKinds.h"
#include "cameras/network/GigECameraDevice.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "core/TextUtil.h"
#include "ui/main/KovCameraView.h"

namespace {
QString ResPart(int id, int part) {
  QString text;
  LoadResStringPart(text, id, part);
  return text;
}
}  // namespace

RheDlgGigECameraProperties::RheDlgGigECameraProperties(KovCameraView* view, QWidget* parent)
    : RheDlgCameraPropertiesBase(kTemplateId, view, parent) {
  setWindowTitle(tr("Tavrin GigE Camera Properties"));
  CIdentityRows rows(this);
  m_camera = rows.Add(tr("Camera:"));
  m_serial = rows.Add(tr("Serial #:"));
  m_firmware = rows.Add(tr("Firmware version:"));
  m_mac = rows.Add(tr("Mac address:"));
  m_ip = rows.Add(tr("IP Address:"));
  m_frameRate = rows.Add(tr("Frame/second:"));
  m_controls.Build(this);

  auto* sizeGroup = new QGroupBox(tr("Image Size"), this);
  sizeGroup->setAccessibleName(tr("Image Size"));
  m_small = new QRadioButton(tr("640 x 480"), sizeGroup);
  m_large = new QRadioButton(tr("752 x 480"), sizeGroup);
  auto* buttons = new QButtonGroup(sizeGroup);
  buttons->addButton(m_small, 0);
  buttons->addButton(m_large, 1);
  auto* sizeRow = new QHBoxLayout(sizeGroup);
  sizeRow->addWidget(m_small);
  sizeRow->addWidget(m_large);
  sizeRow->addStretch(1);

  auto* left = new QVBoxLayout;
  left->addLayout(rows.GetLayout());
  left->addWidget(m_controls.box);
  left->addWidget(sizeGroup);
  left->addStretch(1);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 1);
  columns->addWidget(GetCalibrationPart());
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addLayout(MakeButtonRow());

  connect(m_controls.setDefaults, &QPushButton::clicked, this, &RheDlgGigECameraProperties::OnSetDefaults);
  m_timer.setInterval(1000);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(kFrameRateTimer); });
}

QSize RheDlgGigECameraProperties::GetImageSize() const {
  const int choice = m_large->isChecked() ? 1 : m_small->isChecked() ? 0 : m_imageSize;
  const QSize size = CGigEAreaCamera::GetSensorSizeFor(choice);
  const CCamera* camera = GetCamera();
  return camera && camera->IsTurnedQuarter() ? size.transposed() : size;
}

bool RheDlgGigECameraProperties::DoDataExchange(bool saveAndValidate) {
  if (!RheDlgCameraPropertiesBase::DoDataExchange(saveAndValidate)) return false;
  if (!m_controls.Exchange(saveAndValidate, m_companding, m_vRef, m_enableLed, m_saveImages, m_invertImages,
                           m_triggerDelay))
    return false;
  if (saveAndValidate) {
    m_imageSize = m_large->isChecked() ? 1 : 0;
  } else {
    m_small->setChecked(m_imageSize == 0);
    m_large->setChecked(m_imageSize != 0);
  }
  return true;
}

bool RheDlgGigECameraProperties::OnInitControls() {
  DoDataExchange(false);
  const CCamera* camera = GetCamera();
  if (camera) {
    m_camera->setText(QString::number(camera->number));
    const int serial = CameraSerialNumber(*camera);
    QString grouped;
    FormatInt(grouped, serial, true);
    m_serial->setText(serial == -1 ? ResPart(40011, 0) : grouped);
  }
  const auto* device = camera ? dynamic_cast<const CGigECameraDevice*>(camera->GetDevice()) : nullptr;
  if (device) {
    m_firmware->setText(device->GetFirmwareText());
    m_mac->setText(device->GetMacText());
    m_ip->setText(device->GetIpText());
  } else {
    m_firmware->setText(ResPart(40011, 1));
    if (camera && camera->GetKind() == CCamera::KIND_GIGE_AREA)
      m_mac->setText(static_cast<const CGigEAreaCamera*>(camera)->macAddress);
    m_ip->clear();
  }
  RefreshFrameRate();
  m_timer.start();
  return RheDlgCameraPropertiesBase::OnInitControls();
}

void RheDlgGigECameraProperties::OnTimer(int id) {
  if (id == kFrameRateTimer) RefreshFrameRate();
}

void RheDlgGigECameraProperties::RefreshFrameRate() { m_frameRate->setText(FrameRateText(GetCamera())); }

void RheDlgGigECameraProperties::OnSetDefaults() {
  const CCamera* camera = GetCamera();
  if (!camera) return;
  const CCameraDefaults& d = camera->GetSettings().CameraDefaults;
  m_companding = d.Companding ? 1 : 0;
  m_vRef = d.VRefADC;
  m_enableLed = d.EnableLED ? 1 : 0;
  DoDataExchange(false);
  OnLightEnable();
  OnGeometryEnable();
}

void RheDlgGigECameraProperties::ApplyToView() {
  if (m_view) m_view->ApplyGigEProperties(*this);
}
