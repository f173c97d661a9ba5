#include "VariableDataSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <climits>

#include "CodePageTextStream.h"
#include "core/DataFileLimits.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"

namespace {
constexpr int kBlock = 1024;

bool StampOf(int fd, int64_t& size, int64_t& mtime) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  size = st.st_size;
  mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

// Reads a file one character at a time in its code page, keeping the byte position.
class CharReader {
 public:
  CharReader(CCachedFile& file, const CCodePage& page, int64_t start) : m_file(file), m_page(page), m_pos(start) {}
  int64_t Position() const { return m_pos; }
  void Seek(int64_t pos) { m_pos = pos; }
  // The next character and its bytes; false at the end of the file (a lone lead byte
  // or half a UTF-16 unit there makes no character).
  bool Next(char16_t& c, int& bytes) {
    uint8_t b[2];
    if (m_page.IsUtf16()) {
      if (m_file.ReadAt(m_pos, b, 2) != 2) return false;
      c = m_page.GetKind() == CCodePage::Utf16BE ? char16_t((b[0] << 8) | b[1]) : char16_t(b[0] | (b[1] << 8));
      bytes = 2;
    } else {
      if (m_file.ReadAt(m_pos, b, 1) != 1) return false;
      if (m_page.IsDoubleByte() && m_page.IsLeadByte(b[0])) {
        if (m_file.ReadAt(m_pos + 1, b + 1, 1) != 1) return false;
        c = m_page.PairChar(b[0], b[1]);
        bytes = 2;
      } else {
        c = m_page.ByteChar(b[0]);
        bytes = 1;
      }
    }
    m_pos += bytes;
    return true;
  }
  // Skips to after the next line end; false when the file ended first with nothing read.
  bool SkipLine() {
    char16_t c;
    int n;
    bool any = false;
    while (Next(c, n)) {
      any = true;
      if (c == u'\n') return true;
    }
    return any;
  }

 private:
  CCachedFile& m_file;
  const CCodePage& m_page;
  int64_t m_pos;
};
}  // namespace

CVariableOpenRequest::~CVariableOpenRequest() { Wait(); }

void CVariableOpenRequest::Wait() {
  if (indexThread.joinable()) indexThread.join();
}

CVariableDataSource::CVariableDataSource(const CDataFileDefinition& definition)
    : CDataSource(definition), m_page(definition.CodePage) {
  ComputeLayout();
}

CVariableDataSource::~CVariableDataSource() { m_internal = nullptr; }

void CVariableDataSource::ComputeLayout() {
  const auto& fields = m_definition.VarFields;
  m_outputFields = 0;
  m_smallestStart = 0;
  m_fieldSpan = 0;
  m_totalOutput = 0;
  if (fields.empty()) return;
  int smallest = INT_MAX;
  int64_t largestEnd = 0;
  for (const VarFieldSpec& f : fields) {
    m_outputFields = std::max(m_outputFields, f.field + 1);
    smallest = std::min(smallest, std::max(0, f.start));
    largestEnd = std::max<int64_t>(largestEnd, int64_t(std::max(0, f.start)) + std::max(0, f.length));
    m_totalOutput += std::max(0, f.length) + 1;
  }
  m_smallestStart = smallest;
  m_fieldSpan = int(std::min<int64_t>(INT_MAX, largestEnd - smallest));
  m_maxFieldCount = m_outputFields;
}

int CVariableDataSource::Create(CVariableOpenRequest& request) {
  request.source = std::make_unique<CVariableDataSource>(request.definition);
  request.result = request.source->Open(request);
  return request.result;
}

