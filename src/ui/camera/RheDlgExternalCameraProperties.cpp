#include "RheDlgExternalCameraProperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "RheDlgCameraPropertiesBase.h"
#include "cameras/Camera.h"
#include "ui/framework/WindowHelpers.h"
#include "CameraPropertiesHost.h"

RheDlgExternalCameraProperties::RheDlgExternalCameraProperties(ICameraPropertiesHost* view, QWidget* parent)
    : CDialogBase(kTemplateId, parent), m_view(view) {
  setWindowTitle(tr("External Camera Properties"));
  m_restoreSize = false;
  auto* grid = new QGridLayout;
  int row = 0;
  auto add = [&](const QString& caption, QWidget* control) {
    auto* label = new QLabel(caption, this);
    label->setBuddy(control);
    // A value shown in a label is named by its text; its caption labels it.
    if (!qobject_cast<QLabel*>(control)) control->setAccessibleName(caption);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1);
    ++row;
  };
  auto list = [this](const QStringList& items) {
    auto* combo = new QComboBox(this);
    combo->addItems(items);
    return combo;
  };
  m_camera = new QLabel(this);
  m_camera->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  m_status = new QLabel(this);
  m_status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  m_port = new QLineEdit(this);
  m_baud = list({"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000", "57600",
                 "115200", "128000", "256000"});
  m_baud->setEditable(true);
  m_baud->setValidator(new QIntValidator(kBaudMin, kBaudMax, m_baud));
  m_dataBitsList = list({"5", "6", "7", "8"});
  m_parityList = list({tr("None"), tr("Odd"), tr("Even"), tr("Mark"), tr("Space")});
  m_stopBitsList = list({"1", "1.5", "2"});
  m_handshakeList = list({tr("None"), tr("Hardware"), tr("Software")});
  m_logDataBox = new QCheckBox(tr("Log data"), this);
  m_slotEdit = new CPropertySpinEdit(this);
  add(tr("Camera:"), m_camera);
  m_camera->setAccessibleDescription(tr("Camera:"));
  add(tr("Status:"), m_status);
  m_status->setAccessibleDescription(tr("Status:"));
  add(tr("Com. port:"), m_port);
  add(tr("Baud rate:"), m_baud);
  add(tr("Data bits:"), m_dataBitsList);
  add(tr("Parity:"), m_parityList);
  add(tr("Stop bits:"), m_stopBitsList);
  add(tr("Handshake:"), m_handshakeList);
  grid->addWidget(m_logDataBox, row++, 1);
  add(tr("Slot*:"), m_slotEdit);
  grid->setColumnStretch(1, 1);

  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(tr("OK"), this);
  ok->setDefault(true);
  auto* apply = new QPushButton(tr("Apply"), this);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(apply);
  buttons->addWidget(cancel);
  connect(ok, &QPushButton::clicked, this, &RheDlgExternalCameraProperties::accept);
  connect(apply, &QPushButton::clicked, this, [this] { ApplyChanges(); });
  connect(cancel, &QPushButton::clicked, this, &RheDlgExternalCameraProperties::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
}

bool RheDlgExternalCameraProperties::DoDataExchange(bool saveAndValidate) {
  auto setIndex = [](QComboBox* combo, int index) { combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1); };
  if (!saveAndValidate) {
    m_port->setText(m_portName);
    m_baud->setEditText(QString::number(m_baudRate));
    setIndex(m_dataBitsList, m_dataBits);
    setIndex(m_parityList, m_parity);
    setIndex(m_stopBitsList, m_stopBits);
    setIndex(m_handshakeList, m_handshake);
    m_logDataBox->setChecked(m_logData != 0);
    m_slotEdit->SetValue(m_slot);
    return true;
  }
  bool ok = false;
  const int baud = m_baud->currentText().trimmed().toInt(&ok);
  if (!ok) return FailDdxWithMessage(QStringLiteral("Please enter an integer."), m_baud, true);
  if (baud < kBaudMin || baud > kBaudMax)
    return FailDdxWithMessage(QStringLiteral("Please enter an integer between %1 and %2.").arg(kBaudMin).arg(kBaudMax),
                              m_baud, true);
  // The slot goes to the tracking engine: it must name one of its slots.
  const int slotCount = RheDlgCameraPropertiesBase::EngineSlotCount();
  const int slot = m_slotEdit->GetText().trimmed().toInt(&ok);
  if (!ok || slot < 1 || slot > slotCount)
    return FailDdxWithMessage(QStringLiteral("Please enter an integer between 1 and %1.").arg(slotCount), m_slotEdit, true);
  m_portName = m_port->text().trimmed();
  m_baudRate = baud;
  m_dataBits = std::max(0, m_dataBitsList->currentIndex());
  m_parity = std::max(0, m_parityList->currentIndex());
  m_stopBits = std::max(0, m_stopBitsList->currentIndex());
  m_handshake = std::max(0, m_handshakeList->currentIndex());
  m_logData = m_logDataBox->isChecked() ? 1 : 0;
  m_slot = slot;
  return true;
}

bool RheDlgExternalCameraProperties::OnInitControls() {
  DoDataExchange(false);
  const CCamera* camera = m_view ? m_view->GetSelectedCamera() : nullptr;
  if (camera) m_camera->setText(QString::number(camera->number));
  m_slotEdit->SetRange(1, RheDlgCameraPropertiesBase::EngineSlotCount());
  RefreshStatus();
  adjustSize();
  return true;
}

void RheDlgExternalCameraProperties::RefreshStatus() {
  const CCamera* camera = m_view ? m_view->GetSelectedCamera() : nullptr;
  m_status->setText(camera && camera->IsConnected() ? tr("Open") : tr("NOT OPEN"));
}

bool RheDlgExternalCameraProperties::ApplyChanges() {
  if (!DoDataExchange(true)) return false;
  CCamera* camera = m_view ? m_view->GetSelectedCamera() : nullptr;
  if (!camera || camera->GetKind() != CCamera::KIND_EXTERNAL) return false;
  m_view->ApplyExternalProperties(*this);
  RefreshStatus();
  adjustSize();
  return true;
}

void RheDlgExternalCameraProperties::accept() {
  if (ApplyChanges()) CDialogBase::accept();
}
