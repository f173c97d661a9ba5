#include "FileFormatDialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/DataFileLimits.h"
#include "core/FileDataTypeSettings.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "datafile/RecordText.h"
#include "inspection/ToolMatchSettings.h"
#include "ui/controls/ToolNameComboAdapter.h"
#include "ui/framework/RangeSpinBox.h"
#include "ui/framework/WindowHelpers.h"

using D = CDataFileDefinition;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

void Refuse(const QString& text, QWidget* focus) {
  ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
  if (focus) focus->setFocus(Qt::OtherFocusReason);
}

// A number field that keeps what is typed; the dialog refuses a number outside the range.
QSpinBox* Spin(QWidget* parent, int id, int minimum, int maximum) {
  auto* spin = new CRangeSpinBox(parent);
  SetControlId(spin, id);
  spin->SetAllowedRange(minimum, maximum);
  spin->setMinimumWidth(60);
  return spin;
}

QRadioButton* Radio(QWidget* parent, int id, const QString& text) {
  auto* radio = new QRadioButton(text, parent);
  SetControlId(radio, id);
  return radio;
}

QButtonGroup* Group(QObject* parent, QRadioButton* a, QRadioButton* b, QRadioButton* c = nullptr) {
  auto* group = new QButtonGroup(parent);
  group->addButton(a, 0);
  group->addButton(b, 1);
  if (c) group->addButton(c, 2);
  return group;
}

QLabel* NameDisplay(QWidget* parent, int id, const QFont& font) {
  auto* label = new QLabel(parent);
  SetControlId(label, id);
  label->setFont(font);
  label->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QStringLiteral("WWWW")));
  label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

QString FieldName(int number) {
  QString text;
  FormatResString(text, 40077, number);
  return text;
}

}  // namespace

// --- Delimiter edit ------------------------------------------------------------------------

CDelimiterSpin::CDelimiterSpin(QWidget* parent) : QAbstractSpinBox(parent) {
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setMinimumWidth(80);
}

QString CDelimiterSpin::text() const { return lineEdit()->text(); }

void CDelimiterSpin::setText(const QString& text) { lineEdit()->setText(text); }

QValidator::State CDelimiterSpin::validate(QString&, int&) const { return QValidator::Acceptable; }

void CDelimiterSpin::stepBy(int steps) {
  QString text = lineEdit()->text();
  for (int i = 0; i < std::abs(steps); ++i) text = RheDlgFileFormatDetails::StepDelimiter(text, steps > 0 ? 1 : -1);
  lineEdit()->setText(text);
  lineEdit()->selectAll();
}

// --- Rules -----------------------------------------------------------------------------------

int RheDlgFileFormatDetails::ParseDelimiter(const QString& text) {
  if (text.isEmpty()) return 0;
  const QChar first = text.at(0);
  bool ok = false;
  int code = 0;
  if (first.isDigit() && first.unicode() < 128) {
    code = text.toInt(&ok, 10);
  } else if (first == u'U' || first == u'u') {
    const QString hex = text.mid(1);
    // Only hexadecimal digits after the letter ("U+2c" and "U 2c" are no codes).
    ok = !hex.isEmpty() && std::all_of(hex.begin(), hex.end(), [](QChar c) { return std::isxdigit(c.unicode() < 128 ? c.unicode() : 'x'); });
    if (ok) code = hex.toInt(&ok, 16);
  } else if (text.size() == 1) {
    code = first.unicode();
    ok = true;
  }
  return ok && code >= 1 && code <= 255 ? code : 0;
}

QString RheDlgFileFormatDetails::StepDelimiter(const QString& text, int step) {
  const auto wrap = [](int code) { return code > 255 ? 1 : code < 1 ? 255 : code; };
  if (text.isEmpty()) return step > 0 ? QStringLiteral("1") : QStringLiteral("U00ff");
  const QChar first = text.at(0);
  bool ok = false;
  if (first.isDigit() && first.unicode() < 128) {
    int code = text.toInt(&ok, 10);
    if (!ok) code = 1;
    return QString::asprintf("%d", wrap(code + step));
  }
  if (first == u'U' || first == u'u') {
    int code = text.mid(1).toInt(&ok, 16);
    if (!ok || code < 1 || code > 255) code = 0;
    return QString::asprintf("U%04x", wrap(code + step));
  }
  if (text.size() == 1) return QString::asprintf("U%04x", wrap(int(first.unicode()) + step));
  return QStringLiteral("1");
}

QString RheDlgFileFormatDetails::DelimiterName(const QString& text) const {
  const int code = ParseDelimiter(text);
  if (code == 0) return {};
  if (code <= 32) return m_charNames.value(code);
  if (QFontMetrics(m_nameFont).inFontUcs4(uint(code))) return QString(QChar(char16_t(code)));
  const auto extra = m_extraNames.find(code);
  if (extra != m_extraNames.end()) return extra->second;
  return m_charNames.value(33);
}

// --- Construction ------------------------------------------------------------------------------

