#include "ToolKindText.h"

#include "ToolKinds.h"
#include "core/StringTable.h"

QString ToolKindText(const CTool& tool) {
  switch (tool.kind) {
    case TOOL_DATAMATRIX: return LoadResStringPart(40007, 0);
    case TOOL_OCR: return LoadResStringPart(40007, 1);
    case TOOL_LINEAR: return LoadResStringPart(40007, 2 + static_cast<const CLinearTool&>(tool).barCodeType);
    case TOOL_OCRADDRESS: return LoadResStringPart(40007, 18);
    case TOOL_OMR: return LoadResStringPart(40007, 19);
    case TOOL_BLOB: return LoadResStringPart(40007, 20);
    case TOOL_LOGO: return LoadResStringPart(40007, 21);
    case TOOL_EXTERNAL: return LoadResStringPart(40007, 22);
    default: return QStringLiteral("BC");
  }
}

char GradeLetter(int grade) {
  switch (grade) {
    case 4: return 'A';
    case 3: return 'B';
    case 2: return 'C';
    case 1: return 'D';
    case 0: return 'F';
    default: return '-';
  }
}
