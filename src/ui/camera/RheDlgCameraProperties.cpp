#include "RheDlgCameraProperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

#include "cameras/Camera.h"
#include "cameras/CameraKinds.h"
#include "cameras/usb/UsbCameraDevice.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "ui/framework/WindowHelpers.h"
#include "CameraPropertiesHost.h"

namespace {
}  // namespace

QString FrameRateText(const CCamera* camera) {
  if (!camera || !camera->GetDevice() || camera->frameRate < 0) return QStringLiteral("--.-");
  return QString::number(camera->frameRate / 10.0, 'f', 1);
}

// --- CAreaSettingsControls ----------------------------------------------------------------------

void CAreaSettingsControls::Build(QWidget* parent) {
  box = new QWidget(parent);
  saveImages = new QCheckBox(QObject::tr("Save images"), box);
  invertImages = new QCheckBox(QObject::tr("Invert images"), box);
  auto* delayLabel = new QLabel(QObject::tr("Trigger delay*:"), box);
  triggerDelay = new QLineEdit(box);
  triggerDelay->setAccessibleName(QObject::tr("Trigger delay*:"));
  // Digits only, as the edit's number style allows.
  triggerDelay->setValidator(new QIntValidator(0, 999999999, triggerDelay));
  delayLabel->setBuddy(triggerDelay);
  companding = new QCheckBox(QObject::tr("Companding"), box);
  enableLed = new QCheckBox(QObject::tr("Enable LED"), box);
  auto* vRefLabel = new QLabel(QObject::tr("VRef ADC:"), box);
  vRef = new QComboBox(box);
  for (int i = 0; i < 8; ++i) vRef->addItem(QString::number(i));
  vRef->setAccessibleName(QObject::tr("VRef ADC:"));
  vRefLabel->setBuddy(vRef);
  setDefaults = new QPushButton(QObject::tr("Set to defaults"), box);

  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(saveImages, 0, 0);
  grid->addWidget(invertImages, 1, 0);
  grid->addWidget(delayLabel, 2, 0);
  grid->addWidget(triggerDelay, 2, 1);
  grid->addWidget(companding, 0, 2);
  grid->addWidget(enableLed, 1, 2);
  grid->addWidget(vRefLabel, 2, 2);
  grid->addWidget(vRef, 2, 3);
  grid->addWidget(setDefaults, 3, 2, 1, 2);
  grid->setColumnStretch(1, 1);
}

bool CAreaSettingsControls::Exchange(bool save, int& compandingValue, int& vRefValue, int& led, int& saveValue,
                                     int& invert, int& delay) const {
  if (save) {
    bool ok = false;
    const int d = triggerDelay->text().trimmed().toInt(&ok);
    if (!ok) {
      FailDdxWithMessage(QStringLiteral("Please enter an integer."), triggerDelay, true);
      return false;
    }
    delay = d;
    compandingValue = companding->isChecked() ? 1 : 0;
    vRefValue = std::max(0, vRef->currentIndex());
    led = enableLed->isChecked() ? 1 : 0;
    saveValue = saveImages->isChecked() ? 1 : 0;
    invert = invertImages->isChecked() ? 1 : 0;
    return true;
  }
  companding->setChecked(compandingValue != 0);
  vRef->setCurrentIndex(vRefValue >= 0 && vRefValue < vRef->count() ? vRefValue : -1);
  enableLed->setChecked(led != 0);
  saveImages->setChecked(saveValue != 0);
  invertImages->setChecked(invert != 0);
  triggerDelay->setText(QString::number(delay));
  return true;
}

// --- CIdentityRows -----------------------------------------------------------------------------

CIdentityRows::CIdentityRows(QWidget* parent) : m_parent(parent), m_grid(new QGridLayout) {}

QLabel* CIdentityRows::Add(const QString& caption) {
  const int row = m_grid->rowCount();
  auto* label = new QLabel(caption, m_parent);
  QLabel* value = new QLabel(m_parent);
  value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long value (a device path) is cut at the row's end rather than widening the dialog
  // past its other column; the accessible name keeps the whole text.
  value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  value->setMinimumWidth(220);
  value->setAccessibleDescription(caption);
  label->setBuddy(value);
  m_grid->addWidget(label, row, 0);
  m_grid->addWidget(value, row, 1);
  m_grid->setColumnStretch(1, 1);
  return value;
}

