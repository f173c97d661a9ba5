#include "DialogNextSequentialRecord.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/MessageBoxService.h"

const char* const CDialogNextSequentialRecord::kInvalidNumberText =
    "Invalid record number.\n\nPlease enter a value greater then zero.";
const char* const CDialogNextSequentialRecord::kNotANumberText = "Please enter an integer.";

CDialogNextSequentialRecord::CDialogNextSequentialRecord(QWidget* parent)
    : QDialog(parent), m_edit(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Next Sequential Record"));
  auto* text = new QLabel(QStringLiteral("Enter the expected record number for the next read."), this);
  auto* label = new QLabel(QStringLiteral("Record:"), this);
  label->setBuddy(m_edit);
  m_edit->setAccessibleName(QStringLiteral("Record:"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(m_edit, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addLayout(row);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDialogNextSequentialRecord::showEvent(QShowEvent* event) {
  // The caller's number is shown when the dialog opens, selected for typing over.
  m_edit->setText(QString::number(m_recordNumber));
  m_edit->selectAll();
  m_edit->setFocus();
  QDialog::showEvent(event);
}

void CDialogNextSequentialRecord::Refuse(const QString& text) {
  m_edit->setFocus();
  m_edit->selectAll();
  ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
}

void CDialogNextSequentialRecord::accept() {
  bool ok = false;
  const int number = m_edit->text().trimmed().toInt(&ok);
  if (!ok) {
    Refuse(QString::fromLatin1(kNotANumberText));
    return;
  }
  if (number < 1) {
    Refuse(QString::fromLatin1(kInvalidNumberText));
    return;
  }
  m_recordNumber = number;
  QDialog::accept();
}