RheDlgFileFormatDetails::RheDlgFileFormatDetails(IFileFormatHost& host, QWidget* parent)
    : QDialog(parent), m_host(host), m_definitions(CFileDataTypeSettings::kTypeCount) {
  setWindowTitle(QStringLiteral("File Format Detail"));
  SetControlId(this, kTemplateId);
  const CDataFileLimits& limits = DataFileLimits();

  // Character names: the control characters and the space by code, and "???" last.
  for (int n = 0;; ++n) {
    QString part;
    if (LoadResStringPart(part, 40074, n) != 0) break;
    m_charNames << part;
  }
  Q_ASSERT(m_charNames.size() == 34);
  QString extra;
  LoadResString(extra, 40075);
  for (const QString& item : extra.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const int eq = int(item.indexOf(QLatin1Char('=')));
    bool ok = false;
    const int code = eq > 0 ? item.left(eq).toInt(&ok, 16) : -1;
    Q_ASSERT(ok && code >= 0 && code <= 255);
    if (ok) m_extraNames[code] = item.mid(eq + 1);
  }
  m_nameFont = QApplication::font();
  m_nameFont.setPointSize(10);

  // --- Type and source kind ---
  m_typeCombo = new QComboBox(this);
  SetControlId(m_typeCombo, 1271);
  m_typeCombo->addItems({QStringLiteral("Custom"), QStringLiteral("1 Up Format"), QStringLiteral("Text I"),
                         QStringLiteral("Text II"), QStringLiteral("CSV"), QStringLiteral("SCITEX"),
                         QStringLiteral("Database"), QStringLiteral("Variable")});
  auto* typeLabel = new QLabel(QStringLiteral("Defined File Types"), this);
  typeLabel->setBuddy(m_typeCombo);
  m_kind[KindFile] = Radio(this, 1241, QStringLiteral("File/Text"));
  m_kind[KindDatabase] = Radio(this, 1270, QStringLiteral("Database"));
  m_kind[KindVariable] = Radio(this, 1256, QStringLiteral("Variable"));
  auto* kinds = Group(this, m_kind[0], m_kind[1], m_kind[2]);
  auto* kindBox = new QGroupBox(QStringLiteral("Source"), this);
  auto* kindLayout = new QHBoxLayout(kindBox);
  for (QRadioButton* r : m_kind) kindLayout->addWidget(r);
  auto* typeRow = new QHBoxLayout;
  typeRow->addWidget(typeLabel);
  typeRow->addWidget(m_typeCombo);
  typeRow->addWidget(kindBox, 1);

  // --- File/Text ---
  m_fileControls = new QGroupBox(QStringLiteral("File/Text"), this);
  m_fileControls->setFlat(true);
  auto* fileLayout = new QHBoxLayout(m_fileControls);
  fileLayout->setContentsMargins(0, 0, 0, 0);
  fileLayout->addWidget(BuildRecordGroup());
  fileLayout->addWidget(BuildFieldGroup());

  // --- Database parameters ---
  m_databaseControls = new QGroupBox(QStringLiteral("Database Parameters"), this);
  m_select = new QLineEdit(m_databaseControls);
  SetControlId(m_select, 197);
  auto* selectLabel = new QLabel(QStringLiteral("Select Statement:\n(Optional)"), m_databaseControls);
  selectLabel->setBuddy(m_select);
  m_select->setAccessibleName(QStringLiteral("Select Statement:"));
  auto* dbLayout = new QHBoxLayout(m_databaseControls);
  dbLayout->addWidget(selectLabel);
  dbLayout->addWidget(m_select, 1);

  // --- Variable records ---
  m_variableControls = new QGroupBox(QStringLiteral("File Variable"), this);
  m_varEndOfLine = Radio(m_variableControls, 1249, QStringLiteral("End-of-line marker  (CR/LF)"));
  m_varFixed = Radio(m_variableControls, 1250, QStringLiteral("Fixed length:"));
  Group(this, m_varEndOfLine, m_varFixed);
  m_varLengthEdit = Spin(m_variableControls, 1264, 0, 255);
  m_varLengthEdit->setAccessibleName(QStringLiteral("Fixed length:"));
  auto* charactersLabel = new QLabel(QStringLiteral("characters"), m_variableControls);
  m_varSkipEdit = Spin(m_variableControls, 1253, 0, 255);
  auto* skipLabel = new QLabel(QStringLiteral("Number of starting records to skip:"), m_variableControls);
  skipLabel->setBuddy(m_varSkipEdit);
  m_varList = new QTreeWidget(m_variableControls);
  SetControlId(m_varList, 1255);
  m_varList->setAccessibleName(QStringLiteral("Fields"));
  m_varList->setRootIsDecorated(false);
  m_varList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  {
    QString titles;
    LoadResString(titles, 40076);
    const QStringList parts = titles.mid(1).split(titles.left(1));
    m_varList->setHeaderLabels(parts);
    const QFontMetrics metrics(font());
    const QStringList widest{FieldName(limits.MaximumNumFields), QStringLiteral("999"), QStringLiteral("999"),
                             QStringLiteral("999")};
    for (int c = 0; c < parts.size(); ++c)
      m_varList->setColumnWidth(
          c, std::max(metrics.horizontalAdvance(parts[c]), metrics.horizontalAdvance(widest.value(c))) + 16);
  }
  m_varList->setMinimumHeight(90);
  m_addModify = new QPushButton(QStringLiteral("Add / Modify..."), m_variableControls);
  m_delete = new QPushButton(QStringLiteral("Delete"), m_variableControls);
  SetControlId(m_addModify, 1263);
  SetControlId(m_delete, 1267);
  auto* varLayout = new QGridLayout(m_variableControls);
  varLayout->addWidget(m_varEndOfLine, 0, 0, 1, 3);
  varLayout->addWidget(m_varFixed, 1, 0);
  varLayout->addWidget(m_varLengthEdit, 1, 1);
  varLayout->addWidget(charactersLabel, 1, 2);
  varLayout->addWidget(skipLabel, 2, 0);
  varLayout->addWidget(m_varSkipEdit, 2, 1);
  varLayout->addWidget(m_varList, 0, 3, 4, 1);
  auto* varButtons = new QVBoxLayout;
  varButtons->addWidget(m_addModify);
  varButtons->addWidget(m_delete);
  varButtons->addStretch(1);
  varLayout->addLayout(varButtons, 0, 4, 4, 1);
  varLayout->setColumnStretch(3, 1);

  // --- Key field and key tool ---
  auto* keyBox = new QGroupBox(QStringLiteral("Key"), this);
  m_keyField = Spin(keyBox, 1276, 1, limits.MaximumNumFields);
  auto* keyFieldLabel = new QLabel(QStringLiteral("Key Field #:"), keyBox);
  keyFieldLabel->setBuddy(m_keyField);
  m_keyTool = new QComboBox(keyBox);
  SetControlId(m_keyTool, 1343);
  auto* keyToolLabel = new QLabel(QStringLiteral("* Key Tool:"), keyBox);
  keyToolLabel->setBuddy(m_keyTool);
  m_keyMask = new QLineEdit(keyBox);
  SetControlId(m_keyMask, 1225);
  auto* maskLabel = new QLabel(QStringLiteral("Key Field Mask:"), keyBox);
  maskLabel->setBuddy(m_keyMask);
  m_checkDups = new QCheckBox(QStringLiteral("Check for Data-File Duplicates."), keyBox);
  m_stopOnDups = new QCheckBox(QStringLiteral("Stop on duplicates."), keyBox);
  m_stopOnInvalid = new QCheckBox(QStringLiteral("Stop on Invalid Record (not in Data-File)"), keyBox);
  SetControlId(m_checkDups, 1335);
  SetControlId(m_stopOnDups, 1333);
  SetControlId(m_stopOnInvalid, 1336);
  auto* keyLayout = new QGridLayout(keyBox);
  keyLayout->addWidget(keyFieldLabel, 0, 0);
  keyLayout->addWidget(m_keyField, 0, 1);
  keyLayout->addWidget(keyToolLabel, 1, 0);
  keyLayout->addWidget(m_keyTool, 1, 1);
  keyLayout->addWidget(maskLabel, 2, 0);
  keyLayout->addWidget(m_keyMask, 2, 1);
  keyLayout->addWidget(m_checkDups, 0, 2);
  keyLayout->addWidget(m_stopOnDups, 1, 2);
  keyLayout->addWidget(m_stopOnInvalid, 2, 2);
  keyLayout->setColumnStretch(1, 1);

  // --- Columns ---
  auto* columnBox = new QGroupBox(QStringLiteral("Log / Display Columns"), this);
  auto* columnLayout = new QGridLayout(columnBox);
  for (int i = 0; i < 4; ++i) {
    // Field number 0 binds the column to no field (it shows nothing): a valid choice.
    m_columnField[size_t(i)] = Spin(columnBox, 1042 + i, 0, limits.MaximumNumFields);
    m_columnName[size_t(i)] = new QLineEdit(columnBox);
    SetControlId(m_columnName[size_t(i)], 1220 + i);
    auto* fieldLabel = new QLabel(QStringLiteral("Field#:"), columnBox);
    fieldLabel->setBuddy(m_columnField[size_t(i)]);
    auto* nameLabel = new QLabel(QStringLiteral("Field Name:"), columnBox);
    nameLabel->setBuddy(m_columnName[size_t(i)]);
    // Four rows read alike: each control's name says its column.
    m_columnField[size_t(i)]->setAccessibleName(QStringLiteral("Field#: %1").arg(i + 1));
    m_columnName[size_t(i)]->setAccessibleName(QStringLiteral("Field Name: %1").arg(i + 1));
    columnLayout->addWidget(new QLabel(QString::number(i + 1) + QLatin1Char('.'), columnBox), i, 0);
    columnLayout->addWidget(fieldLabel, i, 1);
    columnLayout->addWidget(m_columnField[size_t(i)], i, 2);
    columnLayout->addWidget(nameLabel, i, 3);
    columnLayout->addWidget(m_columnName[size_t(i)], i, 4);
  }
  m_firstRecordNames = new QCheckBox(QStringLiteral("Field Names in First Record"), columnBox);
  SetControlId(m_firstRecordNames, 1234);
  m_apply = new QPushButton(QStringLiteral("Apply"), columnBox);
  SetControlId(m_apply, 1021);
  m_apply->setAutoDefault(false);
  columnLayout->addWidget(m_firstRecordNames, 0, 5);
  columnLayout->addWidget(m_apply, 2, 5);
  columnLayout->addWidget(new QLabel(QStringLiteral("(Click Apply to update field names)"), columnBox), 3, 5);
  columnLayout->setColumnStretch(4, 1);

  // --- Reload and the buttons ---
  m_reload = new QCheckBox(QStringLiteral("Apply changes to current data file (reload file)"), this);
  SetControlId(m_reload, 1269);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &RheDlgFileFormatDetails::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &RheDlgFileFormatDetails::reject);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_reload, 1);
  bottom->addWidget(buttons);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(typeRow);
  layout->addWidget(m_fileControls);
  layout->addWidget(m_databaseControls);
  layout->addWidget(m_variableControls);
  layout->addWidget(keyBox);
  layout->addWidget(columnBox);
  layout->addLayout(bottom);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // --- The controls' messages ---
  connect(m_typeCombo, &QComboBox::activated, this, &RheDlgFileFormatDetails::OnTypeChanged);
  // The radio buttons and check boxes act on their change of state, not on a click: the
  // keyboard and assistive technology (its Toggle action) change them without one. The
  // controls' own fill (WriteData) changes them too; the dialog applies its rules once
  // that is done.
  const auto turnedOn = [this](bool on) {
    if (on && !m_loading) UpdateControls();
  };
  connect(kinds, &QButtonGroup::idToggled, this, [turnedOn](int, bool on) { turnedOn(on); });
  for (QRadioButton* b : {m_recordMarker, m_recordFixed, m_recordCrLf, m_recordDelimiterKind, m_fieldMarker,
                          m_fieldFixed, m_fieldCrLf, m_fieldDelimiterKind})
    connect(b, &QRadioButton::toggled, this, turnedOn);
  connect(m_recordDelimiter->Edit(), &QLineEdit::textChanged, this, [this] { ShowDelimiterNames(); });
  connect(m_fieldDelimiter->Edit(), &QLineEdit::textChanged, this, [this] { ShowDelimiterNames(); });
  connect(m_varList, &QTreeWidget::itemDoubleClicked, this, [this] { OnAddModifyField(); });
  connect(m_addModify, &QPushButton::clicked, this, &RheDlgFileFormatDetails::OnAddModifyField);
  connect(m_delete, &QPushButton::clicked, this, &RheDlgFileFormatDetails::OnDeleteFields);
  connect(m_apply, &QPushButton::clicked, this, &RheDlgFileFormatDetails::OnApplyColumns);
  for (QCheckBox* box : {m_checkDups, m_firstRecordNames})
    connect(box, &QCheckBox::toggled, this, [this] {
      if (!m_loading) ApplyCheckRules();
    });

  // --- Start: the copies, the current type shown ---
  CFileDataTypeSettings& types = m_host.DataFileTypes();
  for (int t = 0; t < CFileDataTypeSettings::kTypeCount; ++t) {
    const CDataFileDefinition* d = types.FindType(t);
    m_definitions[size_t(t)] = d ? *d : CFileDataTypeSettings::BuiltInLayout(t);
  }
  const CDataFileDefinition* current = types.CurrentType();
  m_currentType = current ? std::clamp(current->FileType, 0, CFileDataTypeSettings::kTypeCount - 1) : 0;
  m_typeCombo->setCurrentIndex(m_currentType);
  LoadDefinition(m_currentType);
  m_master = m_host.MasterTool();
  m_keyFieldValue = m_master.keyFieldNum;
  m_columns = m_host.Columns();
  WriteData();
  ShowDelimiterNames();
  RefreshVarList();
  m_reload->setEnabled(m_host.IsDataFileLoaded());
  CToolNameComboAdapter adapter(m_keyTool);
  CToolMatchSettings::FillToolNameCombo(adapter, nullptr, false, m_master.masterToolName);
  UpdateControls();
  ApplyCheckRules();
}