int CVariableDataSource::Open(const CVariableOpenRequest& request) {
  m_path = request.path;
  const CDataFileDefinition& d = m_definition;
  auto* reader = new CVariableDataSourceReader(this);
  RegisterReader(reader);
  m_internal = reader;
  if (!reader->OpenFile(m_path)) return CannotOpen;
  // A layout without fields or fixed records without a length cannot be read.
  if (d.VarFields.empty() || m_outputFields > DataFileLimits().MaximumNumFields || (d.VarType && d.VarRecChars <= 0))
    return Refused;

  auto ask = [&](const QString& text) {
    return request.interactive && ZvMessageBox(text, QString(), ZV_MB_YESNO | ZV_MB_ICONQUESTION) == ZV_IDYES;
  };
  QString text;
  const int check = std::max(1, DataFileLimits().FormatCheckSize);
  CCachedFile& file = reader->m_file;
  if (m_page.IsUtf16()) {
    std::vector<uint8_t> raw(size_t(check) * 2);
    const int64_t got = std::max<int64_t>(0, file.ReadAt(0, raw.data(), int64_t(raw.size())));
    const bool be = m_page.GetKind() == CCodePage::Utf16BE;
    std::vector<char16_t> units(size_t(got / 2));
    for (size_t i = 0; i < units.size(); ++i)
      units[i] = be ? char16_t((raw[2 * i] << 8) | raw[2 * i + 1]) : char16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
    if (!units.empty() && units[0] == 0xFFFE) {
      LoadResString(text, be ? 40045 : 40043);
      if (!ask(text)) return Refused;
    }
    m_mark = !units.empty() && units[0] == 0xFEFF;
    if (!d.VarType && std::find(units.begin() + (m_mark ? 1 : 0), units.end(), u'\n') == units.end()) {
      FormatResString(text, 40047, m_path);
      if (!ask(text)) return Refused;
    }
  } else {
    std::vector<uint8_t> raw(static_cast<size_t>(check));
    const int64_t got = std::max<int64_t>(0, file.ReadAt(0, raw.data(), check));
    if (got >= 2 && ((raw[0] == 0xFF && raw[1] == 0xFE) || (raw[0] == 0xFE && raw[1] == 0xFF))) {
      LoadResString(text, 40056);
      if (!ask(text)) return Refused;
    }
    if (!d.VarType) {
      bool found = false;
      for (int64_t i = 0; i < got && !found; ++i) {
        if (m_page.IsDoubleByte() && m_page.IsLeadByte(raw[size_t(i)])) {
          ++i;  // the trail byte is never a line end
          continue;
        }
        found = raw[size_t(i)] == 0x0A;
      }
      if (!found) {
        FormatResString(text, 40047, m_path);
        if (!ask(text)) return Refused;
      }
    }
  }
  return Ok;
}

void CVariableDataSource::StartIndex(CVariableOpenRequest& request) {
  if (!request.source) return;
  if (request.interactive)
    request.indexThread = std::thread([&request] { request.source->BuildIndex(request); });
  else
    request.source->BuildIndex(request);
}

bool CVariableDataSource::Append(const SpanEntry& e) {
  if (m_count == INT_MAX) return false;
  if (m_count % kBlock == 0) m_blocks.emplace_back(new SpanEntry[kBlock]);
  m_blocks.back()[size_t(m_count) % kBlock] = e;
  ++m_count;
  return true;
}

int CVariableDataSource::GetRecordCount() const { return m_fixedArithmetic ? m_fixedCount : m_count; }

void CVariableDataSource::CheckSlices(const char16_t* span, int chars) {
  for (const VarFieldSpec& f : m_definition.VarFields) {
    const int from = std::max(0, f.start) - m_smallestStart;
    const int to = std::min(chars, from + std::max(0, f.length));
    for (int i = from; i < to; ++i) {
      if (span[i] == 0) ++m_nulCount;
      if (span[i] == 0xFFFE) ++m_reservedCount;
    }
  }
}

