#pragma once
// "File Format Detail": the dialog of "Data File Options...". In one place it edits the
// layout of every data-file type the program knows, which type is current, the job's
// key-field settings (key tool, key field, key mask, duplicate checks) and the job's four
// log and display columns. Every change lives in the dialog's copies until OK (all of
// them) or Apply (the columns only); Cancel keeps only what Apply committed.
//
//   Defined File Types [CSV       v]   Source: (o) File/Text ( ) Database ( ) Variable
//   +- Record Description -----------+ +- Field Description ---------------+
//   | (o) End-Of-Record marker       | | (o) End-Of-Line marker            |
//   |     (o) End-of-line (CR/LF)    | |     ( ) End-of-line (CR/LF)       |
//   |     ( ) Delimiter: [U000c] FF  | |     (o) Delimiter: [U002c] ,      |
//   | ( ) Fixed number of fields: [8]| | ( ) Fixed number of characters:[40]|
//   +--------------------------------+ +-----------------------------------+
//   (database: the select statement; variable records: the record method, the records to
//   skip and the list of fields with Add / Modify... and Delete)
//   Key Field #: [1]  * Key Tool: [Reader v]  Key Field Mask: [    ]  [x] Check for ...
//   Columns: Field#: [1] Field Name: [Field1] ... [ ] Field Names in First Record [Apply]
//   [ ] Apply changes to current data file (reload file)              [OK] [Cancel]
//
// A delimiter is typed as its decimal code ("44"), as "U" and its hexadecimal code
// ("U002c") or as the character itself (","); codes run from 1 to 255. Beside it the
// character's name shows (the control characters' short names, else the character).
#include <QAbstractSpinBox>
#include <QDialog>
#include <QFont>
#include <QStringList>
#include <array>
#include <map>
#include <vector>

#include "core/DataFileDefinition.h"
#include "datafile/DataFileSettings.h"
#include "inspection/MasterToolProperties.h"

class CFileDataTypeSettings;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QWidget;

// What the dialog reads and changes of the program around it.
class IFileFormatHost {
 public:
  virtual ~IFileFormatHost() = default;
  // The program's data-file types (one definition per type) and the current one.
  virtual CFileDataTypeSettings& DataFileTypes() = 0;
  // The job's key-field settings and columns.
  virtual CMasterToolProperties& MasterTool() = 0;
  virtual const CDataFileSettings& Columns() = 0;
  // Hands the columns to the tracking engine, which keeps them (or keeps them itself
  // without an engine).
  virtual void SetColumns(const CDataFileSettings& columns) = 0;
  // Field (from 1) of the data file's first record as the engine's record source last
  // delivered it; empty without one.
  virtual QString FirstRecordField(int fieldNumber) = 0;
  virtual bool IsDataFileLoaded() const = 0;
  // Records come from the local data file.
  virtual bool UsesLocalDataFile() const = 0;
  virtual void SetJobModified() = 0;
};

// One delimiter: an editable text with up and down arrows that step its code.
class CDelimiterSpin : public QAbstractSpinBox {
  Q_OBJECT
 public:
  explicit CDelimiterSpin(QWidget* parent = nullptr);
  QString text() const;
  void setText(const QString& text);
  QLineEdit* Edit() const { return lineEdit(); }
  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;

 protected:
  StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
};

