#include "DialogSlotConfig.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>

#include "core/MessageBoxService.h"
#include "tracking/RunScreen.h"
#include "tracking/Slot.h"
#include "tracking/Zentrova.h"

const char* const CDialogSlotConfig::kNotUnsignedText = "Please enter a positive integer.";
const char* const CDialogSlotConfig::kNotIntegerText = "Please enter an integer.";

namespace {
struct FieldDef {
  const char* caption;
  bool isSigned;
  int CSlot::*member;
};
// In the order of the Field enumeration.
const FieldDef kFields[CDialogSlotConfig::kFieldCount] = {
    {"Shift Sensor Num:", false, &CSlot::m_shiftSensor},
    {"Divert Sensor Num:", false, &CSlot::m_divertSensor},
    {"Print-Data Sensor Num:", false, &CSlot::m_printSensor},
    {"Log-Success Sensor Num:", false, &CSlot::m_doneSensor},
    {"Diverter Id:", false, &CSlot::m_diverterId},
    {"Printer Id:", false, &CSlot::m_printerId},
    {"Verify Printed Sensor Num:", false, &CSlot::m_verifyPrintedSensor},
    {"Verify Diverted Sensor Num:", false, &CSlot::m_verifyDivertedSensor},
    {"Remove Sensor Num:", false, &CSlot::m_removeSensor},
    {"Diverter Display Id:", true, &CSlot::m_diverterDisplayId},
    {"Printer Display Id:", true, &CSlot::m_printerDisplayId},
};

// The field's number: optional blanks around decimal digits, with a leading '-' only
// for a signed field; the value must fit the slot's field.
bool ParseField(const QString& text, bool isSigned, int& value) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return false;
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok, 10);
  if (!ok || t.startsWith(QLatin1Char('+'))) return false;
  if (!isSigned && (t.startsWith(QLatin1Char('-')) || v < 0)) return false;
  if (v > INT_MAX || v < INT_MIN) return false;
  value = int(v);
  return true;
}
}  // namespace

QString CDialogSlotConfig::Caption(Field field) { return QString::fromLatin1(kFields[field].caption); }

CDialogSlotConfig::CDialogSlotConfig(QWidget* parent)
    : QDialog(parent), m_slotCount(CZentrova::Get() ? CZentrova::Get()->GetSlotCount() : 0),
      m_list(new QListWidget(this)), m_name(new QLineEdit(this)),
      m_detectJams(new QCheckBox(QStringLiteral("Do Jam Detection"), this)),
      m_detectPhantoms(new QCheckBox(QStringLiteral("Detect Phantom Pieces"), this)) {
  setWindowTitle(QStringLiteral("Configure Slot:"));
  setAttribute(Qt::WA_DeleteOnClose);
  m_list->setAccessibleName(QStringLiteral("Slots"));
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);

  auto* form = new QFormLayout;
  auto addRow = [this, form](const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption, this);
    label->setBuddy(field);
    field->setAccessibleName(caption);
    form->addRow(label, field);
  };
  addRow(QStringLiteral("Slot Name:"), m_name);
  for (int f = 0; f < kFieldCount; ++f) m_fields[size_t(f)] = new QLineEdit(this);
  // The order of the dialog: the slot's sensors, its jam and phantom detection, then the
  // devices with their verify sensors and display ids.
  for (Field f : {kShiftSensor, kDivertSensor, kPrintSensor, kDoneSensor}) addRow(Caption(f), m_fields[size_t(f)]);
  form->addRow(m_detectJams);
  form->addRow(m_detectPhantoms);
  for (Field f : {kDiverterId, kPrinterId, kVerifyPrintedSensor, kVerifyDivertedSensor, kRemoveSensor,
                  kDiverterDisplayId, kPrinterDisplayId})
    addRow(Caption(f), m_fields[size_t(f)]);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDialogSlotConfig::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* columns = new QHBoxLayout;
  columns->addWidget(m_list);
  columns->addLayout(form, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns, 1);
  layout->addWidget(buttons);

  for (int n = 1; n <= m_slotCount; ++n) m_list->addItem(QString::asprintf("Slot %d", n));
  m_list->setMaximumWidth(m_list->sizeHintForColumn(0) + 2 * m_list->frameWidth() + 24);
  m_current = -1;
  if (m_slotCount > 0) {
    m_list->setCurrentRow(0);
    OnSelChange();
  }
  connect(m_list, &QListWidget::currentRowChanged, this, &CDialogSlotConfig::OnSelChange);
}