int CVariableDataSource::BuildIndex(CVariableOpenRequest& request) {
  const CDataFileDefinition& d = m_definition;
  CCachedFile file;
  if (!file.Open(m_path)) {
    request.result = ReadFailed;
    if (request.progress) request.progress(-1, -1);
    return request.result;
  }
  int64_t size = 0;
  StampOf(file.Fd(), size, m_openMtime);
  m_openSize = size;
  request.fileSize = size;
  if (request.progress) request.progress(0, size);
  const int64_t start = m_mark ? 2 : 0;
  CharReader in(file, m_page, start);
  QElapsedTimer timer;
  timer.start();
  int sinceCheck = 0;
  bool cancelled = false;
  auto tick = [&] {
    if (++sinceCheck < 5) return;
    sinceCheck = 0;
    if (timer.elapsed() < 200) return;
    timer.restart();
    if (request.progress) request.progress(in.Position(), size);
    if (request.cancelled && request.cancelled()) cancelled = true;
  };

  std::vector<char16_t> span;
  std::vector<uint8_t> raw;
  const int span0 = m_fieldSpan;
  int result = Ok;
  if (d.VarType && !m_page.IsDoubleByte()) {
    // Fixed records of fixed-width characters: offsets are computed, records counted.
    m_fixedArithmetic = true;
    const int unit = m_page.IsUtf16() ? 2 : 1;
    const int64_t recordBytes = int64_t(d.VarRecChars) * unit;
    int64_t pos = start + int64_t(std::max(0, d.VarSkip)) * recordBytes;
    const int64_t spanChars = std::max(0, std::min(span0, d.VarRecChars - m_smallestStart));
    std::vector<char16_t> chars;
    while (pos < size && !cancelled) {
      const int64_t take = std::min<int64_t>(recordBytes, size - pos) / unit;
      if (take <= 0) break;
      if (m_fixedCount == INT_MAX) break;
      ++m_fixedCount;
      const int64_t avail = std::max<int64_t>(0, std::min(spanChars, take - m_smallestStart));
      chars.resize(size_t(avail));
      raw.resize(size_t(avail * unit));
      if (avail > 0 && file.ReadAt(pos + int64_t(m_smallestStart) * unit, raw.data(), avail * unit) == avail * unit) {
        for (int64_t i = 0; i < avail; ++i)
          chars[size_t(i)] = unit == 1 ? m_page.ByteChar(raw[size_t(i)])
                             : m_page.GetKind() == CCodePage::Utf16BE
                                 ? char16_t((raw[2 * size_t(i)] << 8) | raw[2 * size_t(i) + 1])
                                 : char16_t(raw[2 * size_t(i)] | (raw[2 * size_t(i) + 1] << 8));
        CheckSlices(chars.data(), int(avail));
      }
      pos += recordBytes;
      in.Seek(pos);
      tick();
    }
  } else if (d.VarType) {
    // Fixed records of a double-byte page: characters have no fixed width.
    char16_t c;
    int n;
    for (int64_t i = 0; i < int64_t(std::max(0, d.VarSkip)) * d.VarRecChars; ++i)
      if (!in.Next(c, n)) break;
    while (in.Position() < size && !cancelled) {
      int taken = 0;
      bool any = false;
      for (; taken < std::min(m_smallestStart, d.VarRecChars) && in.Next(c, n); ++taken) any = true;
      const int64_t offset = in.Position();
      span.clear();
      int bytes = 0;
      while (taken < d.VarRecChars && int(span.size()) < span0 && in.Next(c, n)) {
        span.push_back(c);
        bytes += n;
        ++taken;
        any = true;
      }
      for (; taken < d.VarRecChars && in.Next(c, n); ++taken) any = true;
      if (!any) break;
      CheckSlices(span.data(), int(span.size()));
      if (!Append({offset, bytes, int(span.size())})) break;
      tick();
    }
  } else {
    // Line records.
    for (int i = 0; i < d.VarSkip; ++i)
      if (!in.SkipLine()) break;
    char16_t c = 0;
    int n = 0;
    while (!cancelled) {
      bool any = false;
      bool ended = false;
      for (int skipped = 0; skipped < m_smallestStart; ++skipped) {
        if (!in.Next(c, n)) break;
        any = true;
        if (c == u'\n') {
          ended = true;
          break;
        }
      }
      const int64_t offset = in.Position();
      span.clear();
      std::vector<int> sizes;
      int bytes = 0;
      if (!ended) {
        while (int(span.size()) < span0) {
          if (!in.Next(c, n)) {
            ended = true;
            break;
          }
          any = true;
          if (c == u'\n') {
            ended = true;
            break;
          }
          span.push_back(c);
          sizes.push_back(n);
          bytes += n;
        }
        if (ended) {
          if (!span.empty() && span.back() == u'\r') {
            bytes -= sizes.back();
            span.pop_back();
          }
        } else {
          // The span filled before the line end: skip to it.
          bool first = true;
          while (in.Next(c, n)) {
            if (c == u'\n') {
              if (first && !span.empty() && span.back() == u'\r') {
                bytes -= sizes.back();
                span.pop_back();
              }
              break;
            }
            first = false;
          }
        }
      }
      if (!any) break;
      CheckSlices(span.data(), int(span.size()));
      if (!Append({offset, bytes, int(span.size())})) break;
      tick();
    }
  }

  int64_t nowSize = 0, nowMtime = 0;
  if (cancelled)
    result = -1;
  else if (!StampOf(file.Fd(), nowSize, nowMtime) || nowSize != m_openSize || nowMtime != m_openMtime)
    result = FileChanged;
  if (result == Ok) {
    auto* own = static_cast<CVariableDataSourceReader*>(CreateReader());
    if (!own) result = ReadFailed;
    m_ownReader = own;
  }
  request.result = result;
  if (request.progress) request.progress(-1, -1);
  return result;
}

