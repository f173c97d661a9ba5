#include "PropertySpinEdit.h"

#include <QLineEdit>
#include <algorithm>

CPropertySpinEdit::CPropertySpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setAccelerated(false);
  setKeyboardTracking(true);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

void CPropertySpinEdit::SetRange(int low, int high) {
  m_low = low;
  m_high = std::max(low, high);
}

QString CPropertySpinEdit::GetText() const { return lineEdit()->text(); }

void CPropertySpinEdit::SetText(const QString& text) { lineEdit()->setText(text); }

void CPropertySpinEdit::stepBy(int steps) {
  const int direction = steps > 0 ? 1 : -1;
  if (m_handler) {
    m_handler(direction);
    return;
  }
  bool ok = false;
  const int value = GetText().trimmed().toInt(&ok);
  SetValue(std::clamp(ok ? value + direction : m_low, m_low, m_high));
}