RheDlgFileFormatDetails::~RheDlgFileFormatDetails() = default;

QWidget* RheDlgFileFormatDetails::BuildRecordGroup() {
  return BuildDescriptionGroup({"Record Description", 1278, "End-Of-Record marker", 1280, "Fixed number of fields:",
                                1277, 1279, 1272, "Record Delimiter", 1285, 1274, DataFileLimits().MaximumNumFields},
                               m_recordMarker, m_recordFixed, m_recordCrLf, m_recordDelimiterKind, m_recordDelimiter,
                               m_recordDelimiterName, m_fixedFields);
}

QWidget* RheDlgFileFormatDetails::BuildFieldGroup() {
  return BuildDescriptionGroup({"Field Description", 1281, "End-Of-Line marker", 1284, "Fixed number of characters:",
                                1282, 1283, 1273, "Field Delimiter", 1286, 1275, DataFileLimits().MaximumFieldSize},
                               m_fieldMarker, m_fieldFixed, m_fieldCrLf, m_fieldDelimiterKind, m_fieldDelimiter,
                               m_fieldDelimiterName, m_fixedChars);
}

QWidget* RheDlgFileFormatDetails::BuildDescriptionGroup(const DescriptionGroupText& t, QRadioButton*& marker,
                                                        QRadioButton*& fixed, QRadioButton*& crLf,
                                                        QRadioButton*& delimiterKind, CDelimiterSpin*& delimiter,
                                                        QLabel*& delimiterName, QSpinBox*& count) {
  auto* box = new QGroupBox(QString::fromLatin1(t.title), m_fileControls);
  marker = Radio(box, t.markerId, QString::fromLatin1(t.markerText));
  fixed = Radio(box, t.fixedId, QString::fromLatin1(t.fixedText));
  Group(this, marker, fixed);
  crLf = Radio(box, t.crLfId, QStringLiteral("End-of-line marker  (CR/LF)"));
  delimiterKind = Radio(box, t.delimiterKindId, QStringLiteral("Delimiter:"));
  Group(this, crLf, delimiterKind);
  delimiter = new CDelimiterSpin(box);
  SetControlId(delimiter, t.delimiterId);
  delimiter->setAccessibleName(QString::fromLatin1(t.delimiterName) + QStringLiteral(":"));
  delimiterName = NameDisplay(box, t.nameId, m_nameFont);
  delimiterName->setAccessibleName(QString::fromLatin1(t.delimiterName) + QStringLiteral(" Name"));
  count = Spin(box, t.countId, 1, t.countMax);
  count->setAccessibleName(QString::fromLatin1(t.fixedText));
  auto* grid = new QGridLayout(box);
  grid->addWidget(marker, 0, 0, 1, 4);
  grid->addWidget(crLf, 1, 1, 1, 3);
  grid->addWidget(delimiterKind, 2, 1);
  grid->addWidget(delimiter, 2, 2);
  grid->addWidget(delimiterName, 2, 3);
  grid->addWidget(fixed, 3, 0, 1, 2);
  grid->addWidget(count, 3, 2);
  grid->setColumnMinimumWidth(0, 16);
  grid->setColumnStretch(4, 1);
  return box;
}

