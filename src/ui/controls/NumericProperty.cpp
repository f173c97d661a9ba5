#include "NumericProperty.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

std::string Print(const char* format, double x) {
  const int n = std::snprintf(nullptr, 0, format, x);
  if (n <= 0) return std::string();
  std::string out(size_t(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, x);
  out.resize(size_t(n));
  return out;
}

}  // namespace

QChar ZvDecimalPoint() {
  const std::string s = Print("%.1lf", 1.2);
  return s.size() > 1 ? QChar::fromLatin1(s[1]) : QLatin1Char('.');
}

QChar ZvGroupSeparator() {
  const std::string s = Print("%.1lf", 1.1);
  return (s.size() > 1 && s[1] == ',') ? QLatin1Char('.') : QLatin1Char(',');
}

QString ZvGroupThousands(const QString& text) {
  const QChar d = ZvDecimalPoint();
  const QChar g = ZvGroupSeparator();
  QString out;
  bool inInteger = !text.contains(d);
  int digits = 0;
  for (qsizetype i = text.size() - 1; i >= 0; --i) {
    const QChar c = text.at(i);
    if (!inInteger) {
      out.prepend(c);
      if (c == d) inInteger = true;
      continue;
    }
    if (c.isDigit()) {
      ++digits;
      // The 4th, 7th, 10th ... digit from the right gets a separator on its right.
      if (digits > 3 && (digits - 1) % 3 == 0) out.prepend(g);
    }
    out.prepend(c);
  }
  return out;
}

QString ZvFormatNumber(double x, int precision, int significantDigits, bool scientific, bool groupThousands) {
  std::string text;
  if (scientific) {
    if (precision < 0) {
      text = Print("%e", x);
    } else {
      const std::string format = "%1." + std::to_string(precision) + "e";
      text = Print(format.c_str(), x);
    }
    return QString::fromStdString(text);
  }
  if (precision >= 0) {
    const std::string format = "%." + std::to_string(precision) + "lf";
    text = Print(format.c_str(), x);
  } else {
    text = Print("%lf", x);
    const std::string full = Print("%.15lf", x);
    int count = 0;
    for (size_t i = 0; i < full.size(); ++i) {
      if (full[i] >= '0' && full[i] <= '9' && ++count == significantDigits) {
        text = full.substr(0, i + 1);
        break;
      }
    }
  }
  QString out = QString::fromStdString(text);
  const QChar d = ZvDecimalPoint();
  if (out.indexOf(d) > 0) {
    while (out.endsWith(QLatin1Char('0'))) out.chop(1);
    if (out.endsWith(d)) out.chop(1);
  }
  if (groupThousands) out = ZvGroupThousands(out);
  return out;
}

std::optional<double> ZvParseNumberText(const QString& source, double shown) {
  QString cleaned = source;
  cleaned.remove(QLatin1Char(' '));
  cleaned.remove(QLatin1Char('\t'));
  cleaned.remove(ZvGroupSeparator());
  const QByteArray bytes = cleaned.toLatin1();
  const char* s = bytes.constData();
  double a = 0, b = 0;
  unsigned hex = 0;
  std::optional<double> y;
  if (std::sscanf(s, "0x%x", &hex) == 1) {
    y = double(int32_t(hex));
  } else if (std::sscanf(s, "%lf/%lf", &a, &b) == 2) {
    y = a / b;
  } else if (std::sscanf(s, "%lf*%lf", &a, &b) == 2) {
    y = a * b;
  } else if (std::sscanf(s, "%lf+%lf", &a, &b) == 2) {
    y = a + b;
  } else if (std::sscanf(s, "%lf-%lf", &a, &b) == 2) {
    y = a - b;
  } else if (std::sscanf(s, "%lf", &a) == 1) {
    y = a;
  } else if (std::sscanf(s, "/%lf", &a) == 1) {
    y = shown / a;
  } else if (std::sscanf(s, "*%lf", &a) == 1) {
    y = shown * a;
  } else if (std::sscanf(s, "+%lf", &a) == 1) {
    y = shown + a;
  } else if (std::sscanf(s, "-%lf", &a) == 1) {
    y = shown - a;
  }
  // Division by zero, "inf" and "nan" give no number to store.
  if (y && !std::isfinite(*y)) return std::nullopt;
  return y;
}

