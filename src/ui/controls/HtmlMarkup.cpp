#include "HtmlMarkup.h"

#include <QHash>
#include <algorithm>
#include <climits>

namespace HtmlMarkup {

namespace {

const Entity kEntities[] = {
    {"&amp;", u"&"},      {"&bull;", u"\u2022"}, {"&copy;", u"\u00A9"}, {"&euro;", u"\u20AC"},
    {"&gt;", u">"},       {"&iquest;", u"\u00BF"}, {"&lt;", u"<<"},     {"&nbsp;", u" "},
    {"&para;", u"\u00B6"}, {"&pound;", u"\u00A3"}, {"&quot;", u"\""},   {"&reg;", u"\u00AE"},
    {"&trade;", u"\u2122"},
};

struct TagEntry {
  int kind;
  QString style;
};

const QHash<QString, TagEntry>& Tags() {
  static const QHash<QString, TagEntry> tags = [] {
    QHash<QString, TagEntry> t;
    auto add = [&](const char* name, int kind, const char* style) {
      t.insert(QString::fromLatin1(name), TagEntry{kind, QString::fromLatin1(style)});
    };
    add("b", TAG_BOLD, "bold");
    add("i", TAG_ITALIC, "italic");
    add("em", TAG_ITALIC, "italic");
    add("u", TAG_UNDERLINE, "underline");
    add("s", TAG_STRIKEOUT, "strikeout");
    add("strike", TAG_STRIKEOUT, "strikeout");
    add("font", TAG_FONT, "font");
    add("hr", TAG_HLINE, "");
    add("br", TAG_BREAK, "");
    add("\n", TAG_BREAK, "");
    add("t", TAG_TAB, "");
    add("\t", TAG_TAB, "");
    add("left", TAG_LEFT, "left");
    add("center", TAG_CENTER, "center");
    add("right", TAG_RIGHT, "right");
    add("justify", TAG_JUSTIFY, "justify");
    add("baseline", TAG_BASELINE, "baseline");
    add("top", TAG_TOP, "top");
    add("vcenter", TAG_VCENTER, "vcenter");
    add("middle", TAG_VCENTER, "vcenter");
    add("bottom", TAG_BOTTOM, "vcenter");
    add("bmp", TAG_BITMAP, "");
    add("icon", TAG_ICON, "");
    add("ilst", TAG_IMAGELIST, "");
    add("string", TAG_STRING, "");
    for (const char* n : {"body", "h1", "h2", "h3", "h4", "h5", "h6", "code", "pre", "big", "small", "sub", "sup"})
      add(n, TAG_NAMED_STYLE, n);
    add("span", TAG_SPAN, "span");
    add("a", TAG_LINK, "link");
    return t;
  }();
  return tags;
}

bool IsBlank(QChar c) { return c == QLatin1Char(' '); }

}  // namespace

const Entity* Entities(int* count) {
  *count = int(sizeof(kEntities) / sizeof(kEntities[0]));
  return kEntities;
}

QString PrepareText(const QString& text, bool translateNewlines) {
  QString out = text;
  for (const Entity& e : kEntities) {
    if (!out.contains(QLatin1Char('&'))) break;
    out.replace(QLatin1String(e.entity), QString::fromUtf16(e.replacement));
  }
  out.remove(QLatin1Char('\r'));
  if (translateNewlines) {
    out.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    out.replace(QLatin1Char('\t'), QLatin1String("<t>"));
  }
  return out;
}

QString EscapeStrayOpeners(const QString& text) {
  QString out;
  qsizetype copied = 0;
  for (qsizetype i = text.indexOf(QLatin1Char('<')); i >= 0; i = text.indexOf(QLatin1Char('<'), i)) {
    if (i + 1 < text.size() && text[i + 1] == QLatin1Char('<')) {
      i += 2;  // already the literal pair
      continue;
    }
    const qsizetype gt = text.indexOf(QLatin1Char('>'), i + 1);
    const qsizetype next = text.indexOf(QLatin1Char('<'), i + 1);
    if (gt >= 0 && (next < 0 || gt < next)) {
      i = gt + 1;  // a tag
      continue;
    }
    out += QStringView(text).mid(copied, i + 1 - copied);
    out += QLatin1Char('<');
    copied = i + 1;
    ++i;
  }
  if (copied == 0) return text;
  out += QStringView(text).mid(copied);
  return out;
}

QString ReadTextUntilTag(const QString& text, qsizetype& pos, QString& tag) {
  tag.clear();
  QString run;
  while (pos < text.size()) {
    qsizetype lt = text.indexOf(QLatin1Char('<'), pos);
    if (lt < 0) lt = text.size();
    run += QStringView(text).mid(pos, lt - pos);
    pos = lt;
    if (pos >= text.size()) return run;
    if (pos + 1 < text.size() && text[pos + 1] != QLatin1Char('<')) {
      tag = ReadTagContent(text, pos);
      return run;
    }
    run += QLatin1Char('<');
    pos = std::min(pos + 2, text.size());
    return run;
  }
  return run;
}

QString ReadTagContent(const QString& text, qsizetype& pos) {
  const qsizetype gt = text.indexOf(QLatin1Char('>'), pos);
  const qsizetype start = pos + 1;
  pos = start;
  if (gt < 0) return QString();
  pos = gt + 1;
  return text.mid(start, gt - start);
}

QString SplitTagName(QString& tag) {
  qsizetype cut = -1;
  for (qsizetype i = 0; i < tag.size(); ++i) {
    if (IsBlank(tag[i]) || tag[i] == QLatin1Char('=')) {
      cut = i;
      break;
    }
  }
  if (cut < 0) return QString();
  QString rest = tag.mid(cut);
  tag.truncate(cut);
  qsizetype k = 0;
  while (k < rest.size() && IsBlank(rest[k])) ++k;
  return rest.mid(k);
}

QString GetNextAttribute(const QString& params, qsizetype& pos, QString& name) {
  name.clear();
  if (!SkipToIdentifier(params, pos)) return QString();
  const qsizetype start = pos;
  while (pos < params.size() && !IsBlank(params[pos]) && params[pos] != QLatin1Char('=')) ++pos;
  name = params.mid(start, pos - start);
  while (pos < params.size() && IsBlank(params[pos])) ++pos;
  if (pos >= params.size() || params[pos] != QLatin1Char('=')) return QString();
  while (pos < params.size() && (IsBlank(params[pos]) || params[pos] == QLatin1Char('='))) ++pos;
  if (pos >= params.size()) return QString();
  const QChar q = params[pos];
  if (q == QLatin1Char('\'') || q == QLatin1Char('"')) {
    const qsizetype end = params.indexOf(q, pos + 1);
    const qsizetype stop = end < 0 ? params.size() : end;
    QString value = params.mid(pos + 1, stop - pos - 1);
    pos = end < 0 ? params.size() : end + 1;
    return value;
  }
  const qsizetype valueStart = pos;
  while (pos < params.size() && !IsBlank(params[pos])) ++pos;
  QString value = params.mid(valueStart, pos - valueStart);
  if (pos < params.size()) ++pos;
  return value;
}

bool FindTagStart(const QString& text, qsizetype& pos, const QString& name) {
  const QString needle = QLatin1Char('<') + name;
  qsizetype from = pos;
  while (from <= text.size()) {
    const qsizetype hit = text.indexOf(needle, from);
    if (hit < 0) break;
    if (hit == 0 || text[hit - 1] != QLatin1Char('<')) {
      pos = hit;
      return true;
    }
    from = hit + 2;
  }
  pos = text.size();
  return false;
}

int GetTagKind(const QString& name, QString& styleName, bool& closing) {
  closing = name.startsWith(QLatin1Char('/'));
  const QString key = closing ? name.mid(1) : name;
  const auto it = Tags().constFind(key);
  if (it == Tags().constEnd()) {
    styleName.clear();
    return TAG_UNKNOWN;
  }
  styleName = it->style;
  return it->kind;
}

bool SkipToIdentifier(const QString& text, qsizetype& pos) {
  while (pos < text.size()) {
    const QChar c = text[pos];
    if (c.isLetterOrNumber() || c == QLatin1Char('.')) return true;
    ++pos;
  }
  return false;
}

QChar FindCharFromSet(const QString& text, qsizetype& pos, const QString& set) {
  while (pos < text.size()) {
    if (set.contains(text[pos])) return text[pos];
    ++pos;
  }
  return QChar(0);
}

QChar SkipCharsFromSet(const QString& text, qsizetype& pos, const QString& set) {
  while (pos < text.size() && set.contains(text[pos])) ++pos;
  return pos < text.size() ? text[pos] : QChar(0);
}

bool ExpectChar(const QString& text, qsizetype& pos, QChar c) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

bool IsPercent(const QString& value) { return !value.isEmpty() && value.back() == QLatin1Char('%'); }

int AtoI(const QString& value) {
  qsizetype i = 0;
  while (i < value.size() && (value[i] == QLatin1Char(' ') || value[i] == QLatin1Char('\t'))) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == QLatin1Char('+') || value[i] == QLatin1Char('-'))) {
    negative = value[i] == QLatin1Char('-');
    ++i;
  }
  long long n = 0;
  for (; i < value.size() && value[i] >= QLatin1Char('0') && value[i] <= QLatin1Char('9'); ++i) {
    n = n * 10 + (value[i].unicode() - '0');
    if (n > (long long)INT_MAX + 1) n = (long long)INT_MAX + 1;
  }
  if (negative) n = -n;
  if (n > INT_MAX) n = INT_MAX;
  return int(n);
}