void RheDlgFileFormatDetails::SetReload(bool reload) { m_reload->setChecked(reload); }

bool RheDlgFileFormatDetails::GetReload() const { return m_reload->isChecked(); }

// --- Data exchange ------------------------------------------------------------------------------

void RheDlgFileFormatDetails::ReadColumns() {
  for (size_t i = 0; i < 4; ++i) m_columns.m_columnFields[i] = m_columnField[i]->value();
  m_columns.m_namesInFirstRecord = m_firstRecordNames->isChecked();
  if (!m_columns.m_namesInFirstRecord)
    for (size_t i = 0; i < 4; ++i) m_columns.m_configuredNames[i] = m_columnName[i]->text();
}

void RheDlgFileFormatDetails::WriteColumns() {
  // With "Field Names in First Record" the boxes show the names the first record gives
  // now (the data file may have been loaded since the columns last took them), as the
  // file's characters; clearing the box then keeps them as the typed names.
  const CRecordText recordText = CRecordText::Loaded();
  for (size_t i = 0; i < 4; ++i) {
    m_columnField[i]->setValue(m_columns.m_columnFields[i]);
    m_columnName[i]->setText(m_columns.m_namesInFirstRecord
                                 ? recordText.ToChars(QStringView(m_host.FirstRecordField(m_columns.m_columnFields[i])))
                                 : m_columns.m_configuredNames[i]);
  }
  m_firstRecordNames->setChecked(m_columns.m_namesInFirstRecord);
}