ENumericProperty::ENumericProperty(EPropOwner* owner, const QString& name, void* value, const QString& unit,
                                   bool editable, double min, double max)
    : EIconTextButtonProperty(owner, name, value, editable), m_unit(unit), m_unitSource(&m_unit), m_min(min), m_max(max) {}

double ENumericProperty::GetScale() const {
  if (m_scaleProvider) {
    QString unit;
    return m_scaleProvider(unit);
  }
  double scale = m_baseScale;
  if (m_multiplier) scale *= *m_multiplier;
  if (m_divisor) scale /= *m_divisor;
  return scale;
}

QString ENumericProperty::GetTextValue() const {
  const double v = m_value ? GetValue() : 1.0;
  for (const auto& [value, name] : m_named) {
    if (value == v) return name;
  }
  const double x = GetScale() * v;
  QString text = ZvFormatNumber(x, m_precision, GetSignificantDigits(), m_formatFlags & 2, m_formatFlags & 1);
  QString unit;
  if (m_scaleProvider) {
    m_scaleProvider(unit);
  } else if (m_unitSource) {
    unit = *m_unitSource;
  }
  if (!unit.isEmpty()) text += QLatin1Char(' ') + unit;
  return text;
}

bool ENumericProperty::ApplyEditText() {
  if (!m_value || !m_edit) return false;
  const QString text = EditText();
  if (text == m_startText) return false;
  const double scale = GetScale();
  // A zero or broken scale cannot turn a shown value back into a stored one.
  if (scale == 0.0 || !std::isfinite(scale)) return false;
  const double shown = scale * GetValue();
  const std::optional<double> y = ZvParseNumberText(text, shown);
  if (!y) return false;
  const double value = *y / scale;
  if (!std::isfinite(value)) return false;
  if (!(m_min == 0 && m_max == 0) && (value < m_min || value > m_max)) return false;
  return SetValue(value);
}

bool EDoubleProperty::SetValue(double x) {
  if (!Propose(&x)) return false;
  *static_cast<double*>(m_value) = x;
  return true;
}

bool EFloatProperty::SetValue(double x) {
  const float f = float(x);
  if (!std::isfinite(f)) return false;  // beyond what a float holds
  if (!Propose(&f)) return false;
  *static_cast<float*>(m_value) = f;
  return true;
}

EIntFieldProperty::EIntFieldProperty(EPropOwner* owner, const QString& name, void* value, const QString& unit,
                                     bool editable, int min, int max, int width, bool isSigned)
    : ENumericProperty(owner, name, value, unit, editable, double(min), double(max)),
      m_width(std::clamp(width, 1, 8)),
      m_signed(isSigned) {}

double EIntFieldProperty::GetValue() const {
  const auto* bytes = static_cast<const uint8_t*>(m_value);
  uint64_t v = 0;
  for (int i = 0; i < m_width; ++i) v |= uint64_t(bytes[i]) << (8 * i);
  if (m_signed && m_width < 8 && (v >> (8 * m_width - 1)) & 1) v |= ~uint64_t(0) << (8 * m_width);
  return double(int64_t(v));
}

bool EIntFieldProperty::SetValue(double x) {
  const double t = std::trunc(x);
  // A value the field cannot hold is refused instead of being cut to its low bytes.
  // Bounds as powers of two, exact in a double: lo <= t < end.
  const double lo = m_signed ? -std::ldexp(1.0, 8 * m_width - 1) : 0.0;
  const double end = std::ldexp(1.0, m_signed ? 8 * m_width - 1 : 8 * m_width);
  if (!(t >= lo && t < end)) return false;
  const uint64_t bits = m_signed ? uint64_t(int64_t(t)) : uint64_t(t);
  uint8_t temp[8] = {};
  for (int i = 0; i < 8; ++i) temp[i] = i < m_width ? uint8_t(bits >> (8 * i)) : 0;
  if (!Propose(temp)) return false;
  std::memcpy(m_value, temp, size_t(m_width));
  return true;
}
