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
#include "CameraPropertiesHost.h"

namespace {
}  // namespace

void CNetworkIdentityRows::Build(CIdentityRows& rows) {
  camera = rows.Add(QObject::tr("Camera:"));
  serial = rows.Add(QObject::tr("Serial #:"));
  firmware = rows.Add(QObject::tr("Firmware version:"));
  mac = rows.Add(QObject::tr("Mac address:"));
  ip = rows.Add(QObject::tr("IP Address:"));
  frameRate = rows.Add(QObject::tr("Frame/second:"));
}

void CNetworkIdentityRows::Show(const CCamera* cam, const QString* configuredMac) {
  if (cam) {
    camera->setText(QString::number(cam->number));
    const int number = CameraSerialNumber(*cam);
    QString grouped;
    FormatInt(grouped, number, true);
    serial->setText(number == -1 ? LoadResStringPart(40011, 0) : grouped);
  }
  const auto* device = cam ? dynamic_cast<const CGigECameraDevice*>(cam->GetDevice()) : nullptr;
  if (device) {
    firmware->setText(device->GetFirmwareText());
    mac->setText(device->GetMacText());
    ip->setText(device->GetIpText());
  } else {
    firmware->setText(LoadResStringPart(40011, 1));
    if (configuredMac) mac->setText(*configuredMac);
    ip->clear();
  }
}

RheDlgGigECameraProperties::RheDlgGigECameraProperties(ICameraPropertiesHost* view, QWidget* parent)
    : RheDlgAreaCameraProperties(kTemplateId, view, parent) {
  setWindowTitle(tr("Tavrin GigE Camera Properties"));
  CIdentityRows rows(this);
  m_identity.Build(rows);
  m_frameRate = m_identity.frameRate;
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

  LayOut(rows, sizeGroup);
}

QSize RheDlgGigECameraProperties::GetImageSize() const {
  const int choice = m_large->isChecked() ? 1 : m_small->isChecked() ? 0 : m_imageSize;
  const QSize size = CGigEAreaCamera::GetSensorSizeFor(choice);
  const CCamera* camera = GetCamera();
  return camera && camera->IsTurnedQuarter() ? size.transposed() : size;
}

bool RheDlgGigECameraProperties::DoDataExchange(bool saveAndValidate) {
  if (!RheDlgAreaCameraProperties::DoDataExchange(saveAndValidate)) return false;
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
  const bool area = camera && camera->GetKind() == CCamera::KIND_GIGE_AREA;
  m_identity.Show(camera, area ? &static_cast<const CGigEAreaCamera*>(camera)->macAddress : nullptr);
  return RheDlgAreaCameraProperties::OnInitControls();
}

void RheDlgGigECameraProperties::ApplyToView() {
  if (m_view) m_view->ApplyGigEProperties(*this);
}
