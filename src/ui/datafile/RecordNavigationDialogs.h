#pragma once
// Three small modeless dialogs that move the data pane's selection around the loaded data
// file: Go To Record jumps to a record number, Lookup Key finds the record of a key, and
// Search File finds the next record one of whose fields contains a text (downwards or
// upwards, from the selected row or over the whole file, with or without letter case).
//
// The data-file commands open them, keep a guarded pointer to each and destroy them when
// a load fails; Lookup Key and Search File close (and delete themselves) with their
// Close button, Go To Record only hides, to be shown again by the next command. The
// texts typed into Lookup Key and Search File are kept, most recent first, for the next
// instance of the dialog while the program runs.
#include <QDialog>
#include <QStringList>

class CDataFileFront;
class CDataFilePane;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Go To Record".
class RheDlgGoToRecord : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 212;
  RheDlgGoToRecord(CDataFileFront& front, CDataFilePane& pane, QWidget* parent = nullptr);

  void OnGoTo();
  QLineEdit* GetEdit() const { return m_edit; }
  int GetRecordNumber() const { return m_recordNumber; }

 private:
  CDataFileFront& m_front;
  CDataFilePane& m_pane;
  QLineEdit* m_edit;
  int m_recordNumber = 1;
};

// "Lookup Key".
class RheDlgLookupKey : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 204;
  RheDlgLookupKey(CDataFileFront& front, CDataFilePane& pane, QWidget* parent = nullptr);

  void OnFind();
  // "Key Field #:" shows the key field of the loaded file's layout, or of the current
  // layout while none is loaded.
  void ShowKeyField();
  // Close and Escape: the typed keys are kept for the next dialog, then the dialog goes.
  void reject() override;

  QComboBox* GetCombo() const { return m_combo; }
  QLabel* GetKeyFieldText() const { return m_keyField; }
  int GetLastRecord() const { return m_lastRecord; }

  // The keys typed in this run of the program, most recent first.
  static QStringList& History();

 private:
  CDataFileFront& m_front;
  CDataFilePane& m_pane;
  QComboBox* m_combo;
  QLabel* m_keyField;
  int m_lastRecord = -1;
};

// "Search File".
class RheDlgSearchFile : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 153;
  RheDlgSearchFile(CDataFileFront& front, CDataFilePane& pane, QWidget* parent = nullptr);

  void OnFind();
  void reject() override;

  QComboBox* GetCombo() const { return m_combo; }
  QRadioButton* GetFromCursor() const { return m_fromCursor; }
  QRadioButton* GetWholeFile() const { return m_wholeFile; }
  QRadioButton* GetDown() const { return m_down; }
  QRadioButton* GetUp() const { return m_up; }
  QCheckBox* GetMatchCase() const { return m_matchCase; }

  static QStringList& History();
  // The first record a search examines: down from the selected row's next (record 0 with
  // none selected, or over the whole file), up from the selected row's previous (the last
  // record with none selected, or over the whole file); -1 when there is none.
  static int FirstRecord(int selected, int count, bool wholeFile, bool up);

 private:
  CDataFileFront& m_front;
  CDataFilePane& m_pane;
  QComboBox* m_combo;
  QRadioButton* m_fromCursor;
  QRadioButton* m_wholeFile;
  QRadioButton* m_down;
  QRadioButton* m_up;
  QCheckBox* m_matchCase;
};
