#pragma once
// A spin box that keeps what the operator types. A plain spin box drops a digit that would
// take the number beyond its maximum and replaces a number below its minimum by the
// previous value when the focus leaves it, so a mistyped value silently becomes another.
// This one takes any whole number as typed; the arrows stay within the allowed range, and
// the dialog refuses a value outside it with its range message (CheckValue).
#include <QSpinBox>

class CRangeSpinBox : public QSpinBox {
  Q_OBJECT
 public:
  explicit CRangeSpinBox(QWidget* parent = nullptr);

  // The values the dialog accepts (the arrows' limits); typing is not limited by them.
  void SetAllowedRange(int minimum, int maximum);
  int AllowedMinimum() const { return m_low; }
  int AllowedMaximum() const { return m_high; }

  // True with the value when the number typed lies in the allowed range. Otherwise the
  // message ("Please enter an integer between <min> and <max>." when none is given) is
  // shown, the focus goes back to the field with its text selected, and false returns.
  bool CheckValue(int& value, const QString& message = QString());
  // The same for any spin box: a plain one is checked against its own range.
  static bool CheckSpin(QSpinBox* spin, int& value, const QString& message = QString());

  // As wide as the allowed numbers need (not the numbers typing may reach).
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void stepBy(int steps) override;
  StepEnabled stepEnabled() const override;

 private:
  QSize HintFor(const QSize& base) const;

  int m_low = 0;
  int m_high = 99;
};
