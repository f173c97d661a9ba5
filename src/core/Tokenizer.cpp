#include "Tokenizer.h"

CSeparatorTokenizer::CSeparatorTokenizer() : m_separator(QStringLiteral(",")) {}

CSeparatorTokenizer::CSeparatorTokenizer(const QString& text, QChar separator) {
  Reset(text, QString(separator));
}

CSeparatorTokenizer::CSeparatorTokenizer(const QString& listText) {
  if (listText.isEmpty())
    Reset(QString(), QStringLiteral("|"));
  else
    Reset(listText.mid(1), QString(listText.at(0)));
}

void CSeparatorTokenizer::Reset(const QString& text, const QString& separator) {
  m_text = text;
  m_separator = separator;
  m_pos = 0;
  m_pieceMayFollow = false;
}

int CSeparatorTokenizer::Next(QString& out) {
  if (m_pos >= m_text.size()) {
    if (m_pieceMayFollow) {
      out.clear();
      m_pieceMayFollow = false;
      return 0;
    }
    return 1;
  }
  const qsizetype hit = m_separator.isEmpty() ? -1 : m_text.indexOf(m_separator, m_pos);
  if (hit >= 0) {
    out = m_text.mid(m_pos, hit - m_pos);
    m_pos = hit + m_separator.size();
    m_pieceMayFollow = true;
  } else {
    out = m_text.mid(m_pos);
    m_pos = m_text.size();
    m_pieceMayFollow = false;
  }
  return 0;
}

int NextTrimmed(CTokenizer& tokenizer, QString& out, bool trim) {
  const int r = tokenizer.Next(out);
  if (r == 0 && trim) {
    qsizetype b = 0, e = out.size();
    while (b < e && out.at(b) == QLatin1Char(' ')) ++b;
    while (e > b && out.at(e - 1) == QLatin1Char(' ')) --e;
    out = out.mid(b, e - b);
  }
  return r;
}

QString NextToken(CTokenizer& tokenizer) {
  QString s;
  if (tokenizer.Next(s) != 0) s.clear();
  return s;
}

CAnsiSeparatorTokenizer::CAnsiSeparatorTokenizer(const QByteArray& text, char separator)
    : m_separator(separator), m_text(text) {}

int CAnsiSeparatorTokenizer::Next(QByteArray& out) {
  if (m_pos >= m_text.size()) {
    if (m_pieceMayFollow) {
      out.clear();
      m_pieceMayFollow = false;
      return 0;
    }
    return 1;
  }
  const qsizetype hit = m_text.indexOf(m_separator, m_pos);
  if (hit >= 0) {
    out = m_text.mid(m_pos, hit - m_pos);
    m_pos = hit + 1;
    m_pieceMayFollow = true;
  } else {
    out = m_text.mid(m_pos);
    m_pos = m_text.size();
    m_pieceMayFollow = false;
  }
  return 0;
}

int GetPart(const QString& text, QChar separator, int n, QString& out) {
  out.clear();
  if (n < 0) return 1;
  qsizetype start = 0;
  for (int i = 0; i < n; ++i) {
    const qsizetype hit = text.indexOf(separator, start);
    if (hit < 0) return 1;
    start = hit + 1;
  }
  const qsizetype end = text.indexOf(separator, start);
  out = end < 0 ? text.mid(start) : text.mid(start, end - start);
  return 0;
}

int SplitAtChar(const QString& text, QChar ch, QString& first, QString& rest) {
  const qsizetype hit = text.indexOf(ch);
  if (hit < 0) {
    first.clear();
    rest.clear();
    return 1;
  }
  first = text.left(hit);
  rest = text.mid(hit + 1);
  return 0;
}