bool RheDlgFileFormatDetails::ReadData() {
  // The numbers as typed: one outside its field's range is refused with the range message
  // and the focus stays in the field; none is replaced by a number within the range.
  std::vector<QSpinBox*> numbers(m_columnField.begin(), m_columnField.end());
  if (!m_columnsOnly) numbers.insert(numbers.begin(), {m_fixedFields, m_fixedChars, m_varLengthEdit, m_varSkipEdit, m_keyField});
  for (QSpinBox* spin : numbers) {
    int value = 0;
    if (spin && spin->isEnabled() && !CRangeSpinBox::CheckSpin(spin, value)) return false;
  }
  if (!m_columnsOnly) {
    for (int k = 0; k < 3; ++k)
      if (m_kind[size_t(k)]->isChecked()) m_sourceKind = k;
    m_recordMethod = m_recordFixed->isChecked() ? D::NumLines : D::EOR;
    m_recordDelimiterKindValue = m_recordDelimiterKind->isChecked() ? 1 : 0;
    m_fixedFieldsValue = m_fixedFields->value();
    m_lineMethod = m_fieldFixed->isChecked() ? D::NumChars : D::EOL;
    m_fieldDelimiterKindValue = m_fieldDelimiterKind->isChecked() ? 1 : 0;
    m_fixedCharsValue = m_fixedChars->value();
    m_selectStatement = m_select->text();
    m_varMethod = m_varFixed->isChecked() ? 1 : 0;
    m_varLength = m_varLengthEdit->value();
    m_varSkip = m_varSkipEdit->value();
    if (m_keyField->isEnabled()) m_keyFieldValue = m_keyField->value();
    if (m_recordDelimiterKindValue == 1) {
      const int code = ParseDelimiter(m_recordDelimiter->text());
      if (code == 0) {
        Refuse(QStringLiteral("Invalid Delimiter character."), m_recordDelimiter);
        return false;
      }
      m_recordDelimiterChar = QString(QChar(char16_t(code)));
    }
    if (m_fieldDelimiterKindValue == 1) {
      const int code = ParseDelimiter(m_fieldDelimiter->text());
      if (code == 0) {
        Refuse(QStringLiteral("Invalid Delimiter character."), m_fieldDelimiter);
        return false;
      }
      m_fieldDelimiterChar = QString(QChar(char16_t(code)));
    }
    if (m_recordMethod == D::EOR && m_lineMethod == D::EOL) {
      if (m_recordDelimiterKindValue == 0 && m_fieldDelimiterKindValue == 0) {
        Refuse(QStringLiteral("Delimiters can not match"), m_fieldCrLf);
        return false;
      }
      if (m_recordDelimiterKindValue == 1 && m_fieldDelimiterKindValue == 1 &&
          m_recordDelimiterChar == m_fieldDelimiterChar) {
        Refuse(QStringLiteral("Delimiters can not match"), m_fieldDelimiter);
        return false;
      }
    }
    if (m_keyTool->isEnabled()) m_master.masterToolName = m_keyTool->currentText();
    m_master.keyFieldMask = m_keyMask->text();
    m_master.checkDups = m_checkDups->isChecked() ? 1 : 0;
    m_master.stopOnDups = m_stopOnDups->isChecked() ? 1 : 0;
    m_master.stopOnInvalidRecord = m_stopOnInvalid->isChecked() ? 1 : 0;
    m_master.keyFieldNum = m_keyFieldValue;
  }
  ReadColumns();
  return true;
}

