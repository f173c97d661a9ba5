#include "SerialConfigText.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <climits>
#include <cstdlib>

namespace {

// The number a field starts with (leading blanks and a sign allowed); 0 when none.
// Values beyond the int range are held at its ends.
int LeadingInt(const QString& field) {
  const QByteArray latin = field.toLatin1();
  const long long v = std::strtoll(latin.constData(), nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

// The decimal number a field starts with, read in the C locale whatever the user's
// locale is; 0 when none.
double LeadingReal(const QString& field) {
  static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(?:\\.[0-9]+)?"));
  const QRegularExpressionMatch m = number.match(field);
  return m.hasMatch() ? QLocale::c().toDouble(m.captured(0)) : 0.0;
}

QChar FirstLower(const QString& field) { return field.isEmpty() ? QChar() : field.at(0).toLower(); }

}  // namespace

SerialLineSettings ParseSerialConfigText(const QString& text, bool sAlsoXonXoff) {
  QStringList fields = text.split(QLatin1Char(','));
  while (fields.size() < 5) fields.append(QString());
  for (QString& f : fields) f = f.trimmed();

  SerialLineSettings s;
  s.baudRate = LeadingInt(fields[0]);
  if (s.baudRate <= 0) s.baudRate = 300;

  const int dataBits = LeadingInt(fields[1]);
  s.dataBits = (dataBits >= 5 && dataBits <= 7) ? dataBits : 8;

  switch (FirstLower(fields[2]).unicode()) {
    case 'o': s.parity = 1; break;
    case 'e': s.parity = 2; break;
    case 'm': s.parity = 3; break;
    case 's': s.parity = 4; break;
    default: s.parity = 0; break;
  }

  const double stop = LeadingReal(fields[3]);
  s.stopBits = stop == 1.5 ? 1 : stop == 2.0 ? 2 : 0;

  const QChar h = FirstLower(fields[4]);
  if (h == QLatin1Char('x') || (sAlsoXonXoff && h == QLatin1Char('s')))
    s.handshake = 2;
  else if (h == QLatin1Char('h'))
    s.handshake = 1;
  else
    s.handshake = 0;
  return s;
}

QString FormatSerialConfigText(const SerialLineSettings& s) {
  static const char* const parities[] = {"N", "O", "E", "M", "S"};
  static const char* const stops[] = {"1", "1.5", "2"};
  static const char* const handshakes[] = {"N", "H", "X"};
  const char* parity = (s.parity >= 0 && s.parity <= 4) ? parities[s.parity] : "N";
  const char* stop = (s.stopBits >= 0 && s.stopBits <= 2) ? stops[s.stopBits] : "1";
  const char* handshake = (s.handshake >= 0 && s.handshake <= 2) ? handshakes[s.handshake] : "N";
  const int dataBits = (s.dataBits >= 5 && s.dataBits <= 8) ? s.dataBits : 8;
  return QStringLiteral("%1,%2,%3,%4,%5")
      .arg(s.baudRate)
      .arg(dataBits)
      .arg(QLatin1String(parity), QLatin1String(stop), QLatin1String(handshake));
}
