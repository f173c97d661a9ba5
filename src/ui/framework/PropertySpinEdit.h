#pragma once
#include <QAbstractSpinBox>
#include <QString>
#include <functional>

// An integer edit with up and down arrows whose steps are worked out by its owner: a step
// (arrow click, Up or Down key, wheel) calls the step handler with +1 or -1 and the edit's
// text as it stands; the handler writes the result into the edit. Without a handler a step
// moves the value by one inside the range. What is typed is taken as it is (the owner's
// data exchange checks it), so a value outside the arrows' range can be typed and refused.
class CPropertySpinEdit : public QAbstractSpinBox {
  Q_OBJECT
 public:
  explicit CPropertySpinEdit(QWidget* parent = nullptr);
  void SetRange(int low, int high);
  int GetLow() const { return m_low; }
  int GetHigh() const { return m_high; }
  void SetStepHandler(std::function<void(int direction)> handler) { m_handler = std::move(handler); }
  QString GetText() const;
  void SetText(const QString& text);
  void SetValue(int value) { SetText(QString::number(value)); }
  void stepBy(int steps) override;

 protected:
  StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

 private:
  int m_low = 0;
  int m_high = 100;
  std::function<void(int)> m_handler;
};
