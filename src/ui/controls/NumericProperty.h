#pragma once
// Items whose value is a number: a double, a float or an integer field of 1 to 8 bytes.
// The number is shown multiplied by a display scale, trimmed to a number of significant
// digits (or with fixed decimals), optionally grouped in thousands, followed by a unit;
// the user types a number, a hexadecimal number or a small expression, also relative to
// the shown value ("*2", "/4", "+1", "-1"). The result is divided back by the scale,
// checked against the limits and proposed to the owner before it is stored.
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "PropItems.h"

// The text of a number as an item shows it (without named values or unit).
// precision -1: significant-digit mode with the given digits; 0 or more: fixed decimals.
QString ZvFormatNumber(double x, int precision, int significantDigits, bool scientific, bool groupThousands);
// Groups the integer part of a formatted number in thousands.
QString ZvGroupThousands(const QString& text);
// The run-time library's decimal point and group separator.
QChar ZvDecimalPoint();
QChar ZvGroupSeparator();
// Reads an edited number: the new shown value, or nothing when the text matches no form
// or gives no finite number. shown is the value the item showed.
std::optional<double> ZvParseNumberText(const QString& text, double shown);

class ENumericProperty : public EIconTextButtonProperty {
 public:
  ENumericProperty(EPropOwner* owner, const QString& name, void* value, const QString& unit, bool editable, double min,
                   double max);

  virtual double GetValue() const = 0;
  virtual bool SetValue(double x) = 0;
  virtual int GetSignificantDigits() const = 0;

  bool GetNumber(double* out) const override {
    *out = GetValue();
    return true;
  }
  QString GetTextValue() const override;
  bool ApplyEditText() override;
  bool HasEdit() const override { return m_value != nullptr; }

  double GetScale() const;
  void AddNamedValue(double value, const QString& name) { m_named.push_back({value, name}); }
  void SetBaseScale(double scale) { m_baseScale = scale; }
  void SetPrecision(int precision) { m_precision = precision; }
  void SetFormatFlags(int flags) { m_formatFlags = flags; }

 protected:
  std::vector<std::pair<double, QString>> m_named;
  double m_baseScale = 1.0;
  QString m_unit;
  const QString* m_unitSource;
  const double* m_multiplier = nullptr;
  const double* m_divisor = nullptr;
  double m_min, m_max;
  std::function<double(QString&)> m_scaleProvider;
  int m_formatFlags = 0;
  int m_precision = -1;
};

class EDoubleProperty : public ENumericProperty {
 public:
  EDoubleProperty(EPropOwner* owner, const QString& name, double* value, const QString& unit, double min, double max,
                  bool editable)
      : ENumericProperty(owner, name, value, unit, editable, min, max) {}
  double GetValue() const override { return *static_cast<const double*>(m_value); }
  bool SetValue(double x) override;
  int GetSignificantDigits() const override { return 12; }
};

class EFloatProperty : public ENumericProperty {
 public:
  EFloatProperty(EPropOwner* owner, const QString& name, float* value, const QString& unit, double min, double max,
                 bool editable)
      : ENumericProperty(owner, name, value, unit, editable, double(float(min)), double(float(max))) {}
  double GetValue() const override { return double(*static_cast<const float*>(m_value)); }
  bool SetValue(double x) override;
  int GetSignificantDigits() const override { return 6; }
};

// An integer of width bytes (1 to 8), little-endian, signed or not.
class EIntFieldProperty : public ENumericProperty {
 public:
  EIntFieldProperty(EPropOwner* owner, const QString& name, void* value, const QString& unit, bool editable, int min,
                    int max, int width = 4, bool isSigned = true);
  double GetValue() const override;
  bool SetValue(double x) override;
  int GetSignificantDigits() const override { return 10; }

 private:
  int m_width;
  bool m_signed;
};
