#pragma once
// Result templates: the text a read is sent out as, compiled once from the pass or fail
// template text of a camera entry ("[CameraNum]:P:[ReadResult][x0d]"). Tokens are
// written in square brackets: [CameraNum], [ReadResult], [ToolName] and [xHH] (one byte
// given in hexadecimal; only the "x" must be lowercase). Everything else is literal.
#include <QByteArray>
#include <QString>
#include <vector>

struct CResultTemplatePiece {
  enum Kind : int { LITERAL = 0, CAMERA_NUM = 1, BYTE = 2, READ_RESULT = 3, TOOL_NAME = 4 };
  int kind = LITERAL;
  QString text;  // the literal text, or the one character of a BYTE piece
};

using ResultTemplate = std::vector<CResultTemplatePiece>;

// Compiles text into pieces. echo receives the template as understood (bytes as
// "[x%.2x]"), errors the error lines in the order found, each with the camera number:
// a token without its "]" ends compilation (what came before is kept), a token that is
// not known becomes a literal piece holding the token with its brackets. fail selects
// the fail texts of the messages. Logs nothing itself.
ResultTemplate CompileResultTemplateText(const QString& text, int cameraNumber, bool fail, QString* echo,
                                         QStringList* errors);

// The text one read is sent as: literal pieces as they are, the camera number in
// decimal, the byte pieces' characters, the read text (given with the tool's mask
// already applied; nothing when empty) and the tool's name. The result is 8-bit text: a
// character below 256 (a byte piece, a read's byte made wide) is that byte, any other one
// its byte in code page 1252, the page of the settings file the template comes from ('?'
// when the page has none). No line end is added: a template carries its own.
QByteArray ExpandResultTemplate(const ResultTemplate& pieces, int cameraNumber, const QString& toolName,
                                const QString& readText);
