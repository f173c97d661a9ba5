// Result templates: any template text compiles, what it echoes compiles to the same
// pieces, and expanding it with any read text gives 8-bit text.
#include "FuzzSupport.h"
#include "inspection/ResultTemplate.h"

namespace {
bool SamePieces(const ResultTemplate& a, const ResultTemplate& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].text != b[i].text) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  zvfuzz::Pieces in(data, size);
  const int camera = in.Byte();
  const bool fail = in.Byte() & 1;
  const QString text = QString::fromLatin1(in.Next());
  const QString tool = QString::fromLatin1(in.Next());
  const QString read = QString::fromUtf8(in.Rest());

  QString echo;
  QStringList errors;
  const ResultTemplate pieces = CompileResultTemplateText(text, camera, fail, &echo, &errors);
  if (errors.isEmpty()) {
    // A template compiled without errors is echoed in a form that compiles the same.
    QString echo2;
    QStringList errors2;
    const ResultTemplate again = CompileResultTemplateText(echo, camera, fail, &echo2, &errors2);
    if (!errors2.isEmpty() || !SamePieces(pieces, again)) zvfuzz::Fail("ResultTemplate", "echo does not compile the same");
  }
  const QByteArray out = ExpandResultTemplate(pieces, camera, tool, read);
  if (pieces.empty() && !out.isEmpty()) zvfuzz::Fail("ResultTemplate", "empty template expands to text");
  return 0;
}
