// Variable-record files: any bytes with a field layout taken from the input index and
// read without fault; every record gives the layout's field count.
#include <QFile>

#include "FuzzSupport.h"
#include "core/FileDataTypeSettings.h"
#include "datafile/VariableDataSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  zvfuzz::Pieces in(data, size);
  static const int kPages[] = {1252, 0xFFFF, 0xFFFE, 932};
  const uint8_t mode = in.Byte();
  CDataFileDefinition d = CFileDataTypeSettings::BuiltInLayout(CDataFileDefinition::Var);
  d.CodePage = kPages[mode % 4];
  d.VarType = (mode & 0x10) != 0;
  d.VarRecChars = 1 + in.Byte() % 40;
  d.VarSkip = in.Byte() % 4;
  d.VarFields.clear();
  const int fields = 1 + in.Byte() % 4;
  for (int i = 0; i < fields; ++i) {
    VarFieldSpec f;
    f.field = in.Byte() % 6;
    f.start = in.Byte() % 30;
    f.length = in.Byte() % 20;
    d.VarFields.push_back(f);
  }
  const QByteArray file = in.Rest();
  const QString path = zvfuzz::ScratchPath("VariableDataSource", ".txt");
  zvfuzz::WriteFile(path, reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()));
  {
    CVariableOpenRequest request;
    request.path = path;
    request.definition = d;
    request.interactive = false;
    if (CVariableDataSource::Create(request) == 0) {
      CVariableDataSource::StartIndex(request);
      CVariableDataSource& source = *request.source;
      if (request.result == 0) {
        if (source.GetRecordCount() > file.size() + 1) zvfuzz::Fail("VariableDataSource", "more records than bytes");
        QStringList out;
        for (int i = 0; i < source.GetRecordCount(); ++i) {
          if (source.ReadRecord(i, out) != 0) zvfuzz::Fail("VariableDataSource", "indexed record does not read");
          if (out.size() != source.OutputFieldCount()) zvfuzz::Fail("VariableDataSource", "wrong field count");
        }
      }
    }
  }
  QFile::remove(path);
  return 0;
}