void RheDlgFileFormatDetails::WriteData() {
  m_loading = true;
  if (!m_columnsOnly) {
    m_kind[size_t(std::clamp(m_sourceKind, 0, 2))]->setChecked(true);
    (m_recordMethod == D::NumLines ? m_recordFixed : m_recordMarker)->setChecked(true);
    (m_recordDelimiterKindValue == 1 ? m_recordDelimiterKind : m_recordCrLf)->setChecked(true);
    m_recordDelimiter->setText(m_recordDelimiterKindValue == 1 && !m_recordDelimiterChar.isEmpty()
                                   ? QString::asprintf("U%04x", m_recordDelimiterChar.at(0).unicode())
                                   : QString());
    m_fixedFields->setValue(m_fixedFieldsValue);
    (m_lineMethod == D::NumChars ? m_fieldFixed : m_fieldMarker)->setChecked(true);
    (m_fieldDelimiterKindValue == 1 ? m_fieldDelimiterKind : m_fieldCrLf)->setChecked(true);
    m_fieldDelimiter->setText(m_fieldDelimiterKindValue == 1 && !m_fieldDelimiterChar.isEmpty()
                                  ? QString::asprintf("U%04x", m_fieldDelimiterChar.at(0).unicode())
                                  : QString());
    m_fixedChars->setValue(m_fixedCharsValue);
    m_select->setText(m_selectStatement);
    (m_varMethod == 1 ? m_varFixed : m_varEndOfLine)->setChecked(true);
    m_varLengthEdit->setValue(m_varLength);
    m_varSkipEdit->setValue(m_varSkip);
    m_keyField->setValue(m_keyFieldValue);
    m_keyMask->setText(m_master.keyFieldMask);
    m_checkDups->setChecked(m_master.checkDups != 0);
    m_stopOnDups->setChecked(m_master.stopOnDups != 0);
    m_stopOnInvalid->setChecked(m_master.stopOnInvalidRecord != 0);
  }
  WriteColumns();
  m_loading = false;
}

// --- Types ------------------------------------------------------------------------------------

void RheDlgFileFormatDetails::StoreDefinition(int type) {
  D& d = m_definitions[size_t(type)];
  d.Type = m_sourceKind;
  d.RecordMethod = m_recordMethod;
  d.LineMethod = m_lineMethod;
  d.RecordDelimiter = m_recordDelimiterKindValue == 1 ? m_recordDelimiterChar : kCrLf;
  d.LineDelimiter = m_fieldDelimiterKindValue == 1 ? m_fieldDelimiterChar : kCrLf;
  d.RecordLines = m_fixedFieldsValue;
  d.LineChars = m_fixedCharsValue;
  d.SelectStatement = m_selectStatement;
  d.VarType = m_varMethod == 1;
  d.VarRecChars = m_varLength;
  d.VarSkip = m_varSkip;
  d.VarFields = m_varFields;
  d.KeyField = m_keyFieldValue;
}

void RheDlgFileFormatDetails::LoadDefinition(int type) {
  const D& d = m_definitions[size_t(type)];
  const CDataFileLimits& limits = DataFileLimits();
  m_sourceKind = std::clamp(d.Type, 0, 2);
  m_recordMethod = d.RecordMethod;
  m_lineMethod = d.LineMethod;
  m_recordDelimiterKindValue = d.RecordDelimiter == kCrLf ? 0 : 1;
  m_recordDelimiterChar = d.RecordDelimiter == kCrLf ? QString() : d.RecordDelimiter;
  m_fieldDelimiterKindValue = d.LineDelimiter == kCrLf ? 0 : 1;
  m_fieldDelimiterChar = d.LineDelimiter == kCrLf ? QString() : d.LineDelimiter;
  m_fixedFieldsValue = std::clamp(d.RecordLines, 1, limits.MaximumNumFields);
  m_fixedCharsValue = std::clamp(d.LineChars, 1, limits.MaximumFieldSize);
  m_selectStatement = d.SelectStatement;
  m_varMethod = d.VarType ? 1 : 0;
  m_varLength = std::clamp(d.VarRecChars, 0, 255);
  m_varSkip = std::clamp(d.VarSkip, 0, 255);
  m_varFields = d.VarFields;
  m_keyFieldValue = std::clamp(d.KeyField, 1, limits.MaximumNumFields);
  // The predefined types' fixed settings (only Custom can change them).
  const auto record = [this](int method, int delimiter) {
    m_recordMethod = method;
    m_recordDelimiterKindValue = delimiter ? 1 : 0;
    m_recordDelimiterChar = delimiter ? QString(QChar(char16_t(delimiter))) : QString();
  };
  const auto field = [this](int method, int delimiter) {
    if (method >= 0) m_lineMethod = method;
    m_fieldDelimiterKindValue = delimiter ? 1 : 0;
    m_fieldDelimiterChar = delimiter ? QString(QChar(char16_t(delimiter))) : QString();
  };
  switch (type) {
    case D::OneUp: record(D::EOR, 12); field(D::EOL, 0); break;
    case D::Text1: record(D::NumLines, 0); field(D::EOL, 0); break;
    case D::Text2: record(D::EOR, 11); field(D::EOL, 0); break;
    case D::CSV: record(D::EOR, 0); field(D::EOL, ','); break;
    case D::Scitex: record(D::NumLines, 0); field(-1, 0); break;
    case D::DBase: record(D::EOR, 12); field(D::EOL, 0); break;
    case D::Var: record(D::EOR, 12); field(D::EOL, 0); break;
    default: break;
  }
}

void RheDlgFileFormatDetails::OnTypeChanged(int index) {
  if (index == m_currentType || index < 0 || index >= CFileDataTypeSettings::kTypeCount) return;
  if (!ReadData()) {
    m_typeCombo->setCurrentIndex(m_currentType);
    Refuse(QStringLiteral("Unable to change file type."), m_typeCombo);
    return;
  }
  StoreDefinition(m_currentType);
  m_currentType = index;
  LoadDefinition(index);
  WriteData();
  ShowDelimiterNames();
  RefreshVarList();
  UpdateControls();
}

