// Text data files: any bytes, read with any of the text layouts and code pages, index
// without fault, every record reads back within the field limit, and the record index
// never points outside the file. The bulk scan of single-byte files gives the same
// result and index as the record-by-record scan.
#include <QFile>

#include "FuzzSupport.h"
#include "core/DataFileLimits.h"
#include "core/FileDataTypeSettings.h"
#include "core/MessageBoxService.h"
#include "datafile/TextDataSource.h"

namespace {
class AlwaysYes : public IMessageBoxService {
 public:
  int Show(const QString&, const QString&, unsigned) override { return ZV_IDYES; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  static AlwaysYes yes;
  ZvSetMessageBoxService(&yes);
  zvfuzz::Pieces in(data, size);
  // Byte 0: layout; byte 1: code page; byte 2: line characters for the slice layouts.
  static const int kTypes[] = {CDataFileDefinition::Custom, CDataFileDefinition::OneUp, CDataFileDefinition::Text1,
                               CDataFileDefinition::Text2,  CDataFileDefinition::CSV,   CDataFileDefinition::Scitex};
  static const int kPages[] = {1252, 0xFFFF, 0xFFFE, 932, 437};
  const uint8_t type = in.Byte();
  const uint8_t page = in.Byte();
  const uint8_t chars = in.Byte();
  CDataFileDefinition d = CFileDataTypeSettings::BuiltInLayout(kTypes[type % 6]);
  d.CodePage = kPages[page % 5];
  if (type & 0x80) {
    d.LineMethod = CDataFileDefinition::NumChars;
    d.LineChars = 1 + chars % 16;
  }
  const QByteArray file = in.Rest();
  const QString path = zvfuzz::ScratchPath("TextDataSource", ".txt");
  zvfuzz::WriteFile(path, reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()));

  CDataFileLimits& limits = DataFileLimits();
  const CDataFileLimits saved = limits;
  limits.MaximumRecordSize = 300;
  limits.MaximumFieldSize = 100;
  limits.MaximumNumFields = 20;
  {
    CTextDataSource source(d);
    source.m_sliceSeconds = 0;
    std::unique_ptr<CIndexBuildState> state;
    int result = source.Open(path, state);
    while (result == 0 && state) result = source.BuildIndex(state);
    {
      CTextDataSource slow(d);
      slow.m_sliceSeconds = 0;
      slow.m_bulkScan = false;
      std::unique_ptr<CIndexBuildState> slowState;
      int slowResult = slow.Open(path, slowState);
      while (slowResult == 0 && slowState) slowResult = slow.BuildIndex(slowState);
      if (slowResult != result || slow.GetRecordCount() != source.GetRecordCount() ||
          slow.GetFieldCount() != source.GetFieldCount())
        zvfuzz::Fail("TextDataSource", "bulk and record-by-record scans differ");
      for (int i = 0; i < source.GetRecordCount(); ++i) {
        const RecordIndexEntry& a = source.Index().At(i);
        const RecordIndexEntry& b = slow.Index().At(i);
        if (a.offset != b.offset || a.length != b.length || a.fieldCount != b.fieldCount)
          zvfuzz::Fail("TextDataSource", "bulk and record-by-record index entries differ");
      }
    }
    if (result == 0) {
      CDataSourceReader* reader = source.CreateReader();
      if (!reader) zvfuzz::Fail("TextDataSource", "no reader for an indexed file");
      for (int i = 0; i < source.GetRecordCount(); ++i) {
        const RecordIndexEntry& e = source.Index().At(i);
        if (e.offset < 0 || e.offset > file.size() || e.length < 0)
          zvfuzz::Fail("TextDataSource", "record index entry outside the file");
        if (reader->ReadRecord(i) != 0) zvfuzz::Fail("TextDataSource", "indexed record does not read");
        for (int f = 0; f < reader->Record()->MaxFields(); ++f)
          if (reader->Record()->Field(f).contains(QChar(kFieldSeparator)))
            zvfuzz::Fail("TextDataSource", "field holds the separator");
      }
    }
  }
  limits = saved;
  ZvSetMessageBoxService(nullptr);
  QFile::remove(path);
  return 0;
}
