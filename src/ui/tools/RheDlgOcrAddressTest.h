#pragma once
// "OCR Address Test" checks the line the train/decode dialog read against a record of the
// loaded data file (its data fields joined in the tool's order) or against typed text,
// with the tool's case, substitution and pass-rate rules; "OCR Address Test Result" shows
// the verdict and marks the first character that failed.
#include <QString>

#include "ui/framework/DialogBase.h"

class CDataFileFront;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class RheDlgOcrAddressTrainDecode;

class RheDlgOcrAddressTest : public CDialogBase {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 224;
  static constexpr int kRecordId = 1311;
  static constexpr int kTypedTextId = 1312;
  static constexpr int kInputId = 1220;
  static constexpr int kReadId = 1099;
  static constexpr int kDescriptionId = 1313;
  static constexpr int kInputLabelId = 1317;
  static constexpr int kTestId = 1310;
  // The dialogs' texts and the invalid record message.
  static constexpr int kTextsString = 40097;
  static constexpr int kInvalidRecordString = 40098;

  // The data file is the loaded one (null or not loaded: none).
  RheDlgOcrAddressTest(RheDlgOcrAddressTrainDecode* owner, CDataFileFront* dataFile);

  // Runs the test of the input against the read box; false when the input was refused.
  bool Test();
  void OnModeRadio();

  QRadioButton* RecordRadio() const { return m_record; }
  QRadioButton* TypedTextRadio() const { return m_typed; }
  QLineEdit* InputBox() const { return m_input; }
  QLineEdit* ReadBox() const { return m_read; }
  QLabel* Description() const { return m_description; }
  QLabel* InputLabel() const { return m_inputLabel; }
  QPushButton* TestButton() const { return m_testButton; }

 protected:
  bool OnInitControls() override;

 private:
  bool DataFileLoaded() const;

  RheDlgOcrAddressTrainDecode* m_owner;
  CDataFileFront* m_dataFile;
  QRadioButton* m_record = nullptr;
  QRadioButton* m_typed = nullptr;
  QLabel* m_description = nullptr;
  QLabel* m_inputLabel = nullptr;
  QLineEdit* m_input = nullptr;
  QLineEdit* m_read = nullptr;
  QPushButton* m_testButton = nullptr;
};

class RheDlgOcrAddressTestResult : public CDialogBase {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 225;
  static constexpr int kTestTextId = 1310;
  static constexpr int kReadTextId = 1099;
  static constexpr int kIconId = 1315;
  static constexpr int kVerdictId = 1316;

  RheDlgOcrAddressTestResult(bool matched, bool passRateFailed, const QString& testText, const QString& readText,
                             int firstUnmatched, QWidget* parent = nullptr);

  // The verdict's text: part 2 when matched, else part 6 when the pass rate failed, else
  // part 3.
  static QString VerdictText(bool matched, bool passRateFailed);

  QLabel* Verdict() const { return m_verdict; }
  QLabel* Icon() const { return m_icon; }
  QLineEdit* TestText() const { return m_testText; }
  QLineEdit* ReadText() const { return m_readText; }

 protected:
  bool OnInitControls() override;

 private:
  bool m_matched;
  bool m_passRateFailed;
  QString m_testString;
  QString m_readString;
  int m_firstUnmatched;
  QLabel* m_icon = nullptr;
  QLabel* m_verdict = nullptr;
  QLineEdit* m_testText = nullptr;
  QLineEdit* m_readText = nullptr;
};