void CVariableDataSource::ReadSpan(CCachedFile& file, int record, std::vector<char16_t>& out,
                                   std::vector<uint8_t>& raw) const {
  out.clear();
  const CDataFileDefinition& d = m_definition;
  if (m_fixedArithmetic) {
    const int unit = m_page.IsUtf16() ? 2 : 1;
    const int64_t chars = int64_t(d.VarRecChars) * (int64_t(record) + std::max(0, d.VarSkip)) + m_smallestStart;
    const int64_t offset = (chars + (m_mark ? 1 : 0)) * unit;
    const int len = std::max(0, std::min(m_fieldSpan, d.VarRecChars - m_smallestStart));
    raw.resize(size_t(len) * unit);
    const int64_t got = len ? file.ReadAt(offset, raw.data(), int64_t(raw.size())) : 0;
    const int64_t n = std::max<int64_t>(0, got) / unit;
    out.resize(size_t(n));
    for (int64_t i = 0; i < n; ++i)
      out[size_t(i)] = unit == 1 ? m_page.ByteChar(raw[size_t(i)])
                       : m_page.GetKind() == CCodePage::Utf16BE
                           ? char16_t((raw[2 * size_t(i)] << 8) | raw[2 * size_t(i) + 1])
                           : char16_t(raw[2 * size_t(i)] | (raw[2 * size_t(i) + 1] << 8));
    return;
  }
  if (record < 0 || record >= m_count) return;
  const SpanEntry& e = m_blocks[size_t(record) / kBlock][size_t(record) % kBlock];
  raw.resize(size_t(std::max(0, e.bytes)));
  const int64_t got = e.bytes ? file.ReadAt(e.offset, raw.data(), e.bytes) : 0;
  if (got <= 0) return;
  out.resize(size_t(e.chars));
  size_t made = 0;
  if (m_page.IsUtf16()) {
    made = size_t(got / 2);
    for (size_t i = 0; i < made && i < out.size(); ++i)
      out[i] = m_page.GetKind() == CCodePage::Utf16BE ? char16_t((raw[2 * i] << 8) | raw[2 * i + 1])
                                                       : char16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
  } else if (m_page.IsDoubleByte()) {
    size_t used = 0;
    made = DecodeDoubleByte(m_page, raw.data(), size_t(got), out.size(), out.data(), nullptr, &used);
  } else {
    made = size_t(got);
    m_page.DecodeSingle(raw.data(), made, out.data());
  }
  out.resize(std::min(made, out.size()));
}

void CVariableDataSource::FillRecord(int record, CCachedFile& file, CParsedRecord& parsed,
                                     std::vector<char16_t>& chars, std::vector<uint8_t>& raw) const {
  ReadSpan(file, record, chars, raw);
  SanitizeText(int(chars.size()), chars.data());
  CDataSource::ClearRecord(parsed, true);
  QString& text = parsed.Text();
  text.reserve(m_totalOutput);
  struct Set {
    int field, start, length;
  };
  std::vector<Set> sets;
  for (const VarFieldSpec& f : m_definition.VarFields) {
    const int from = std::max(0, f.start) - m_smallestStart;
    const int to = std::min(int(chars.size()), from + std::max(0, f.length));
    const int at = int(text.size());
    if (to > from) text.append(QStringView(chars.data() + from, to - from));
    sets.push_back({f.field, at, std::max(0, to - from)});
    text.append(QChar(kFieldSeparator));
  }
  for (const Set& s : sets) parsed.SetField(s.field, s.start, s.length);
  parsed.SetFieldCount(m_outputFields);
  CDataSource::CompleteRecord(parsed);
}

CDataSourceReader* CVariableDataSource::CreateReader() {
  auto* reader = new CVariableDataSourceReader(this);
  if (!reader->OpenFile(m_path)) {
    delete reader;
    return nullptr;
  }
  RegisterReader(reader);
  return reader;
}

int CVariableDataSource::ReadRecord(int record, QStringList& fields) {
  fields.clear();
  if (!m_internal || record < 0 || record >= GetRecordCount()) return 1;
  if (m_internal->ReadRecord(record) != 0) return 1;
  const CParsedRecord& r = *m_internal->Record();
  for (int i = 0; i < m_outputFields; ++i) fields.append(r.Field(i).toString());
  return 0;
}

int CVariableDataSourceReader::ReadRecord(int record) {
  CParsedRecord& r = *Record();
  if (!m_var || record < 0 || record >= m_var->GetRecordCount()) {
    CDataSource::ClearRecord(r, true);
    return 1;
  }
  m_var->FillRecord(record, m_file, r, m_chars, m_raw);
  return 0;
}
