#include "DlgOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

RheDlgOptions::RheDlgOptions(QWidget* parent) : CDialogBase(kTemplateId, parent) {
  setWindowTitle(tr("Options"));
  auto* group = new QGroupBox(tr("System Display"), this);
  m_diverters = new QCheckBox(tr("Show disabled diverters"), group);
  m_printers = new QCheckBox(tr("Show disabled printers"), group);
  m_controllers = new QComboBox(group);
  m_controllers->addItems({tr("On left"), tr("On right"), tr("Don't display")});
  m_controllers->setAccessibleName(tr("Display controllers:"));
  auto* form = new QFormLayout;
  form->addRow(m_diverters);
  form->addRow(m_printers);
  form->addRow(tr("Display controllers:"), m_controllers);
  group->setLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &RheDlgOptions::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &RheDlgOptions::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
  m_restoreSize = false;
}

void RheDlgOptions::SetValues(bool showDisabledDiverters, bool showDisabledPrinters, unsigned controllerDisplay) {
  m_showDisabledDiverters = showDisabledDiverters;
  m_showDisabledPrinters = showDisabledPrinters;
  m_controllerDisplay = controllerDisplay;
  m_diverters->setChecked(showDisabledDiverters);
  m_printers->setChecked(showDisabledPrinters);
  m_controllers->setCurrentIndex(controllerDisplay < unsigned(m_controllers->count()) ? int(controllerDisplay) : -1);
}

void RheDlgOptions::accept() {
  m_showDisabledDiverters = m_diverters->isChecked();
  m_showDisabledPrinters = m_printers->isChecked();
  if (m_controllers->currentIndex() >= 0) m_controllerDisplay = unsigned(m_controllers->currentIndex());
  CDialogBase::accept();
}
