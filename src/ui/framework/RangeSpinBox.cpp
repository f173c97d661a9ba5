#include "RangeSpinBox.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>

#include "WindowHelpers.h"

namespace {
// Wide enough for any number a field of the program takes, with room for the digits
// typed beyond it (a plain spin box's limits would drop them).
constexpr int kTypedLimit = 999999999;
}  // namespace

CRangeSpinBox::CRangeSpinBox(QWidget* parent) : QSpinBox(parent) {
  setRange(-kTypedLimit, kTypedLimit);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

void CRangeSpinBox::SetAllowedRange(int minimum, int maximum) {
  m_low = minimum;
  m_high = std::max(minimum, maximum);
  updateGeometry();
}

bool CRangeSpinBox::CheckValue(int& value, const QString& message) {
  bool ok = false;
  const int typed = cleanText().trimmed().toInt(&ok);
  if (ok && typed >= m_low && typed <= m_high) {
    value = typed;
    return true;
  }
  FailDdxWithMessage(message.isEmpty()
                         ? QStringLiteral("Please enter an integer between %1 and %2.").arg(m_low).arg(m_high)
                         : message,
                     this, true);
  return false;
}

bool CRangeSpinBox::CheckSpin(QSpinBox* spin, int& value, const QString& message) {
  if (auto* ranged = qobject_cast<CRangeSpinBox*>(spin)) return ranged->CheckValue(value, message);
  value = spin->value();
  return true;
}

QSize CRangeSpinBox::HintFor(const QSize& base) const {
  // The text of the widest allowed number with a blank, a cursor's room, and the frame and
  // arrows as the style draws them.
  const QFontMetrics metrics(fontMetrics());
  const QString fixed = prefix() + suffix() + QLatin1Char(' ');
  const int text = std::max(metrics.horizontalAdvance(textFromValue(m_low) + fixed),
                            metrics.horizontalAdvance(textFromValue(m_high) + fixed)) + 2;
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  const QSize hint = style()->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(text, base.height()), this);
  return QSize(hint.width(), base.height());
}

QSize CRangeSpinBox::sizeHint() const { return HintFor(QSpinBox::sizeHint()); }

QSize CRangeSpinBox::minimumSizeHint() const { return HintFor(QSpinBox::minimumSizeHint()); }

void CRangeSpinBox::stepBy(int steps) {
  bool ok = false;
  const int typed = cleanText().trimmed().toInt(&ok);
  const long long next = ok ? (long long)typed + steps : m_low;
  setValue(int(std::clamp<long long>(next, m_low, m_high)));
  selectAll();
}

QAbstractSpinBox::StepEnabled CRangeSpinBox::stepEnabled() const {
  if (isReadOnly()) return StepNone;
  bool ok = false;
  const int typed = cleanText().trimmed().toInt(&ok);
  if (!ok) return StepUpEnabled | StepDownEnabled;
  StepEnabled enabled = StepNone;
  if (typed < m_high) enabled |= StepUpEnabled;
  if (typed > m_low) enabled |= StepDownEnabled;
  return enabled;
}