class RheDlgFileFormatDetails : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 198;
  // Source kinds, as the radio buttons number them.
  enum Kind { KindFile = 0, KindDatabase = 1, KindVariable = 2 };

  explicit RheDlgFileFormatDetails(IFileFormatHost& host, QWidget* parent = nullptr);
  ~RheDlgFileFormatDetails() override;

  // The reload check box ("Apply changes to current data file (reload file)").
  void SetReload(bool reload);
  bool GetReload() const;

  // --- The rules, public for the tests -------------------------------------------------
  // A delimiter's text: its code 1..255, or 0 when the text is not a delimiter.
  static int ParseDelimiter(const QString& text);
  // One step of the arrows (+1 up, -1 down) on a delimiter's text.
  static QString StepDelimiter(const QString& text, int step);
  // The name shown beside a delimiter's text; empty when the text is not a delimiter.
  QString DelimiterName(const QString& text) const;

  // The type chosen in "Defined File Types" (its index is the file type).
  void OnTypeChanged(int index);
  void UpdateControls();
  void OnAddModifyField();
  void OnDeleteFields();
  // "Apply": the columns only.
  void OnApplyColumns();
  void accept() override;

  // A field of the variable-record layout from the field dialog: replaces the start and
  // length of a field already listed, else adds it (start and length from 1).
  void CommitVarField(int field, int start, int length);
  const std::vector<VarFieldSpec>& GetVarFields() const { return m_varFields; }
  const CDataFileDefinition& GetDefinition(int fileType) const { return m_definitions[size_t(fileType)]; }
  int GetCurrentType() const { return m_currentType; }

  // The controls (tests drive them).
  QComboBox* TypeCombo() const { return m_typeCombo; }
  QRadioButton* KindRadio(int kind) const { return m_kind[size_t(kind)]; }
  QRadioButton* RecordMarkerRadio() const { return m_recordMarker; }
  QRadioButton* RecordFixedRadio() const { return m_recordFixed; }
  QRadioButton* RecordCrLfRadio() const { return m_recordCrLf; }
  QRadioButton* RecordDelimiterRadio() const { return m_recordDelimiterKind; }
  CDelimiterSpin* RecordDelimiterEdit() const { return m_recordDelimiter; }
  QLabel* RecordDelimiterName() const { return m_recordDelimiterName; }
  QSpinBox* FixedFieldsEdit() const { return m_fixedFields; }
  QRadioButton* FieldMarkerRadio() const { return m_fieldMarker; }
  QRadioButton* FieldFixedRadio() const { return m_fieldFixed; }
  QRadioButton* FieldCrLfRadio() const { return m_fieldCrLf; }
  QRadioButton* FieldDelimiterRadio() const { return m_fieldDelimiterKind; }
  CDelimiterSpin* FieldDelimiterEdit() const { return m_fieldDelimiter; }
  QLabel* FieldDelimiterName() const { return m_fieldDelimiterName; }
  QSpinBox* FixedCharsEdit() const { return m_fixedChars; }
  QLineEdit* SelectStatementEdit() const { return m_select; }
  QSpinBox* KeyFieldEdit() const { return m_keyField; }
  QTreeWidget* VarFieldList() const { return m_varList; }
  QPushButton* AddModifyButton() const { return m_addModify; }
  QPushButton* DeleteButton() const { return m_delete; }
  QCheckBox* CheckDupsBox() const { return m_checkDups; }
  QCheckBox* StopOnDupsBox() const { return m_stopOnDups; }
  QCheckBox* StopOnInvalidBox() const { return m_stopOnInvalid; }
  QCheckBox* FirstRecordNamesBox() const { return m_firstRecordNames; }
  QComboBox* KeyToolCombo() const { return m_keyTool; }
  QLineEdit* KeyMaskEdit() const { return m_keyMask; }
  QSpinBox* ColumnFieldEdit(int i) const { return m_columnField[size_t(i)]; }
  QLineEdit* ColumnNameEdit(int i) const { return m_columnName[size_t(i)]; }
  QCheckBox* ReloadBox() const { return m_reload; }
  QGroupBox* FileGroup() const { return m_fileControls; }
  QGroupBox* DatabaseGroup() const { return m_databaseControls; }
  QGroupBox* VariableGroup() const { return m_variableControls; }

 private:
  // Reads the controls into the members (with the checks); false, after its message and
  // with the focus on the control, when a value is refused.
  bool ReadData();
  void WriteData();
  void StoreDefinition(int type);
  void LoadDefinition(int type);
  void ShowDelimiterNames();
  void RefreshVarList();
  void CommitColumns();
  void ReadColumns();
  void WriteColumns();
  void ApplyCheckRules();
  QWidget* BuildRecordGroup();
  QWidget* BuildFieldGroup();
  // The record and the field description are laid out alike: an end marker (CR/LF or a
  // delimiter) or a fixed count.
  struct DescriptionGroupText {
    const char* title;
    int markerId;
    const char* markerText;
    int fixedId;
    const char* fixedText;
    int crLfId;
    int delimiterKindId;
    int delimiterId;
    const char* delimiterName;  // "Record Delimiter": the spin's and the name display's names
    int nameId;
    int countId;
    int countMax;
  };
  QWidget* BuildDescriptionGroup(const DescriptionGroupText& t, QRadioButton*& marker, QRadioButton*& fixed,
                                 QRadioButton*& crLf, QRadioButton*& delimiterKind, CDelimiterSpin*& delimiter,
                                 QLabel*& delimiterName, QSpinBox*& count);

  IFileFormatHost& m_host;
  std::vector<CDataFileDefinition> m_definitions;  // by file type
  int m_currentType = 0;
  // The members the controls show.
  int m_sourceKind = KindFile;
  int m_recordMethod = CDataFileDefinition::EOR;
  int m_recordDelimiterKindValue = 0;
  QString m_recordDelimiterChar;
  int m_fixedFieldsValue = 8;
  int m_lineMethod = CDataFileDefinition::EOL;
  int m_fieldDelimiterKindValue = 0;
  QString m_fieldDelimiterChar;
  int m_fixedCharsValue = 1;
  QString m_selectStatement;
  int m_keyFieldValue = 1;
  int m_varMethod = 0;
  int m_varLength = 0;
  int m_varSkip = 0;
  std::vector<VarFieldSpec> m_varFields;
  CMasterToolProperties m_master;
  CDataFileSettings m_columns;
  bool m_columnsOnly = false;
  QStringList m_charNames;
  std::map<int, QString> m_extraNames;
  QFont m_nameFont;
  // The controls are being filled from the members (WriteData): their changes of state
  // are not the operator's.
  bool m_loading = false;

  QComboBox* m_typeCombo;
  std::array<QRadioButton*, 3> m_kind{};
  QGroupBox* m_fileControls;
  QGroupBox* m_databaseControls;
  QGroupBox* m_variableControls;
  QRadioButton* m_recordMarker;
  QRadioButton* m_recordFixed;
  QRadioButton* m_recordCrLf;
  QRadioButton* m_recordDelimiterKind;
  CDelimiterSpin* m_recordDelimiter;
  QLabel* m_recordDelimiterName;
  QSpinBox* m_fixedFields;
  QRadioButton* m_fieldMarker;
  QRadioButton* m_fieldFixed;
  QRadioButton* m_fieldCrLf;
  QRadioButton* m_fieldDelimiterKind;
  CDelimiterSpin* m_fieldDelimiter;
  QLabel* m_fieldDelimiterName;
  QSpinBox* m_fixedChars;
  QLineEdit* m_select;
  QSpinBox* m_keyField;
  QRadioButton* m_varEndOfLine;
  QRadioButton* m_varFixed;
  QSpinBox* m_varLengthEdit;
  QSpinBox* m_varSkipEdit;
  QTreeWidget* m_varList;
  QPushButton* m_addModify;
  QPushButton* m_delete;
  QComboBox* m_keyTool;
  QLineEdit* m_keyMask;
  QCheckBox* m_checkDups;
  QCheckBox* m_stopOnDups;
  QCheckBox* m_stopOnInvalid;
  std::array<QSpinBox*, 4> m_columnField{};
  std::array<QLineEdit*, 4> m_columnName{};
  QCheckBox* m_firstRecordNames;
  QPushButton* m_apply;
  QCheckBox* m_reload;
};

// "Add / Modify Field Definition": one field of a variable-record layout.
class RheDlgFileVarField : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 202;
  // field: the field number from 0; start from 1.
  RheDlgFileVarField(RheDlgFileFormatDetails& owner, int field, int start, int length, QWidget* parent = nullptr);

  // OK and "Apply": the field goes to the format dialog (OK then closes).
  void accept() override;
  void OnApply();
  // "start + length - 1" when both are whole numbers above 0, else empty.
  static QString EndPosition(const QString& start, const QString& length);

  QComboBox* FieldCombo() const { return m_field; }
  QSpinBox* StartEdit() const { return m_start; }
  QSpinBox* LengthEdit() const { return m_length; }
  QLabel* EndLabel() const { return m_end; }

 private:
  // False (nothing taken) when a number is refused.
  bool Commit();
  void UpdateEnd();

  RheDlgFileFormatDetails& m_owner;
  QComboBox* m_field;
  QSpinBox* m_start;
  QSpinBox* m_length;
  QLabel* m_end;
};
