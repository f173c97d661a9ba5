#include "ResultTemplate.h"

#include <QStringList>

#include "core/StringTable.h"
#include "core/TextUtil.h"

namespace {

// Parts of string-table entry 40038.
constexpr int kTemplateMessages = 40038;
enum { MISSING_PASS_END = 0, MISSING_FAIL_END = 1, INVALID_PASS_TOKEN = 2, INVALID_FAIL_TOKEN = 3 };

QString Message(int part, int cameraNumber, const QString* token = nullptr) {
  QString format, out;
  LoadResStringPart(format, kTemplateMessages, part);
  if (token)
    FormatString(out, format, cameraNumber, *token);
  else
    FormatString(out, format, cameraNumber);
  return out;
}

int HexDigit(QChar c) {
  const ushort u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

void AddLiteral(ResultTemplate& pieces, const QString& text) {
  if (!text.isEmpty()) pieces.push_back({CResultTemplatePiece::LITERAL, text});
}

}  // namespace

ResultTemplate CompileResultTemplateText(const QString& text, int cameraNumber, bool fail, QString* echoOut,
                                         QStringList* errors) {
  ResultTemplate pieces;
  QString echo;
  qsizetype p = 0;
  for (;;) {
    const qsizetype open = text.indexOf(QLatin1Char('['), p);
    if (open < 0) {
      const QString rest = text.mid(p);
      echo += rest;
      AddLiteral(pieces, rest);
      break;
    }
    const QString before = text.mid(p, open - p);
    echo += before;
    AddLiteral(pieces, before);

    const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
    if (close < 0) {
      // The unterminated rest is shown in the echo but sent as nothing.
      if (errors) errors->append(Message(fail ? MISSING_FAIL_END : MISSING_PASS_END, cameraNumber));
      echo += text.mid(open);
      break;
    }
    const QString token = text.mid(open + 1, close - open - 1);
    if (token.startsWith(QLatin1Char('x'))) {
      int value = 0;
      for (qsizetype i = 1; i < token.size(); ++i) {
        const int d = HexDigit(token.at(i));
        if (d < 0) break;
        value = value * 16 + d;
        if (value > 255) value = 256;  // saturates; clamped below
      }
      if (value > 255) value = 255;
      pieces.push_back({CResultTemplatePiece::BYTE, QString(QChar(char16_t(value)))});
      echo += QString::asprintf("[x%.2x]", value);
    } else {
      echo += QLatin1Char('[') + token + QLatin1Char(']');
      if (token == QLatin1String("CameraNum")) {
        pieces.push_back({CResultTemplatePiece::CAMERA_NUM, {}});
      } else if (token == QLatin1String("ReadResult")) {
        pieces.push_back({CResultTemplatePiece::READ_RESULT, {}});
      } else if (token == QLatin1String("ToolName")) {
        pieces.push_back({CResultTemplatePiece::TOOL_NAME, {}});
      } else {
        if (errors) errors->append(Message(fail ? INVALID_FAIL_TOKEN : INVALID_PASS_TOKEN, cameraNumber, &token));
        pieces.push_back({CResultTemplatePiece::LITERAL, QLatin1Char('[') + token + QLatin1Char(']')});
      }
    }
    p = close + 1;
  }
  if (echoOut) *echoOut = echo;
  return pieces;
}

QByteArray ExpandResultTemplate(const ResultTemplate& pieces, int cameraNumber, const QString& toolName,
                                const QString& readText) {
  QString text;
  for (const CResultTemplatePiece& piece : pieces) {
    switch (piece.kind) {
      case CResultTemplatePiece::LITERAL:
      case CResultTemplatePiece::BYTE: text += piece.text; break;
      case CResultTemplatePiece::CAMERA_NUM: text += QString::number(cameraNumber); break;
      case CResultTemplatePiece::READ_RESULT: text += readText; break;
      case CResultTemplatePiece::TOOL_NAME: text += toolName; break;
      default: break;
    }
  }
  // The template's literals and the tool's name are the program's own text (code page
  // 1252, as the files they come from); a byte piece and the read are bytes made wide.
  // Each goes out as the byte it stands for.
  return ToFileText(FileTextOfBytes(text));
}