void RheDlgFileFormatDetails::ShowDelimiterNames() {
  m_recordDelimiterName->setText(DelimiterName(m_recordDelimiter->text()));
  m_fieldDelimiterName->setText(DelimiterName(m_fieldDelimiter->text()));
}

void RheDlgFileFormatDetails::UpdateControls() {
  const int t = m_typeCombo->currentIndex();
  const bool custom = t == D::Custom;
  for (QRadioButton* r : m_kind) r->setEnabled(custom);
  int kind = KindFile;
  for (int k = 0; k < 3; ++k)
    if (m_kind[size_t(k)]->isChecked()) kind = k;
  m_databaseControls->setVisible(kind == KindDatabase);
  m_fileControls->setVisible(kind == KindFile);
  m_variableControls->setVisible(kind == KindVariable);
  const bool local = m_host.UsesLocalDataFile();
  m_keyField->setEnabled(local);

  const std::vector<QWidget*> all{m_recordMarker,       m_recordFixed,    m_recordCrLf,   m_recordDelimiterKind,
                                  m_recordDelimiter,    m_fixedFields,    m_fieldMarker,  m_fieldFixed,
                                  m_fieldCrLf,          m_fieldDelimiterKind, m_fieldDelimiter, m_fixedChars};
  for (QWidget* w : all) w->setEnabled(false);
  if (t == D::Text1) {
    m_recordFixed->setEnabled(true);
    m_fixedFields->setEnabled(true);
  } else if (t == D::Scitex) {
    m_recordFixed->setEnabled(true);
    m_fixedFields->setEnabled(true);
    m_fieldMarker->setEnabled(true);
    m_fieldFixed->setEnabled(true);
    m_fixedChars->setEnabled(m_fieldFixed->isChecked());
  } else if (custom) {
    m_recordMarker->setEnabled(true);
    m_recordFixed->setEnabled(true);
    m_fieldMarker->setEnabled(true);
    m_fieldFixed->setEnabled(true);
    const bool eor = m_recordMarker->isChecked();
    m_fixedFields->setEnabled(!eor);
    m_recordCrLf->setEnabled(eor);
    m_recordDelimiterKind->setEnabled(eor);
    m_recordDelimiter->setEnabled(eor && m_recordDelimiterKind->isChecked());
    const bool eol = m_fieldMarker->isChecked();
    m_fixedChars->setEnabled(!eol);
    m_fieldCrLf->setEnabled(eol);
    m_fieldDelimiterKind->setEnabled(eol);
    m_fieldDelimiter->setEnabled(eol && m_fieldDelimiterKind->isChecked());
  }
  m_delete->setEnabled(!m_varFields.empty());
}

void RheDlgFileFormatDetails::ApplyCheckRules() {
  if (!m_checkDups->isChecked()) m_stopOnDups->setChecked(false);
  m_stopOnDups->setEnabled(m_checkDups->isChecked());
  const bool fromFile = m_firstRecordNames->isChecked();
  for (QLineEdit* name : m_columnName) name->setEnabled(!fromFile);
}

// --- Variable fields --------------------------------------------------------------------------

void RheDlgFileFormatDetails::RefreshVarList() {
  int selectedField = -1;
  if (QTreeWidgetItem* item = m_varList->currentItem()) selectedField = item->data(0, Qt::UserRole).toInt();
  std::sort(m_varFields.begin(), m_varFields.end(),
            [](const VarFieldSpec& a, const VarFieldSpec& b) { return a.field < b.field; });
  m_varList->clear();
  for (const VarFieldSpec& f : m_varFields) {
    auto* item = new QTreeWidgetItem(m_varList, {FieldName(f.field + 1), QString::number(f.start + 1),
                                                 QString::number(f.length), QString::number(f.start + f.length)});
    item->setData(0, Qt::UserRole, f.field);
    if (f.field == selectedField) {
      m_varList->setCurrentItem(item);
      item->setSelected(true);
    }
  }
  m_delete->setEnabled(!m_varFields.empty());
}

void RheDlgFileFormatDetails::CommitVarField(int field, int start, int length) {
  auto it = std::find_if(m_varFields.begin(), m_varFields.end(), [field](const VarFieldSpec& f) { return f.field == field; });
  if (it != m_varFields.end()) {
    it->start = start - 1;
    it->length = length;
  } else {
    m_varFields.push_back({field, start - 1, length});
  }
  RefreshVarList();
  // The field just committed is the one selected.
  for (int i = 0; i < m_varList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = m_varList->topLevelItem(i);
    if (item->data(0, Qt::UserRole).toInt() == field) {
      m_varList->setCurrentItem(item);
      break;
    }
  }
}

void RheDlgFileFormatDetails::OnAddModifyField() {
  int field = 0, start = 1, length = 1;
  if (QTreeWidgetItem* item = m_varList->currentItem(); item && item->isSelected()) {
    const int number = item->data(0, Qt::UserRole).toInt();
    for (const VarFieldSpec& f : m_varFields)
      if (f.field == number) {
        field = f.field;
        start = f.start + 1;
        length = f.length;
      }
  }
  RheDlgFileVarField dialog(*this, field, start, length, this);
  dialog.exec();
  m_delete->setEnabled(!m_varFields.empty());
}

