#pragma once
// "Next Sequential Record": in sequential-record mode the operator types the record
// number (from 1) that the next read is expected to carry. The caller sets the number
// before the dialog runs and reads it after OK. OK refuses text that is not a whole number
// and numbers below 1, each with its message, and keeps the dialog open with the number
// selected.
#include <QDialog>

class QLineEdit;

class CDialogNextSequentialRecord : public QDialog {
  Q_OBJECT
 public:
  static const char* const kInvalidNumberText;
  static const char* const kNotANumberText;

  explicit CDialogNextSequentialRecord(QWidget* parent = nullptr);

  // The record number, 1-based; -1 when the engine expects none.
  int m_recordNumber = 0;

  QLineEdit* GetEdit() const { return m_edit; }

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Refuse(const QString& text);

  QLineEdit* m_edit;
};