void CDialogSlotConfig::OnSelChange() {
  const int selection = m_list->currentRow();
  if (selection == m_current) return;
  if (m_current >= 0 && !StoreSlot(m_current)) {
    // The slot being left holds a value its field refused: the operator stays on it. The
    // list goes back once it has finished with the click or key that moved it (it would
    // otherwise select the clicked line after this).
    QTimer::singleShot(0, this, [this] {
      if (m_current < 0 || m_list->currentRow() == m_current) return;
      const QSignalBlocker block(m_list);
      m_list->setCurrentRow(m_current, QItemSelectionModel::ClearAndSelect);
    });
    return;
  }
  LoadSlot(selection);
  m_current = selection;
}

void CDialogSlotConfig::LoadSlot(int slotIndex) {
  CZentrova* engine = CZentrova::Get();
  const CSlot* slot = engine ? engine->GetSlot(slotIndex) : nullptr;
  if (!slot) return;
  m_name->setText(slot->m_name.isEmpty() ? QString::asprintf("Slot %d", slotIndex + 1) : slot->m_name);
  for (int f = 0; f < kFieldCount; ++f) m_fields[size_t(f)]->setText(QString::number(slot->*kFields[f].member));
  m_detectJams->setChecked(slot->m_detectJams);
  m_detectPhantoms->setChecked(slot->m_detectPhantoms);
}

bool CDialogSlotConfig::StoreSlot(int slotIndex) {
  if (slotIndex < 0) return true;
  CZentrova* engine = CZentrova::Get();
  CSlot* slot = engine ? engine->GetSlot(slotIndex) : nullptr;
  if (!slot) return true;
  std::array<int, kFieldCount> values{};
  for (int f = 0; f < kFieldCount; ++f) {
    QLineEdit* edit = m_fields[size_t(f)];
    if (!ParseField(edit->text(), kFields[f].isSigned, values[size_t(f)])) {
      edit->setFocus();
      edit->selectAll();
      ZvMessageBox(QString::fromLatin1(kFields[f].isSigned ? kNotIntegerText : kNotUnsignedText), QString(),
                   ZV_MB_OK | ZV_MB_ICONWARNING);
      return false;
    }
  }
  // A slot is never without a name: an emptied name is the slot's number again.
  slot->m_name = m_name->text().trimmed().isEmpty() ? QString::asprintf("Slot %d", slotIndex + 1) : m_name->text();
  for (int f = 0; f < kFieldCount; ++f) slot->*kFields[f].member = values[size_t(f)];
  slot->m_detectJams = m_detectJams->isChecked();
  slot->m_detectPhantoms = m_detectPhantoms->isChecked();
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->RebuildSlotDisplay();
  return true;
}

void CDialogSlotConfig::accept() {
  if (m_current >= 0 && !StoreSlot(m_current)) return;
  CZentrova* engine = CZentrova::Get();
  if (engine && !engine->SaveSlots()) {
    // The edits stay in the running line; the operator may try again or cancel.
    ZvMessageBox(QStringLiteral("The slot settings could not be saved to \"%1\".\n\nThe changes are in the running "
                                "line only.")
                     .arg(engine->GetSettingsPath()),
                 QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  QDialog::accept();
}

void CDialogSlotConfig::done(int result) {
  QDialog::done(result);
  deleteLater();
}