// --- RheDlgAreaCameraProperties ----------------------------------------------------------------

RheDlgAreaCameraProperties::RheDlgAreaCameraProperties(int templateId, ICameraPropertiesHost* view, QWidget* parent)
    : RheDlgCameraPropertiesBase(templateId, view, parent) {
  m_timer.setInterval(1000);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(kFrameRateTimer); });
}

void RheDlgAreaCameraProperties::LayOut(CIdentityRows& rows, QWidget* extra) {
  QList<QWidget*> parts{m_controls.box};
  if (extra) parts.append(extra);
  LayOutDialog(rows.GetLayout(), parts);

  connect(m_controls.setDefaults, &QPushButton::clicked, this, &RheDlgAreaCameraProperties::OnSetDefaults);
}

bool RheDlgAreaCameraProperties::DoDataExchange(bool saveAndValidate) {
  if (!RheDlgCameraPropertiesBase::DoDataExchange(saveAndValidate)) return false;
  return m_controls.Exchange(saveAndValidate, m_companding, m_vRef, m_enableLed, m_saveImages, m_invertImages,
                             m_triggerDelay);
}

bool RheDlgAreaCameraProperties::OnInitControls() {
  RefreshFrameRate();
  m_timer.start();
  return RheDlgCameraPropertiesBase::OnInitControls();
}

void RheDlgAreaCameraProperties::OnTimer(int id) {
  if (id == kFrameRateTimer) RefreshFrameRate();
}

void RheDlgAreaCameraProperties::RefreshFrameRate() { m_frameRate->setText(FrameRateText(GetCamera())); }

void RheDlgAreaCameraProperties::OnSetDefaults() {
  const CCamera* camera = GetCamera();
  if (!camera) return;
  const CCameraDefaults& d = camera->GetSettings().CameraDefaults;
  m_companding = d.Companding ? 1 : 0;
  m_vRef = d.VRefADC;
  m_enableLed = d.EnableLED ? 1 : 0;
  // Every control shows the members again: edits not yet taken over are dropped.
  DoDataExchange(false);
  OnLightEnable();
  OnGeometryEnable();
}

// --- RheDlgCameraProperties --------------------------------------------------------------------

RheDlgCameraProperties::RheDlgCameraProperties(ICameraPropertiesHost* view, QWidget* parent)
    : RheDlgAreaCameraProperties(kTemplateId, view, parent) {
  setWindowTitle(tr("Camera Properties"));
  CIdentityRows rows(this);
  m_camera = rows.Add(tr("Camera:"));
  m_serial = rows.Add(tr("Serial #:"));
  m_firmware = rows.Add(tr("Firmware version:"));
  m_devicePath = rows.Add(tr("Device path:"));
  m_guid = rows.Add(tr("GUID:"));
  m_frameRate = rows.Add(tr("Frame/second:"));
  m_controls.Build(this);
  LayOut(rows, nullptr);
}

QSize RheDlgCameraProperties::GetImageSize() const {
  const CCamera* camera = GetCamera();
  return camera ? camera->GetSensorSize() : QSize();
}

bool RheDlgCameraProperties::OnInitControls() {
  DoDataExchange(false);
  const CCamera* camera = GetCamera();
  if (camera) {
    m_camera->setText(QString::number(camera->number));
    const int serial = CameraSerialNumber(*camera);
    m_serial->setText(serial == -1 ? LoadResStringPart(40011, 0) : QString::number(serial));
  }
  const auto* device = camera ? dynamic_cast<const CUsbCameraDevice*>(camera->GetDevice()) : nullptr;
  if (device) {
    m_firmware->setText(device->GetFirmwareText());
    m_devicePath->setText(device->GetDevicePath());
    const auto& id = device->GetIdentifier();
    const QUuid guid = QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(id.data()), 16));
    m_guid->setText(guid.toString(QUuid::WithBraces).toUpper());
  } else {
    const QString notConnected = LoadResStringPart(40011, 1);
    m_firmware->setText(notConnected);
    m_devicePath->setText(notConnected);
    m_guid->setText(notConnected);
  }
  return RheDlgAreaCameraProperties::OnInitControls();
}

void RheDlgCameraProperties::ApplyToView() {
  if (m_view) m_view->ApplyUsbProperties(*this);
}
