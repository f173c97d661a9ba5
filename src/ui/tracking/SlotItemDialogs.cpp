#include "SlotItemDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "tracking/Diverter.h"
#include "tracking/TavrinPrinter.h"
#include "tracking/Zentrova.h"
#include "ui/framework/WindowHelpers.h"

namespace {

// Shows the value in its field; on the accessibility bus the field reads as its value,
// labelled by the caption beside it.
void ShowValue(QLabel* field, const QString& text) {
  field->setText(text);
  field->setAccessibleName(text);
}

// A value field with its initial text, given its id, and its caption beside it.
QLabel* AddField(QFormLayout* form, const QString& caption, const QString& initial, int id, QWidget* parent) {
  auto* value = new QLabel(parent);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  SetControlId(value, id);
  ShowValue(value, initial);
  form->addRow(caption, value);
  return value;
}

QDialogButtonBox* AddOkCancel(QDialog* dialog, QVBoxLayout* layout) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return buttons;
}

}  // namespace

// --- Slot ---------------------------------------------------------------------------------------

CDialogSlot::CDialogSlot(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Slot"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  m_slotNumber = AddField(form, QStringLiteral("Slot:"), QStringLiteral("SLOT_NUM"), IDC_SLOT_NUM, this);
  AddOkCancel(this, layout);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDialogSlot::OnInitDialog() {
  m_initialised = true;
  ShowValue(m_slotNumber, QString::number(m_slotIndex + 1));
}

void CDialogSlot::showEvent(QShowEvent* event) {
  if (!m_initialised) OnInitDialog();
  QDialog::showEvent(event);
}

// --- Printer ------------------------------------------------------------------------------------

CDialogPrinter::CDialogPrinter(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Printer"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  m_id = AddField(form, QStringLiteral("Printer Id:"), QStringLiteral("PRINTER_ID"), IDC_PRINTER_ID, this);
  m_address = AddField(form, QStringLiteral("IP Address:"), QStringLiteral("PRINTER_IP_ADDRESS"), IDC_PRINTER_IP_ADDRESS, this);
  m_connected = AddField(form, QStringLiteral("Printer Online:"), QStringLiteral("PRINTER_CONNECTED"), IDC_PRINTER_CONNECTED, this);
  m_printMode = AddField(form, QStringLiteral("In print mode:"), QStringLiteral("PRINT_MODE"), IDC_PRINT_MODE, this);
  m_maxQueue = AddField(form, QStringLiteral("Max Print Que Len:"), QStringLiteral("MAX_Q_LEN"), IDC_MAX_Q_LEN, this);
  m_interfaceMode = AddField(form, QStringLiteral("Interface mode:"), QStringLiteral("INTERFACE_MODE"), IDC_INTERFACE_MODE, this);
  m_enabledBox = new QCheckBox(QStringLiteral("Printer Enabled"), this);
  SetControlId(m_enabledBox, IDC_ENABLED);
  layout->addWidget(m_enabledBox);
  AddOkCancel(this, layout);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QLabel* CDialogPrinter::GetField(int id) const {
  for (QLabel* field : {m_id, m_address, m_connected, m_printMode, m_maxQueue, m_interfaceMode})
    if (GetControlId(field) == id) return field;
  return nullptr;
}

void CDialogPrinter::OnInitDialog() {
  m_initialised = true;
  ShowValue(m_id, QString::number(m_printerId));
  CZentrova* engine = CZentrova::Get();
  if (const CTavrinPrinter* printer = engine ? engine->FindPrinter(m_printerId) : nullptr) {
    ShowValue(m_address, printer->GetIpAddress());
    ShowValue(m_connected, printer->IsConnected() ? QStringLiteral("YES") : QStringLiteral("NO"));
    ShowValue(m_printMode, printer->GetPrintStatus() == 1 ? QStringLiteral("YES") : QStringLiteral("NO"));
    const int maximum = printer->GetMaxQueueLength();
    ShowValue(m_maxQueue, maximum == 0 ? QStringLiteral("OFF") : QString::asprintf("%d", maximum));
    switch (printer->GetRecordMode()) {
      case 0: ShowValue(m_interfaceMode, QStringLiteral("Data-Mode")); break;
      case 1: ShowValue(m_interfaceMode, QStringLiteral("Record-Index")); break;
      case 2: ShowValue(m_interfaceMode, QStringLiteral("Record-Key")); break;
      default: ShowValue(m_interfaceMode, QStringLiteral("Invalid/Error")); break;
    }
  }
  m_enabledBox->setChecked(m_enabled != 0);
}

void CDialogPrinter::showEvent(QShowEvent* event) {
  if (!m_initialised) OnInitDialog();
  QDialog::showEvent(event);
}

void CDialogPrinter::accept() {
  m_enabled = m_enabledBox->isChecked() ? 1 : 0;
  QDialog::accept();
}

// --- Diverter -----------------------------------------------------------------------------------

CDialogDiverter::CDialogDiverter(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Diverter"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  m_id = AddField(form, QStringLiteral("Diverter Id:"), QStringLiteral("DIVERTER_ID"), IDC_DIVERTER_ID, this);
  m_controller = AddField(form, QStringLiteral("Controller Num:"), QStringLiteral("DIV_CTRLR_NUM"), IDC_DIV_CTRLR_NUM, this);
  m_output = AddField(form, QStringLiteral("Output Num:"), QStringLiteral("DIV_OUTPUT_NUM"), IDC_DIV_OUTPUT_NUM, this);
  m_polarity = AddField(form, QStringLiteral("Polarity:"), QStringLiteral("POLARITY"), IDC_POLARITY, this);
  m_enabledBox = new QCheckBox(QStringLiteral("Diverter Enabled"), this);
  SetControlId(m_enabledBox, IDC_ENABLED);
  m_activate = new QPushButton(QStringLiteral("Activate Now"), this);
  m_activate->setAutoDefault(false);
  SetControlId(m_activate, IDC_ACTIVATE_NOW);
  connect(m_activate, &QPushButton::clicked, this, &CDialogDiverter::OnActivateNow);
  auto* row = new QHBoxLayout;
  row->addWidget(m_enabledBox);
  row->addStretch(1);
  row->addWidget(m_activate);
  layout->addLayout(row);
  AddOkCancel(this, layout);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QLabel* CDialogDiverter::GetField(int id) const {
  for (QLabel* field : {m_id, m_controller, m_output, m_polarity})
    if (GetControlId(field) == id) return field;
  return nullptr;
}

void CDialogDiverter::OnInitDialog() {
  m_initialised = true;
  CZentrova* engine = CZentrova::Get();
  if (const CDiverter* diverter = engine ? engine->FindDiverter(m_diverterId) : nullptr) {
    ShowValue(m_controller, QString::asprintf("%d", diverter->m_controllerIndex + 1));
    ShowValue(m_output, QString::asprintf("%d", diverter->m_output));
    ShowValue(m_polarity, QString::number(diverter->m_polarity));
  }
  ShowValue(m_id, QString::number(m_diverterId));
  m_enabledBox->setChecked(m_enabled != 0);
  ShowActivateCaption();
}

void CDialogDiverter::ShowActivateCaption() {
  CZentrova* engine = CZentrova::Get();
  if (const CDiverter* diverter = engine ? engine->FindDiverter(m_diverterId) : nullptr)
    m_activate->setText(diverter->m_active ? QStringLiteral("De-Activate Now") : QStringLiteral("Activate Now"));
}

void CDialogDiverter::OnActivateNow() {
  CZentrova* engine = CZentrova::Get();
  CDiverter* diverter = engine ? engine->FindDiverter(m_diverterId) : nullptr;
  if (!diverter) return;
  diverter->Activate(!diverter->m_active);
  ShowActivateCaption();
}

void CDialogDiverter::showEvent(QShowEvent* event) {
  if (!m_initialised) OnInitDialog();
  QDialog::showEvent(event);
}

void CDialogDiverter::accept() {
  m_enabled = m_enabledBox->isChecked() ? 1 : 0;
  QDialog::accept();
}
