#include "DialogIoTest.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Utilities.h"
#include "tracking/Diverter.h"
#include "tracking/IoController.h"

namespace {
// A number with a ',' after every three digits; signed: with its sign, '+' for 0 and up.
QString Thousands(qint64 value, bool signedText = false) {
  QString digits;
  FormatThousands(static_cast<unsigned long long>(value < 0 ? -value : value), digits);
  if (value < 0) return QLatin1Char('-') + digits;
  return signedText ? QLatin1Char('+') + digits : digits;
}
}  // namespace

CDialogTest::CDialogTest(CZentrova& engine, QWidget* parent)
    : QDialog(parent), m_engine(engine), m_versions(new QLabel(this)), m_encoders(new QLabel(this)),
      m_cameraCombo(new QComboBox(this)), m_diverterCombo(new QComboBox(this)),
      m_estopButton(new QPushButton(QStringLiteral("Activate E-Stop"), this)),
      m_divertButton(new QPushButton(QStringLiteral("Activate Divert"), this)) {
  setWindowTitle(QStringLiteral("I/O Test:"));
  // The engine hands its replies to this dialog from now until its window goes.
  m_engine.SetIoTestDialog(this);
  m_registered = true;

  auto* trigger = new QPushButton(QStringLiteral("Trigger Camera"), this);
  auto* query = new QPushButton(QStringLiteral("Query Encoders"), this);
  auto* ping = new QPushButton(QStringLiteral("Ping Controller(s)"), this);
  m_cameraCombo->setAccessibleName(QStringLiteral("Camera Number"));
  m_diverterCombo->setAccessibleName(QStringLiteral("Diverter Number"));
  m_versions->setWordWrap(true);
  m_versions->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_encoders->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_versions->setMinimumHeight(m_versions->fontMetrics().lineSpacing() * 2);
  m_encoders->setMinimumHeight(m_encoders->fontMetrics().lineSpacing() * 2);
  // The buttons share one width with room beside the widest caption, so that none is cut
  // and the column reads as one.
  int buttonWidth = 0;
  for (QPushButton* b : {m_estopButton, m_divertButton, trigger, query, ping}) {
    b->setAutoDefault(false);
    buttonWidth = std::max(buttonWidth, b->sizeHint().width());
  }
  buttonWidth += 2 * fontMetrics().averageCharWidth();
  for (QPushButton* b : {m_estopButton, m_divertButton, trigger, query, ping}) b->setMinimumWidth(buttonWidth);

  // Each number list is labelled with what it numbers, beside the button that uses it.
  auto* diverterLabel = new QLabel(QStringLiteral("&Diverter:"), this);
  diverterLabel->setBuddy(m_diverterCombo);
  auto* cameraLabel = new QLabel(QStringLiteral("C&amera:"), this);
  cameraLabel->setBuddy(m_cameraCombo);
  auto* outputs = new QGridLayout;
  outputs->addWidget(m_estopButton, 0, 0);
  outputs->addWidget(m_divertButton, 1, 0);
  outputs->addWidget(diverterLabel, 1, 1);
  outputs->addWidget(m_diverterCombo, 1, 2);
  outputs->addWidget(trigger, 2, 0);
  outputs->addWidget(cameraLabel, 2, 1);
  outputs->addWidget(m_cameraCombo, 2, 2);
  outputs->setColumnStretch(3, 1);
  auto* controllers = new QGridLayout;
  controllers->addWidget(ping, 0, 0, Qt::AlignTop);
  controllers->addWidget(m_versions, 0, 1);
  controllers->addWidget(query, 1, 0, Qt::AlignTop);
  controllers->addWidget(m_encoders, 1, 1);
  controllers->setColumnStretch(1, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(outputs);
  layout->addLayout(controllers);
  layout->addStretch(1);
  layout->addWidget(buttons);

  connect(m_estopButton, &QPushButton::clicked, this, &CDialogTest::OnActivateEStop);
  connect(m_divertButton, &QPushButton::clicked, this, &CDialogTest::OnActivateDivert);
  connect(trigger, &QPushButton::clicked, this, &CDialogTest::OnTriggerCamera);
  connect(query, &QPushButton::clicked, this, &CDialogTest::OnQueryEncoders);
  connect(ping, &QPushButton::clicked, this, &CDialogTest::OnPingControllers);
  for (QTimer* t : {&m_estopTimer, &m_divertTimer}) {
    t->setSingleShot(true);
    t->setInterval(kPulseMs);
  }
  connect(&m_estopTimer, &QTimer::timeout, this, [this] { OnTimer(kTimerEStopPulse); });
  connect(&m_divertTimer, &QTimer::timeout, this, [this] { OnTimer(kTimerDivertPulse); });
  m_encoderReplyTimer.setSingleShot(true);
  m_encoderReplyTimer.setInterval(kEncoderReplyMs);
  connect(&m_encoderReplyTimer, &QTimer::timeout, this,
          [this] { m_encoders->setText(QStringLiteral("Encoders: No Reply")); });

  m_controllerCount = m_engine.GetControllerCount();
  m_versions->setText(m_controllerCount < 2
                          ? QStringLiteral("Controller Version: (ping to query)")
                          : QString::asprintf("%d Controllers: (ping to query versions)", m_controllerCount));
  m_encoders->clear();
  for (int c = 0; c < CZentrova::kMaxCameras; ++c)
    if (m_engine.IsCameraInUse(c)) m_cameraCombo->addItem(QString::number(c + 1));
  for (int d = 0; d < CZentrova::kMaxDevices; ++d)
    if (m_engine.GetDiverter(d)) m_diverterCombo->addItem(QString::number(d + 1));
  if (m_cameraCombo->count() > 0) m_cameraCombo->setCurrentIndex(0);
  if (m_diverterCombo->count() > 0) m_diverterCombo->setCurrentIndex(0);
  resize(sizeHint().expandedTo(QSize(460, 0)));
}

CDialogTest::~CDialogTest() {
  EndPulses();
  Withdraw();
}

void CDialogTest::done(int result) {
  EndPulses();
  Withdraw();
  QDialog::done(result);
}

void CDialogTest::Withdraw() {
  if (!m_registered) return;
  m_registered = false;
  if (CZentrova::Get() == &m_engine && m_engine.GetIoTestDialog() == this) m_engine.SetIoTestDialog(nullptr);
}

void CDialogTest::SetControllerVersion(int controllerIndex, quint32 version) {
  if (controllerIndex < 0 || controllerIndex >= kMaxControllers) return;
  m_firmware[size_t(controllerIndex)] = version;
  UpdateVersions();
}

void CDialogTest::SetControllerCpld(int controllerIndex, int cpldVersion) {
  if (controllerIndex < 0 || controllerIndex >= kMaxControllers) return;
  m_cpld[size_t(controllerIndex)] = cpldVersion;
  UpdateVersions();
}

void CDialogTest::UpdateVersions() {
  QString text = m_controllerCount < 2 ? QStringLiteral("1 Controller. Version: ")
                                       : QString::asprintf("%d Controllers. Versions: ", m_controllerCount);
  for (int i = 0; i < m_controllerCount && i < kMaxControllers; ++i) {
    const quint32 v = m_firmware[size_t(i)];
    if (v != 0)
      text += QString::asprintf("%d=%X:%X ", i + 1, unsigned(v >> 16), unsigned(v & 0xFFFF));
    else
      text += QString::asprintf("%d=No Reply ", i + 1);
    const qint32 cpld = m_cpld[size_t(i)];
    text += cpld != 0 ? QString::asprintf("(cpld=%d), ", cpld) : QStringLiteral("(cpld=?), ");
  }
  while (text.endsWith(QLatin1Char(',')) || text.endsWith(QLatin1Char(' '))) text.chop(1);
  m_versions->setText(text);
}

void CDialogTest::SetEncoderState(bool spinning1, qint32 count1, int ticksInCycle1, bool spinning2, qint32 count2,
                                  int ticksInCycle2) {
  auto ticks = [](int value) {
    return (value & 0xFFFF) == 0xFFFF ? QString() : QString::asprintf(", Ticks-In-Cycle=%d", value);
  };
  auto state = [](bool spinning) { return spinning ? QStringLiteral("Spinning") : QStringLiteral("Not Spinning"); };
  const QString text =
      QStringLiteral("Encoder 1: %1, Count=%2 (%3)%4\nEncoder 2: %5, Count=%6 (%7)%8")
          .arg(state(spinning1), Thousands(count1), Thousands(qint64(count1) - m_previousCount1, true),
               ticks(ticksInCycle1), state(spinning2), Thousands(count2),
               Thousands(qint64(count2) - m_previousCount2, true), ticks(ticksInCycle2));
  m_encoderReplyTimer.stop();
  m_encoders->setText(text);
  m_previousCount1 = count1;
  m_previousCount2 = count2;
}

void CDialogTest::OnActivateEStop() {
  if (m_estopTimer.isActive()) return;
  // A pulse during a stop of the line must not release the stop's outputs at its end.
  m_estopWasOn = m_engine.AreEStopOutputsOn();
  m_engine.SetEStopOutputs(true);
  m_estopButton->setEnabled(false);
  m_estopTimer.start();
}

void CDialogTest::OnActivateDivert() {
  if (m_divertTimer.isActive()) return;
  bool ok = false;
  const int number = m_diverterCombo->currentText().toInt(&ok);
  CDiverter* diverter = ok ? m_engine.GetDiverter(number - 1) : nullptr;
  if (!diverter) return;
  m_divertIndex = number - 1;
  // The test fires the output whatever the diverter is thought to be doing now (a clear
  // of the line leaves it diverting): the command is sent, not skipped as already done.
  diverter->m_stateUnknown = true;
  diverter->Activate(true);
  m_divertButton->setEnabled(false);
  m_divertTimer.start();
}

bool CDialogTest::IsPulsing(int timerId) const {
  return timerId == kTimerEStopPulse ? m_estopTimer.isActive() : timerId == kTimerDivertPulse && m_divertTimer.isActive();
}

void CDialogTest::OnTimer(int timerId) {
  if (timerId == kTimerEStopPulse) {
    m_estopTimer.stop();
    // The outputs go off unless a stop of the line holds them (then they stay on).
    if (!m_estopWasOn && !m_engine.IsEStopActive() && !m_engine.IsJamRecoveryInProgress() &&
        !m_engine.GetJamRecoveryDialog())
      m_engine.SetEStopOutputs(false);
    m_estopButton->setEnabled(true);
  } else if (timerId == kTimerDivertPulse) {
    m_divertTimer.stop();
    if (CDiverter* diverter = m_divertIndex >= 0 ? m_engine.GetDiverter(m_divertIndex) : nullptr) {
      diverter->m_stateUnknown = true;
      diverter->Activate(false);
    }
    m_divertIndex = -1;
    m_divertButton->setEnabled(true);
  }
}

void CDialogTest::EndPulses() {
  if (m_estopTimer.isActive()) OnTimer(kTimerEStopPulse);
  if (m_divertTimer.isActive()) OnTimer(kTimerDivertPulse);
}

void CDialogTest::OnTriggerCamera() {
  bool ok = false;
  const int number = m_cameraCombo->currentText().toInt(&ok);
  if (ok) m_engine.TriggerCameraManually(number - 1);
}

void CDialogTest::OnQueryEncoders() {
  // The encoders' state comes from the first controller: the operator sees that it was
  // asked, and that it did not answer when no answer comes.
  const CIoController* first = m_engine.GetController(0);
  if (!first || !first->IsConnected()) {
    m_encoderReplyTimer.stop();
    m_encoders->setText(QStringLiteral("Encoders: No Controller Connected"));
    return;
  }
  m_engine.QueryEncoders();
  m_encoders->setText(QStringLiteral("Encoders: waiting for reply..."));
  m_encoderReplyTimer.start();
}

void CDialogTest::OnPingControllers() {
  m_controllerCount = m_engine.PingControllers();
  m_firmware.fill(0);
  m_cpld.fill(0);
  m_versions->setText(m_engine.GetControllerCount() < 2
                          ? QStringLiteral("Controller Version: waiting for reply...")
                          : QString::asprintf("%d Controller Versions: Waiting for replies...",
                                              m_engine.GetControllerCount()));
}