void RheDlgFileFormatDetails::OnDeleteFields() {
  std::vector<int> gone;
  for (QTreeWidgetItem* item : m_varList->selectedItems()) gone.push_back(item->data(0, Qt::UserRole).toInt());
  m_varFields.erase(std::remove_if(m_varFields.begin(), m_varFields.end(),
                                   [&](const VarFieldSpec& f) {
                                     return std::find(gone.begin(), gone.end(), f.field) != gone.end();
                                   }),
                    m_varFields.end());
  RefreshVarList();
  m_delete->setEnabled(!m_varFields.empty());
}

// --- Columns, OK --------------------------------------------------------------------------------

void RheDlgFileFormatDetails::CommitColumns() {
  for (size_t i = 0; i < 4; ++i)
    m_columns.m_columnNames[i] = m_columns.m_namesInFirstRecord ? m_host.FirstRecordField(m_columns.m_columnFields[i])
                                                                : m_columns.m_configuredNames[i];
  m_host.SetColumns(m_columns);
  if (m_columns.m_namesInFirstRecord) m_columns = m_host.Columns();
}

void RheDlgFileFormatDetails::OnApplyColumns() {
  m_columnsOnly = true;
  if (ReadData()) {
    CommitColumns();
    WriteData();
  }
  m_columnsOnly = false;
}

void RheDlgFileFormatDetails::accept() {
  if (!ReadData()) return;
  StoreDefinition(m_currentType);
  if (m_sourceKind == KindVariable && m_varFields.empty()) {
    Refuse(QStringLiteral("When using a Variable File, at least one field must be defined.\n\nPlease define the fields."),
           m_addModify);
    return;
  }
  CFileDataTypeSettings& types = m_host.DataFileTypes();
  for (int t = 0; t < CFileDataTypeSettings::kTypeCount; ++t)
    if (CDataFileDefinition* d = types.FindType(t)) *d = m_definitions[size_t(t)];
  if (CDataFileDefinition* current = types.FindType(m_currentType)) types.SetCurrent(current);
  CMasterToolProperties& master = m_host.MasterTool();
  master.masterToolName = m_master.masterToolName;
  master.keyFieldNum = m_master.keyFieldNum;
  master.keyFieldMask = m_master.keyFieldMask;
  master.checkDups = m_master.checkDups;
  master.stopOnDups = m_master.stopOnDups;
  master.stopOnInvalidRecord = m_master.stopOnInvalidRecord;
  master.ResolveMasterTool();
  CommitColumns();
  m_host.SetJobModified();
  QDialog::accept();
}

// --- Add / Modify Field Definition -----------------------------------------------------------------

QString RheDlgFileVarField::EndPosition(const QString& start, const QString& length) {
  bool a = false, b = false;
  const int s = start.trimmed().toInt(&a);
  const int l = length.trimmed().toInt(&b);
  if (!a || !b || s <= 0 || l <= 0) return {};
  return QString::number(s + l - 1);
}

RheDlgFileVarField::RheDlgFileVarField(RheDlgFileFormatDetails& owner, int field, int start, int length, QWidget* parent)
    : QDialog(parent),
      m_owner(owner),
      m_field(new QComboBox(this)),
      m_start(Spin(this, 1265, 1, 255)),
      m_length(Spin(this, 1266, 1, 255)),
      m_end(new QLabel(this)) {
  setWindowTitle(QStringLiteral("Add / Modify Field Definition"));
  SetControlId(this, kTemplateId);
  SetControlId(m_field, 1287);
  SetControlId(m_end, 1268);
  const int fields = DataFileLimits().MaximumNumFields;
  for (int i = 1; i <= fields; ++i) m_field->addItem(FieldName(i));
  m_field->setCurrentIndex(std::clamp(field, 0, fields - 1));
  m_start->setValue(start);
  m_length->setValue(length);
  auto* fieldLabel = new QLabel(QStringLiteral("Field:"), this);
  fieldLabel->setBuddy(m_field);
  auto* startLabel = new QLabel(QStringLiteral("Start position:"), this);
  startLabel->setBuddy(m_start);
  auto* lengthLabel = new QLabel(QStringLiteral("Length:"), this);
  lengthLabel->setBuddy(m_length);
  auto* endLabel = new QLabel(QStringLiteral("End position:"), this);
  endLabel->setBuddy(m_end);
  m_end->setAccessibleName(QStringLiteral("End position:"));
  m_end->setMinimumWidth(40);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &RheDlgFileVarField::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &RheDlgFileVarField::OnApply);
  connect(m_start, &QSpinBox::textChanged, this, &RheDlgFileVarField::UpdateEnd);
  connect(m_length, &QSpinBox::textChanged, this, &RheDlgFileVarField::UpdateEnd);
  auto* grid = new QGridLayout;
  grid->addWidget(fieldLabel, 0, 0);
  grid->addWidget(m_field, 0, 1);
  grid->addWidget(startLabel, 1, 0);
  grid->addWidget(m_start, 1, 1);
  grid->addWidget(lengthLabel, 2, 0);
  grid->addWidget(m_length, 2, 1);
  grid->addWidget(endLabel, 3, 0);
  grid->addWidget(m_end, 3, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  UpdateEnd();
}

void RheDlgFileVarField::UpdateEnd() { m_end->setText(EndPosition(m_start->text(), m_length->text())); }

bool RheDlgFileVarField::Commit() {
  int start = 0, length = 0;
  if (!CRangeSpinBox::CheckSpin(m_start, start) || !CRangeSpinBox::CheckSpin(m_length, length)) return false;
  m_owner.CommitVarField(m_field->currentIndex(), start, length);
  return true;
}

void RheDlgFileVarField::OnApply() { Commit(); }

void RheDlgFileVarField::accept() {
  if (!Commit()) return;
  QDialog::accept();
}