uint32_t StrToUL(const QString& value) {
  qsizetype i = 0;
  while (i < value.size() && (value[i] == QLatin1Char(' ') || value[i] == QLatin1Char('\t'))) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == QLatin1Char('+') || value[i] == QLatin1Char('-'))) {
    negative = value[i] == QLatin1Char('-');
    ++i;
  }
  int base = 10;
  if (i < value.size() && value[i] == QLatin1Char('0')) {
    if (i + 2 < value.size() + 1 && i + 1 < value.size() &&
        (value[i + 1] == QLatin1Char('x') || value[i + 1] == QLatin1Char('X')) && i + 2 < value.size() &&
        isxdigit(value[i + 2].toLatin1())) {
      base = 16;
      i += 2;
    } else {
      base = 8;
    }
  }
  unsigned long long n = 0;
  for (; i < value.size(); ++i) {
    const char c = value[i].toLatin1();
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    if (d >= base) break;
    n = n * base + d;
    if (n > 0xFFFFFFFFull) n = 0xFFFFFFFFull;  // saturates like the C library
  }
  return negative ? uint32_t(0u - uint32_t(n)) : uint32_t(n);
}

void ParseFontStyleFlags(const QString& value, int* weight, int* italic, int* underline, int* strikeout,
                         int* overline) {
  bool on = true;
  for (const QChar c : value) {
    switch (c.unicode()) {
      case '-': on = false; continue;
      case '+': on = true; continue;
      case 'b': *weight = on ? 700 : 400; break;
      case 'i': *italic = on ? 1 : 0; break;
      case 'u': *underline = on ? 1 : 0; break;
      case 's': *strikeout = on ? 1 : 0; break;
      case 'o': *overline = on ? 1 : 0; break;
      default: continue;  // other characters leave a pending "-" in force
    }
    on = true;
  }
}

int ParseImageStyle(const QString& value, bool softShadow, bool hasShadowOffset) {
  int bits = 0;
  for (const QChar c : value) {
    switch (c.unicode()) {
      case 'g': bits |= 0x1; break;
      case 'd': bits |= 0x2; break;
      case 'l': bits |= 0x4; break;
      case 's':
        if (hasShadowOffset) bits |= softShadow ? 0x200 : 0x100;
        break;
      default: break;
    }
  }
  return bits;
}

}  // namespace HtmlMarkup
