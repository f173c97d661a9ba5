#include "DialogControllerInfo.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "tracking/IoController.h"

namespace {
const char* const kCaptions[CDialogControllerInfo::kRows] = {
    "Controller Num:", "Interface Method:", "Interface Parameters:", "Connected:", "Firmware Version:", "Logic Version:"};
const QLatin1String kUnknown("???");
}  // namespace

QString CDialogControllerInfo::VersionText(quint32 version) {
  return QString::asprintf("%X:%X", unsigned(version >> 16), unsigned(version & 0xFFFF));
}

CDialogControllerInfo::CDialogControllerInfo(int controllerIndex, QWidget* parent)
    : QDialog(parent), m_index(controllerIndex), m_pingReply(new QLabel(this)),
      m_ping(new QPushButton(QStringLiteral("Ping Now"), this)) {
  setWindowTitle(QStringLiteral("Controller"));
  auto* form = new QFormLayout;
  for (int row = 0; row < kRows; ++row) {
    m_values[row] = new QLabel(QStringLiteral("-"), this);
    auto* caption = new QLabel(QString::fromLatin1(kCaptions[row]), this);
    caption->setBuddy(m_values[row]);
    m_values[row]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(caption, m_values[row]);
  }
  m_pingReply->setAccessibleName(QStringLiteral("Ping Reply"));
  auto* pingRow = new QHBoxLayout;
  pingRow->addWidget(m_ping);
  pingRow->addWidget(m_pingReply, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_ping, &QPushButton::clicked, this, &CDialogControllerInfo::OnPingNow);
  m_ping->setAutoDefault(false);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(pingRow);
  layout->addWidget(buttons);

  // The dialog takes the version replies from now until its window goes.
  if (CZentrova* engine = CZentrova::Get()) {
    engine->SetControllerInfoDialog(this);
    m_registered = true;
  }
  connect(this, &QDialog::finished, this, &CDialogControllerInfo::Withdraw);

  m_values[kNumber]->setText(QString::number(m_index + 1));
  CZentrova* engine = CZentrova::Get();
  CIoController* controller = engine ? engine->GetController(m_index) : nullptr;
  if (controller) {
    const CControllerEntry& entry = engine->GetControllerEntry(m_index);
    const bool serial = controller->GetLinkKind() == CIoController::kLinkSerial;
    if (serial) {
      m_values[kInterface]->setText(QStringLiteral("Serial (RS-232)"));
      m_values[kParameters]->setText(QString::asprintf("COM%d,%d BAUD,N-8-1", entry.serialPort, entry.baudRate));
    } else {
      m_values[kInterface]->setText(QStringLiteral("Ethernet (Tcp/Ip)"));
      m_values[kParameters]->setText(entry.tcpAddress);
    }
    if (controller->IsConnected()) {
      m_values[kConnected]->setText(serial ? QStringLiteral("Port Opened Ok") : QStringLiteral("YES"));
      const quint32 firmware = controller->m_firmwareVersion;
      m_values[kFirmware]->setText(firmware ? VersionText(firmware) : QString(kUnknown));
      const quint32 logic = controller->m_cpldVersion;
      m_values[kLogic]->setText(logic ? QString::number(int(logic)) : QString(kUnknown));
    } else {
      m_values[kConnected]->setText(QStringLiteral("NO"));
      m_values[kFirmware]->setText(kUnknown);
      m_values[kLogic]->setText(kUnknown);
      m_ping->setEnabled(false);
    }
  }
  m_pingReply->clear();
}

CDialogControllerInfo::~CDialogControllerInfo() { Withdraw(); }

void CDialogControllerInfo::Withdraw() {
  if (!m_registered) return;
  m_registered = false;
  // Later replies reach no dialog (the engine may already be gone at shut-down).
  CZentrova* engine = CZentrova::Get();
  if (engine && engine->GetControllerInfoDialog() == this) engine->SetControllerInfoDialog(nullptr);
}

void CDialogControllerInfo::OnVersion(int controllerIndex, quint32 firmwareVersion) {
  m_ping->setEnabled(true);
  m_pingReply->clear();
  if (controllerIndex == m_index) m_values[kFirmware]->setText(VersionText(firmwareVersion));
}

void CDialogControllerInfo::OnCpld(int controllerIndex, int cpldVersion) {
  if (controllerIndex == m_index) m_values[kLogic]->setText(QString::number(cpldVersion));
}

void CDialogControllerInfo::OnPingNow() {
  CZentrova* engine = CZentrova::Get();
  CIoController* controller = engine ? engine->GetController(m_index) : nullptr;
  if (!controller) return;
  controller->Ping();
  m_values[kFirmware]->setText(kUnknown);
  m_values[kLogic]->setText(kUnknown);
  m_pingReply->setText(QStringLiteral("Waiting for reply..."));
}
