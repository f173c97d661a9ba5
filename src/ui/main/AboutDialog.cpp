#include "AboutDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QStringList>

#include "ui/framework/ProgramIcons.h"

CAboutDialog::CAboutDialog(const CAboutVersions& versions, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("About Zentrova"));
  auto* icon = new QLabel(this);
  icon->setPixmap(GetProgramPixmap(ProgramIcon::Application, 32));
  m_program = new QLabel(ProgramText(versions), this);
  m_versions = new QLabel(VersionsText(versions), this);
  m_versions->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* grid = new QGridLayout(this);
  grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(m_program, 0, 1);
  grid->addWidget(m_versions, 1, 1);
  grid->addWidget(buttons, 2, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setVerticalSpacing(12);
}

QString CAboutDialog::ProgramText(const CAboutVersions& v) {
  return QString::asprintf("Orlun Zentrova Version %d.%d.%d.%d", v.program[0], v.program[1], v.program[2], v.program[3]);
}

QString CAboutDialog::ControllerText(unsigned required, unsigned first) {
  return QString::asprintf("%04X.%X / %04X.%X", required >> 16, required & 0xFFFFu, first >> 16, first & 0xFFFFu);
}

QString CAboutDialog::VersionsText(const CAboutVersions& v) {
  const QString controller = ControllerText(v.controllerRequired, v.controllerFirst);
  return QString::asprintf(
      "USB Camera driver:  %d.%d.%d.%d / %d.%d.%d.%d\nUSB Camera firmware:  %d.%d.%d\nGigE Camera firmware: %d.%d.%d\n"
      "Decoding library: %d.%d.%d.%d / %d.%d.%d.%d\nI/O controller: %s",
      v.driverRequired[0], v.driverRequired[1], v.driverRequired[2], v.driverRequired[3], v.driverFound[0],
      v.driverFound[1], v.driverFound[2], v.driverFound[3], v.cameraFirmware[0], v.cameraFirmware[1],
      v.cameraFirmware[2], v.gigeFirmware[0], v.gigeFirmware[1], v.gigeFirmware[2], v.decodingRequired[0],
      v.decodingRequired[1], v.decodingRequired[2], v.decodingRequired[3], v.decodingFound[0], v.decodingFound[1],
      v.decodingFound[2], v.decodingFound[3], qUtf8Printable(controller));
}

std::array<int, 4> CAboutDialog::SplitVersion(const QString& text) {
  std::array<int, 4> out{};
  const QStringList parts = text.split(QLatin1Char('.'));
  for (int i = 0; i < 4 && i < parts.size(); ++i) {
    bool ok = false;
    const int value = parts[i].trimmed().toInt(&ok);
    out[size_t(i)] = ok ? value : 0;
  }
  return out;
}
