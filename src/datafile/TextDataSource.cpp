#include "TextDataSource.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "CodePageTextStream.h"
#include "core/InputFile.h"
#include "core/DataFileLimits.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"

using D = CDataFileDefinition;

namespace {
constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';

struct FileStamp {
  int64_t size = -1;
  int64_t mtimeNs = 0;
};

FileStamp StampOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  return {int64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Characters of a delimiter as a stop set, each once.
std::vector<char16_t> StopSet(const QString& delimiter) {
  std::vector<char16_t> stops;
  for (QChar c : delimiter)
    if (std::find(stops.begin(), stops.end(), c.unicode()) == stops.end()) stops.push_back(c.unicode());
  return stops;
}

// Decodes exactly n characters at offset; false when fewer could be read.
bool ReadChars(CCachedFile& file, const CCodePage& page, int64_t offset, int n, std::vector<char16_t>& out,
               std::vector<uint8_t>& raw) {
  out.resize(size_t(n));
  if (n == 0) return true;
  if (page.IsUtf16()) {
    raw.resize(size_t(n) * 2);
    if (file.ReadAt(offset, raw.data(), int64_t(raw.size())) != int64_t(raw.size())) return false;
    const bool swap = page.GetKind() == CCodePage::Utf16BE;
    for (int i = 0; i < n; ++i) {
      const uint8_t a = raw[2 * size_t(i)], b = raw[2 * size_t(i) + 1];
      out[size_t(i)] = swap ? char16_t((a << 8) | b) : char16_t(a | (b << 8));
    }
  } else if (page.IsDoubleByte()) {
    raw.resize(size_t(n) * 2);
    const int64_t got = file.ReadAt(offset, raw.data(), int64_t(raw.size()));
    if (got <= 0) return false;
    size_t used = 0;
    if (DecodeDoubleByte(page, raw.data(), size_t(got), size_t(n), out.data(), nullptr, &used) != size_t(n))
      return false;
  } else {
    raw.resize(size_t(n));
    if (file.ReadAt(offset, raw.data(), n) != n) return false;
    page.DecodeSingle(raw.data(), size_t(n), out.data());
  }
  SanitizeText(n, out.data());
  return true;
}

// Seconds on a coarse monotonic clock: a few milliseconds of resolution are plenty for
// slices of 0.1 s, and reading it costs far less than the precise clock.
double Now() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
}  // namespace

// The rules of the fused scan: single-byte files whose record stops, field mark and
// quote are plain bytes have each record's end and field count found in one pass.
struct CFusedRules {
  std::vector<char16_t> stops;
  uint8_t mark = 0;
  bool csv = false;
  bool recordIsCrLf = false;
  int maxFields = 0;
  bool bulk = false;  // whole records of the window found by CCodePageTextStream::ScanRecords
  CCodePageTextStream::RecordRule rule;
};

namespace {
// Scans records by the fused rules until timeUp() says so (asked after every window,
// or every 12 records without the bulk scan) or the stream ends (*done). Every record
// goes to sink(offset, length, fields), which returns false for too many records.
template <class Sink, class TimeUp>
int ScanFused(CCodePageTextStream& s, const CFusedRules& r, Sink&& sink, TimeUp&& timeUp, bool* done) {
  *done = false;
  std::vector<CCodePageTextStream::ScannedRecord> batch(r.bulk ? size_t(CTextDataSource::kBulkBatch) : 0);
  for (int n = 1;; ++n) {
    if (n > 1 && (r.bulk || n % 12 == 0) && timeUp()) return CTextDataSource::Ok;
    if (r.bulk) {
      const int got = s.ScanRecords(r.rule, batch.data(), CTextDataSource::kBulkBatch);
      for (int i = 0; i < got; ++i) {
        const CCodePageTextStream::ScannedRecord& e = batch[size_t(i)];
        if (!sink(e.offset, e.length, e.marks + 1)) return CTextDataSource::TooManyRecords;
      }
    }
    // The record the window cuts, or one the bulk scan left (over a limit).
    const int64_t offset = s.GetByteOffset();
    char16_t stop = 0;
    int length = 0;
    int marks = 0;
    if (s.ReadUntilCounting(r.stops.data(), int(r.stops.size()), r.mark, r.csv, &stop, &length, &marks) != 0)
      return CTextDataSource::RecordTooLong;
    if (stop == 0 && length == 0) {
      *done = true;
      return CTextDataSource::Ok;
    }
    s.SkipQuick(length);
    const int fields = marks + 1;
    if (fields > r.maxFields) return CTextDataSource::TooManyFields;
    if (r.recordIsCrLf && stop == kCr && s.PeekQuick() == kLf) {
      s.SkipQuick(1);
      ++length;
    }
    if (!sink(offset, length, fields)) return CTextDataSource::TooManyRecords;
  }
}

// The first byte of the first record that starts after byte from - 1, found by reading
// from there: the byte after the first stop at or after from, or after the '\n' that
// a '\r' stop takes with it. A stop at from may be the '\n' of a "\r\n" that starts
// before it; that '\n' ends the record as well. -1 when no record starts there, or
// none within the next within bytes (a record over the limit fails the index anyway).
int64_t NextRecordStart(int fd, int64_t from, int64_t size, int64_t within, const CFusedRules& r,
                        const CCodePageTextStream& s) {
  std::vector<uint8_t> buffer(65536);
  const int64_t until = std::min(size, from + within);
  for (int64_t at = from; at < until;) {
    const int64_t got = ZvInputFile::ReadAt(fd, at, buffer.data(), std::min<int64_t>(int64_t(buffer.size()), until - at));
    if (got <= 0) return -1;
    for (int64_t i = 0; i < got; ++i) {
      const uint8_t c = buffer[size_t(i)];
      if (c != r.rule.stopA && c != r.rule.stopB) continue;
      const int64_t stopAt = at + i;
      uint8_t next = 0;
      if (r.recordIsCrLf && s.CharOf(c) == kCr && stopAt + 1 < size && ZvInputFile::ReadAt(fd, stopAt + 1, &next, 1) == 1 &&
          s.CharOf(next) == kLf)
        return stopAt + 2;
      return stopAt + 1;
    }
    at += got;
  }
  return -1;
}
}  // namespace

// The second half of a large file, indexed on a thread of its own while BuildIndex
// indexes the first half, into an index of its own that the source's index takes over
// when the first half is done.
struct CSecondHalf {
  ~CSecondHalf() {
    cancel = true;
    if (thread.joinable()) thread.join();
  }
  // True once the thread has finished; waits for it until the deadline.
  bool WaitUntil(double deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished) {
      const double left = deadline - Now();
      if (left <= 0) return false;
      done.wait_for(lock, std::chrono::duration<double>(std::min(left, 0.01)));
    }
    return true;
  }
  // The thread: indexes the half with the stream (over the file fd, which it closes).
  void Run(int fd, std::unique_ptr<CCodePageTextStream> stream, CFusedRules rules) {
    {
      CCodePageTextStream& s = *stream;
      bool atEnd = false;
      const int r = ScanFused(
          s, rules,
          [this](int64_t offset, int length, int fields) {
            if (index.Count() == INT_MAX) return false;
            index.Append({offset, length, fields});
            maxFields = std::max(maxFields, fields);
            return true;
          },
          [&] {
            bytesRead.store(s.BytesRead(), std::memory_order_relaxed);
            return cancel.load(std::memory_order_relaxed);
          },
          &atEnd);
      result = r != CTextDataSource::Ok || atEnd ? r : CTextDataSource::FileChanged;  // cancelled
      nuls = s.NulCount();
      readError = s.ReadError();
      tooLong = s.TooLong();
      bytesRead = s.BytesRead();
    }
    stream.reset();
    ::close(fd);
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
    done.notify_all();
  }

  int64_t begin = 0;  // file offset of the half's first record
  std::thread thread;
  std::atomic<bool> cancel{false};
  std::atomic<int64_t> bytesRead{0};
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;  // under the mutex
  // Set by the thread before it finishes.
  int result = 0;
  uint32_t nuls = 0;
  bool readError = false;
  bool tooLong = false;
  CRecordIndex index;
  int maxFields = 0;
  // The first half's side: the records are in the source's index.
  bool merged = false;
};

CDelimitedDataSource::CDelimitedDataSource(const CDataFileDefinition& d)
    : CDataSource(d),
      m_recordIsCrLf(d.RecordMethod == D::EOR && d.RecordDelimiter == QLatin1String("\r\n")),
      m_recordMark(d.RecordDelimiter.isEmpty() ? 0 : d.RecordDelimiter.at(0).unicode()),
      m_lineIsCrLf(d.LineMethod == D::EOL && d.LineDelimiter == QLatin1String("\r\n")),
      m_lineMark(d.LineDelimiter.isEmpty() ? 0 : d.LineDelimiter.at(0).unicode()) {}

CIndexBuildState::~CIndexBuildState() {
  second.reset();  // stops and joins the second half's thread
  stream.reset();
  if (fd >= 0) ::close(fd);
}

CTextDataSource::CTextDataSource(const CDataFileDefinition& definition)
    : CDelimitedDataSource(definition), m_page(definition.CodePage) {}

CTextDataSource::~CTextDataSource() = default;

int CTextDataSource::GetRecordFieldCount(int record) const {
  if (record < 0 || record >= m_index.Count()) return 0;
  return m_index.At(record).fieldCount;
}

int CTextDataSource::Open(const QString& path, std::unique_ptr<CIndexBuildState>& state) {
  state.reset();
  m_path = path;
  m_twoHalves = false;
  const CDataFileLimits& limits = DataFileLimits();
  const D& d = m_definition;

  const int fd = OpenReadOnly(path);
  if (fd < 0) return CannotOpen;
  auto st = std::make_unique<CIndexBuildState>();
  st->fd = fd;
  const FileStamp stamp = StampOf(fd);
  st->fileSize = stamp.size;
  m_openSize = stamp.size;
  m_openMtime = stamp.mtimeNs;

  // The sample: FormatCheckSize characters from the start.
  const int checkSize = std::max(1, limits.FormatCheckSize);
  std::vector<char16_t> sample;
  {
    CCachedFile probe;
    probe.Open(path);
    std::vector<uint8_t> raw(size_t(checkSize) * 2);
    const int64_t want = m_page.IsUtf16() || m_page.IsDoubleByte() ? int64_t(checkSize) * 2 : checkSize;
    const int64_t got = std::max<int64_t>(0, probe.ReadAt(0, raw.data(), want));
    sample.resize(size_t(checkSize));
    size_t n = 0;
    if (m_page.IsUtf16()) {
      const bool swap = m_page.GetKind() == CCodePage::Utf16BE;
      n = size_t(got / 2);
      for (size_t i = 0; i < n; ++i)
        sample[i] = swap ? char16_t((raw[2 * i] << 8) | raw[2 * i + 1]) : char16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
    } else if (m_page.IsDoubleByte()) {
      size_t used = 0;
      n = DecodeDoubleByte(m_page, raw.data(), size_t(got), size_t(checkSize), sample.data(), nullptr, &used);
    } else {
      n = size_t(got);
      m_page.DecodeSingle(raw.data(), n, sample.data());
    }
    sample.resize(n);
  }

  // The mark of the other byte order is looked for before the sample is cleaned of
  // U+FFFE (afterwards it could never be seen).
  if (!sample.empty() && sample[0] == 0xFFFE && m_page.IsUtf16()) {
    const int id = m_page.GetKind() == CCodePage::Utf16LE ? 40043 : 40045;
    QString text;
    LoadResString(text, id);
    if (ZvMessageBox(text, QString(), ZV_MB_YESNO | ZV_MB_ICONQUESTION) != ZV_IDYES) return Refused;
  }
  SanitizeText(int(sample.size()), sample.data());
  auto contains = [&](char16_t c) { return std::find(sample.begin(), sample.end(), c) != sample.end(); };
  auto markMissing = [&](bool crLf, char16_t mark) { return crLf ? !contains(kCr) && !contains(kLf) : !contains(mark); };
  auto ask = [&](int id) {
    QString text;
    FormatResString(text, id, path);
    return ZvMessageBox(text, QString(), ZV_MB_YESNO | ZV_MB_ICONQUESTION) == ZV_IDYES;
  };
  if (d.RecordMethod == D::EOR && markMissing(m_recordIsCrLf, m_recordMark) && !ask(40047)) return Refused;
  if (d.RecordMethod == D::NumLines && d.LineMethod == D::EOL && markMissing(m_lineIsCrLf, m_lineMark) &&
      !ask(40048))
    return Refused;

  const int limit = d.RecordMethod == D::EOR ? limits.MaximumRecordSize : limits.MaximumFieldSize;
  st->stream = std::make_unique<CCodePageTextStream>(fd, d.CodePage, limit);
  // A file that begins with a record delimiter has no empty first record.
  if (d.RecordMethod == D::EOR && m_recordMark != 0 && st->stream->Peek() == m_recordMark) st->stream->Skip(1);

  state = std::move(st);
  const int result = BuildIndex(state);
  if (result == Ok) {
    auto* reader = static_cast<CTextDataSourceReader*>(CreateReader());
    m_ownReader = reader;
    if (!reader) {
      state.reset();
      return CannotOpen;
    }
  }
  return result;
}

bool CTextDataSource::Append(int64_t offset, int length, int fieldCount) {
  if (m_index.Count() == INT_MAX) return false;
  m_maxFieldCount = std::max(m_maxFieldCount, fieldCount);
  m_index.Append({offset, length, fieldCount});
  return true;
}

int CTextDataSource::BuildIndex(std::unique_ptr<CIndexBuildState>& state) {
  if (!state || !state->stream) {
    state.reset();
    return Ok;
  }
  const double deadline = Now() + m_sliceSeconds;
  m_done = false;
  m_limitResult = 0;
  int result = 0;
  const D& d = m_definition;
  if (d.RecordMethod == D::EOR)
    result = BuildEor(*state, deadline);
  else if (d.LineMethod == D::NumChars)
    result = BuildFixed(*state, deadline);
  else
    result = BuildLines(*state, deadline);

  CCodePageTextStream& stream = *state->stream;
  if (result == Ok && !m_done) {
    state->position = stream.BytesRead() + (state->second ? state->second->bytesRead.load() : 0);
    return Ok;  // slice over; the index goes on at the next call
  }
  // The second half's counts join the first's once its records are in the index.
  const CSecondHalf* half = state->second && state->second->merged ? state->second.get() : nullptr;
  m_nulCount = stream.NulCount() + (half ? half->nuls : 0);
  m_reservedCount = stream.ReservedCount();
  m_oddByte = stream.OddTrailingByte();
  if (result == Ok && (stream.TooLong() || (half && half->tooLong)))
    result = d.RecordMethod == D::EOR ? RecordTooLong : FieldTooLong;
  if (result == Ok) {
    // A file that changed while it was read has an index that matches neither version.
    const FileStamp now = StampOf(state->fd);
    const int64_t bytesRead = stream.BytesRead() + (half ? int64_t(half->bytesRead) : 0);
    if (stream.ReadError() || (half && half->readError) || (state->second && !half) || now.size != m_openSize ||
        now.mtimeNs != m_openMtime || bytesRead != m_openSize)
      result = FileChanged;
  }
  state.reset();
  return result;
}

int CTextDataSource::BuildEor(CIndexBuildState& state, double deadline) {
  CCodePageTextStream& s = *state.stream;
  const D& d = m_definition;
  const int maxFields = DataFileLimits().MaximumNumFields;
  const std::vector<char16_t> stops = StopSet(d.RecordDelimiter);
  const bool numChars = d.LineMethod == D::NumChars;
  const int lineChars = std::max(1, d.LineChars);
  // The one-pass scan of byte mode finds the record end and counts its fields together
  // when the stops, the field mark and the quote are plain ASCII bytes.
  const char16_t rep = DataFileLimits().ReplacementCharacter;
  const bool csv = d.FileType == D::CSV;
  bool fused = s.ByteMode() && !numChars && !m_lineIsCrLf && m_lineMark > 0 && m_lineMark < 0x80 && m_lineMark != u'"' &&
               rep != m_lineMark && (!csv || rep != u'"');
  if (fused) {
    const std::vector<uint8_t>& bytes = s.StopBytes(stops.data(), int(stops.size()));
    fused = !bytes.empty() && bytes.size() <= 2;
    for (uint8_t b : bytes) fused = fused && b != m_lineMark && b != '"';
  }
  if (fused) {
    CFusedRules r;
    r.stops = stops;
    r.mark = uint8_t(m_lineMark);
    r.csv = csv;
    r.recordIsCrLf = m_recordIsCrLf;
    r.maxFields = maxFields;
    r.bulk = m_bulkScan;
    const std::vector<uint8_t>& bytes = s.StopBytes(stops.data(), int(stops.size()));
    r.rule.stopA = bytes[0];
    r.rule.stopB = bytes.size() > 1 ? bytes[1] : bytes[0];
    r.rule.mark = r.mark;
    r.rule.quotes = csv;
    r.rule.pairCrLf = m_recordIsCrLf;
    r.rule.maxMarks = maxFields - 1;
    return BuildFused(state, r, deadline);
  }
  for (int n = 1;; ++n) {
    if (n % 12 == 0 && Now() >= deadline) return Ok;
    const int64_t offset = s.GetByteOffset();
    char16_t stop = 0;
    int length = 0;
    if (s.ReadUntil(stops.data(), int(stops.size()), &stop, &length) != 0) return RecordTooLong;
    if (stop == 0 && length == 0) {
      m_done = true;
      return Ok;
    }
    int fields = 0;
    if (numChars) {
      s.Skip(length);
      const int chars = length - (stop != 0 ? 1 : 0);
      fields = (chars + lineChars - 1) / lineChars;
    } else if (s.ByteMode()) {
      fields = CountFieldsBytes(s.TakeBytes(length), length, s);
    } else {
      fields = CountFields(s.TakeView(length), length);
    }
    if (fields > maxFields) return TooManyFields;
    if (m_recordIsCrLf && stop == kCr && s.PeekQuick() == kLf) {
      s.SkipQuick(1);
      ++length;
    }
    if (m_lineIsCrLf) {
      const char16_t c = s.PeekQuick();
      if (c == kCr || c == kLf) {
        s.SkipQuick(1);
        if (c == kCr && s.PeekQuick() == kLf) s.SkipQuick(1);
      }
    }
    if (!Append(offset, length, fields)) return TooManyRecords;
  }
}

int CTextDataSource::BuildFused(CIndexBuildState& state, const CFusedRules& r, double deadline) {
  CCodePageTextStream& s = *state.stream;
  if (!state.splitChecked) {
    // A large file is cut in two at the first record that starts in its second half;
    // a thread indexes the second half while this one indexes the first.
    state.splitChecked = true;
    const int64_t size = m_openSize;
    if (r.bulk && m_splitBytes >= 0 && size >= m_splitBytes && size >= 2) {
      const int limit = DataFileLimits().MaximumRecordSize;
      const int64_t begin = NextRecordStart(state.fd, size / 2, size, int64_t(std::max(1, limit)) + 1, r, s);
      const FileStamp own = StampOf(state.fd);
      int fd = begin > s.BytesRead() && begin < size ? OpenReadOnly(m_path) : -1;
      if (fd >= 0) {
        // The path must still name the file being indexed.
        struct stat a {}, b {};
        if (::fstat(state.fd, &a) != 0 || ::fstat(fd, &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino ||
            own.size != size) {
          ::close(fd);
          fd = -1;
        }
      }
      if (fd >= 0) {
        auto half = std::make_unique<CSecondHalf>();
        half->begin = begin;
        // Made here, so that the thread reads no settings.
        auto stream = std::make_unique<CCodePageTextStream>(fd, m_definition.CodePage, limit, begin, -1);
        try {
          half->thread = std::thread(&CSecondHalf::Run, half.get(), fd, std::move(stream), r);
        } catch (const std::system_error&) {
          ::close(fd);
          half.reset();
        }
        if (half) {
          s.SetEnd(begin);
          state.second = std::move(half);
        }
      }
    }
  }
  bool atEnd = false;
  const int result = ScanFused(
      s, r, [this](int64_t offset, int length, int fields) { return Append(offset, length, fields); },
      [deadline] { return Now() >= deadline; }, &atEnd);
  if (result != Ok || !atEnd) return result;
  if (state.second && !state.second->merged) {
    CSecondHalf& half = *state.second;
    if (!half.WaitUntil(deadline)) return Ok;  // the next slice waits on
    half.merged = true;
    m_twoHalves = true;
    if (!m_index.Join(std::move(half.index))) return TooManyRecords;
    m_maxFieldCount = std::max(m_maxFieldCount, half.maxFields);
    if (half.result != Ok) return half.result;
  }
  m_done = true;
  return Ok;
}

int CTextDataSource::BuildFixed(CIndexBuildState& state, double deadline) {
  CCodePageTextStream& s = *state.stream;
  const D& d = m_definition;
  const int lineChars = std::max(1, d.LineChars);
  const int lines = std::max(1, d.RecordLines);
  for (int n = 1;; ++n) {
    if (n % 12 == 0 && Now() >= deadline) return Ok;
    const int64_t offset = s.GetByteOffset();
    int length = 0;
    int slices = 0;
    for (int i = 0; i < lines; ++i) {
      const int got = s.ReadFixed(lineChars);
      length += got;
      if (got < lineChars) break;
      ++slices;
    }
    if (length == 0) {
      m_done = true;
      return Ok;
    }
    if (!Append(offset, length, slices)) return TooManyRecords;
    char16_t c = 0;
    if (!s.NextChar(c)) {
      m_done = true;
      return Ok;
    }
  }
}

int CTextDataSource::BuildLines(CIndexBuildState& state, double deadline) {
  CCodePageTextStream& s = *state.stream;
  const D& d = m_definition;
  const std::vector<char16_t> stops = StopSet(d.LineDelimiter);
  const int lines = std::max(1, d.RecordLines);
  for (int n = 1;; ++n) {
    if (n % 12 == 0 && Now() >= deadline) return Ok;
    const int64_t offset = s.GetByteOffset();
    int length = 0;
    int count = 0;
    char16_t lastStop = 0;
    bool end = false;
    for (int i = 0; i < lines; ++i) {
      char16_t stop = 0;
      int lineLength = 0;
      if (s.ReadUntil(stops.data(), int(stops.size()), &stop, &lineLength) != 0) return FieldTooLong;
      if (stop == 0 && lineLength == 0) {
        end = true;
        break;
      }
      s.Skip(lineLength);
      length += lineLength;
      ++count;
      lastStop = stop;
      if (m_lineIsCrLf && stop == kCr && s.Peek() == kLf) {
        s.Skip(1);
        ++length;
      }
      if (stop == 0) {
        end = true;
        break;
      }
    }
    if (count > 0 && lastStop != 0 && lastStop == m_lineMark) --length;
    if (length > 0 && !Append(offset, length, count)) return TooManyRecords;
    if (end) {
      m_done = true;
      return Ok;
    }
  }
}

int CTextDataSource::CountFields(const char16_t* text, int length) const {
  if (length <= 0) return 1;
  int count = 0;
  if (m_lineIsCrLf) {
    for (int i = 0; i < length; ++i) {
      if (text[i] == kCr) {
        ++count;
        if (i + 1 < length && text[i + 1] == kLf) ++i;
      } else if (text[i] == kLf) {
        ++count;
      }
    }
    int last = length - 1;
    if (m_definition.RecordMethod == D::EOR && text[last] == m_recordMark) --last;
    if (last < 0 || (text[last] != kCr && text[last] != kLf)) ++count;
    return count;
  }
  const char16_t mark = m_lineMark;
  if (m_definition.FileType != D::CSV) {
    for (int i = 0; i < length; ++i) count += text[i] == mark;
    return count + 1;
  }
  bool quoted = false;
  for (int i = 0; i < length; ++i) {
    const char16_t c = text[i];
    if (c == u'"') {
      // Inside a quoted part a doubled quote is one literal quote.
      if (quoted && i + 1 < length && text[i + 1] == u'"')
        ++i;
      else
        quoted = !quoted;
    } else if (!quoted && c == mark) {
      ++count;
    }
  }
  return count + 1;
}

namespace {
// Occurrences of byte c, eight bytes at a time.
int CountByte(const uint8_t* p, size_t n, uint8_t c) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t pattern = 0x0101010101010101ull * c;
  size_t i = 0;
  int count = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, p + i, 8);
    v ^= pattern;  // bytes equal to c are now zero
    // One high bit per matching byte; multiplying gathers their count in the top byte.
    count += int((((~(((v & kLow7) + kLow7) | v) & kHigh) >> 7) * 0x0101010101010101ull) >> 56);
  }
  for (; i < n; ++i) count += p[i] == c;
  return count;
}
}  // namespace

int CTextDataSource::CountFieldsBytes(const uint8_t* p, int length, const CCodePageTextStream& s) const {
  const char16_t mark = m_lineMark;
  const bool plain = !m_lineIsCrLf && mark > 0 && mark < 0x80 && DataFileLimits().ReplacementCharacter != mark;
  const size_t n = size_t(std::max(0, length));
  if (plain && m_definition.FileType != D::CSV) return CountByte(p, n, uint8_t(mark)) + 1;
  if (plain && DataFileLimits().ReplacementCharacter != u'"') {
    // Marks between quotes do not count; a doubled quote inside quotes is one quote.
    int count = 0;
    size_t i = 0;
    while (i < n) {
      const void* q = std::memchr(p + i, '"', n - i);
      const size_t open = q ? size_t(static_cast<const uint8_t*>(q) - p) : n;
      count += CountByte(p + i, open - i, uint8_t(mark));
      if (open >= n) break;
      size_t j = open + 1;
      for (;;) {
        const void* e = std::memchr(p + j, '"', n - j);
        if (!e) {
          j = n;
          break;
        }
        const size_t close = size_t(static_cast<const uint8_t*>(e) - p);
        if (close + 1 < n && p[close + 1] == '"') {
          j = close + 2;
          continue;
        }
        j = close + 1;
        break;
      }
      i = j;
    }
    return count + 1;
  }
  thread_local std::vector<char16_t> chars;
  chars.resize(size_t(std::max(0, length)));
  for (int i = 0; i < length; ++i) chars[size_t(i)] = s.CharOf(p[i]);
  return CountFields(chars.data(), length);
}

void CTextDataSource::ParseRecordText(QStringView raw, QString& parsed) const {
  const D& d = m_definition;
  const int maxFields = DataFileLimits().MaximumNumFields;
  parsed.clear();
  if (d.LineMethod == D::NumChars) {
    QString text = raw.toString();
    const qsizetype before = text.size();
    if (d.RecordMethod == D::EOR) {
      if (m_recordIsCrLf) {
        qsizetype cut = 0;
        while (cut < text.size() && text.at(cut) != QChar(kCr) && text.at(cut) != QChar(kLf)) ++cut;
        text.truncate(cut);
      } else if (!d.RecordDelimiter.isEmpty()) {
        text.remove(d.RecordDelimiter);
      }
    }
    const int lineChars = std::max(1, d.LineChars);
    for (int i = 1; i < maxFields && qsizetype(lineChars) * i <= before; ++i) {
      const qsizetype at = std::min<qsizetype>(qsizetype(lineChars) * i + i - 1, text.size());
      text.insert(at, QChar(kFieldSeparator));
    }
    parsed = text;
    return;
  }

  parsed.resize(raw.size() + 1);
  const qsizetype k = CutRecord(reinterpret_cast<const char16_t*>(raw.utf16()), raw.size(),
                                reinterpret_cast<char16_t*>(parsed.data()));
  parsed.resize(k);
}

// How a record's characters are cut into fields (CTextDataSource::CutChars).
struct CCutRules {
  // Characters that end a piece: each becomes a field separator.
  char16_t s0 = 0, s1 = 0, s2 = 0;
  // 0: characters pass as they are; 1: the field mark becomes a separator; 2: the same
  // outside CSV quotes, and the quoting is removed.
  int marks = 0;
  char16_t lineMark = 0;
  // A record mark right after a stop belongs to it.
  bool eor = false;
  char16_t recordMark = 0;
};

namespace {
// Decoded characters of a record, read one at a time with one of look-ahead.
class CCharInput {
 public:
  CCharInput(const char16_t* in, qsizetype n) : m_p(in), m_end(in + n) {}
  bool Next(char16_t& c) {
    if (m_p == m_end) return false;
    c = *m_p++;
    return true;
  }
  bool Peek(char16_t& c) const {
    if (m_p == m_end) return false;
    c = *m_p;
    return true;
  }

 private:
  const char16_t* m_p;
  const char16_t* m_end;
};

// The bytes of a single-byte record, each read as its character (NUL and U+FFFE as the
// replacement character, as SanitizeText leaves them).
class CByteInput {
 public:
  CByteInput(const uint8_t* in, size_t n, const char16_t* chars) : m_p(in), m_end(in + n), m_chars(chars) {}
  bool Next(char16_t& c) {
    if (m_p == m_end) return false;
    c = m_chars[*m_p++];
    return true;
  }
  bool Peek(char16_t& c) const {
    if (m_p == m_end) return false;
    c = m_chars[*m_p];
    return true;
  }

 private:
  const uint8_t* m_p;
  const uint8_t* m_end;
  const char16_t* m_chars;
};

// Cuts the characters of in by the rules: field marks become separators (CSV quoting
// removed on the way), then every piece between two stops is handed to sink followed by
// a separator; a last piece without a stop gets one too. sink.Char(c) and sink.Separator()
// return false to end the cut early.
template <class Input, class Sink>
void CutChars(const CCutRules& r, Input& in, Sink& sink) {
  bool quoted = false;
  // The next character after the field marks and the quoting have been dealt with.
  auto text = [&](char16_t& c) -> bool {
    for (;;) {
      char16_t x;
      if (!in.Next(x)) return false;
      if (r.marks == 0) {
        c = x;
        return true;
      }
      if (r.marks == 2) {
        if (quoted) {
          if (x == u'"') {
            char16_t y;
            if (in.Peek(y) && y == u'"') {
              in.Next(y);
              c = u'"';
              return true;
            }
            quoted = false;
            continue;
          }
          c = x;
          return true;
        }
        if (x == u'"') {
          quoted = true;
          continue;
        }
      }
      c = x == r.lineMark ? kFieldSeparator : x;
      return true;
    }
  };
  char16_t next = 0;
  bool more = text(next);
  bool open = false;  // characters since the last stop
  while (more) {
    const char16_t c = next;
    more = text(next);
    if (c != r.s0 && c != r.s1 && c != r.s2) {
      if (!sink.Char(c)) return;
      open = true;
      continue;
    }
    if (!sink.Separator()) return;
    open = false;
    if (c == kCr && more && next == kLf) more = text(next);
    if (r.eor && more && next == r.recordMark) more = text(next);
  }
  if (open) sink.Separator();
}

// Writes the cut record.
struct CCutWriter {
  char16_t* out;
  qsizetype k = 0;
  bool Char(char16_t c) {
    out[k++] = c;
    return true;
  }
  bool Separator() {
    out[k++] = kFieldSeparator;
    return true;
  }
};

// Keeps one field of the cut record (from 0) and ends the cut after it. Fields end at
// every separator: the stops' and the field marks' that come through as characters.
struct CFieldKeeper {
  int wanted;
  std::u16string& field;
  int at = 0;
  bool Char(char16_t c) {
    if (c == kFieldSeparator) return Separator();
    if (at == wanted) field.push_back(c);
    return true;
  }
  bool Separator() { return ++at <= wanted; }
};

// The same for a single-byte record, keeping the field as 8-bit text straight away (as
// CDataSource::FieldAsText writes it).
struct CByteFieldKeeper {
  int wanted;
  std::string& field;
  const CRecordText& text;
  int at = 0;
  bool Char(char16_t c) {
    if (c == kFieldSeparator) return Separator();
    if (at == wanted) field.push_back(text.ToByte(c));
    return true;
  }
  bool Separator() { return ++at <= wanted; }
};

// Field keyField - 1 of a single-byte record's n bytes (chars: the character of each
// byte) as 8-bit text, without its trailing blanks as CDataSource::CompleteRecord leaves
// every field. Only a blank character gives the blank's byte, so trimming the 8-bit text
// is the same as trimming the characters.
void CutByteKey(const CCutRules& rules, const uint8_t* bytes, size_t n, const char16_t* chars, const CRecordText& text,
                int keyField, std::string& key) {
  key.clear();
  CByteInput input(bytes, n, chars);
  CByteFieldKeeper keeper{keyField - 1, key, text};
  CutChars(rules, input, keeper);
  const char blank = text.ToByte(u' ');
  while (!key.empty() && key.back() == blank) key.pop_back();
}

// The first field of single-byte records cut by a table of the bytes: most keys are a
// run of plain bytes up to a delimiter, copied through their 8-bit text at once.
class CFirstFieldCutter {
 public:
  CFirstFieldCutter(const CCutRules& r, const char16_t* chars, const CRecordText& text) {
    for (int b = 0; b < 256; ++b) {
      const char16_t c = chars[b];
      uint8_t kind = kPlain;
      if (c == 0 || (r.marks == 2 && c == u'"'))
        kind = kWholeCut;  // quoting (or a character that no text holds)
      else if (c == r.s0 || c == r.s1 || c == r.s2 || c == kFieldSeparator || (r.marks != 0 && c == r.lineMark))
        kind = kEnd;  // a stop or a field mark: the field ends before it
      m_kind[size_t(b)] = kind;
      m_text[size_t(b)] = text.ToByte(c);
      m_blank[size_t(b)] = c == u' ';
    }
  }
  // The field as CutByteKey cuts it; false when the record needs that whole cut.
  bool Cut(const uint8_t* bytes, size_t n, std::string& key) const {
    size_t end = 0;
    for (; end < n; ++end) {
      const uint8_t kind = m_kind[bytes[end]];
      if (kind == kPlain) continue;
      if (kind == kWholeCut) return false;
      break;
    }
    while (end > 0 && m_blank[bytes[end - 1]]) --end;
    key.resize(end);
    for (size_t i = 0; i < end; ++i) key[i] = m_text[bytes[i]];
    return true;
  }

 private:
  static constexpr uint8_t kPlain = 0, kEnd = 1, kWholeCut = 2;
  std::array<uint8_t, 256> m_kind;
  std::array<char, 256> m_text;
  std::array<bool, 256> m_blank;
};
}  // namespace

CCutRules CTextDataSource::CutRules() const {
  const D& d = m_definition;
  CCutRules r;
  char16_t stops[3] = {0, 0, 0};
  int stopCount = 0;
  const bool csv = d.FileType == D::CSV;
  if (m_recordIsCrLf || m_lineIsCrLf) {
    stops[stopCount++] = kCr;
    stops[stopCount++] = kLf;
    if (d.RecordMethod == D::EOR && !m_recordIsCrLf)
      stops[stopCount++] = m_recordMark;
    else if (d.LineMethod == D::EOL && !m_lineIsCrLf && !csv)
      stops[stopCount++] = m_lineMark;
  } else if (d.RecordMethod == D::EOR && d.LineMethod == D::EOL) {
    stops[stopCount++] = m_recordMark;
    stops[stopCount++] = m_lineMark;
  } else if (d.RecordMethod == D::NumLines && d.LineMethod == D::EOL) {
    stops[stopCount++] = m_lineMark;
  }
  // A zero in the set (an empty delimiter) stops nothing: the text holds no NUL.
  r.s0 = stops[0];
  r.s1 = stopCount > 1 ? stops[1] : r.s0;
  r.s2 = stopCount > 2 ? stops[2] : r.s0;
  r.marks = m_lineIsCrLf ? 0 : csv ? 2 : 1;
  r.lineMark = m_lineMark;
  r.eor = d.RecordMethod == D::EOR && m_recordMark != 0;
  r.recordMark = m_recordMark;
  return r;
}

qsizetype CTextDataSource::CutRecord(const char16_t* in, qsizetype n, char16_t* out) const {
  // Each stop becomes at most one separator and one more may follow the last piece, so
  // n + 1 characters suffice.
  const CCutRules rules = CutRules();
  CCharInput input(in, n);
  CCutWriter writer{out};
  CutChars(rules, input, writer);
  return writer.k;
}

bool CTextDataSource::ReadRawChars(CCachedFile& file, const RecordIndexEntry& entry, std::vector<char16_t>& out) const {
  thread_local std::vector<uint8_t> raw;
  return ReadChars(file, m_page, entry.offset, std::max(0, entry.length), out, raw);
}

int CTextDataSource::ReadRecordText(CCachedFile& file, const RecordIndexEntry& entry, QString& parsed) const {
  thread_local std::vector<char16_t> chars;
  thread_local std::vector<uint8_t> raw;
  if (!ReadChars(file, m_page, entry.offset, std::max(0, entry.length), chars, raw)) chars.clear();
  ParseRecordText(QStringView(chars.data(), qsizetype(chars.size())), parsed);
  return 0;
}

int CTextDataSource::ReadRecord(int record, QStringList& fields) {
  fields.clear();
  if (record < 0 || record >= m_index.Count()) return 1;
  CCachedFile file;
  if (!file.Open(m_path)) return 1;
  QString parsed;
  ReadRecordText(file, m_index.At(record), parsed);
  // Fields lose their trailing blanks as every reader's fields do (CompleteRecord).
  const auto field = [&](qsizetype from, qsizetype length) {
    while (length > 0 && parsed.at(from + length - 1) == QLatin1Char(' ')) --length;
    fields.append(parsed.mid(from, length));
  };
  qsizetype start = 0;
  for (;;) {
    const qsizetype sep = parsed.indexOf(QChar(kFieldSeparator), start);
    if (sep < 0) {
      if (start < parsed.size()) field(start, parsed.size() - start);
      break;
    }
    field(start, sep - start);
    start = sep + 1;
  }
  return 0;
}

CDataSourceReader* CTextDataSource::CreateReader() {
  auto* reader = new CTextDataSourceReader(this);
  if (!reader->OpenFile(m_path)) {
    delete reader;
    return nullptr;
  }
  RegisterReader(reader);
  return reader;
}

int CTextDataSourceReader::ReadRecord(int record) {
  CParsedRecord& r = *Record();
  if (!m_text || record < 0 || record >= m_text->GetRecordCount()) {
    CDataSource::ClearRecord(r, true);
    return 1;
  }
  const RecordIndexEntry& e = m_text->Index().At(record);
  m_text->ReadRecordText(m_file, e, r.Text());
  r.SetFieldCount(e.fieldCount);
  CDataSource::SplitRecord(r);
  // Trailing blanks go and blank fields become absent, so that a key padded with blanks
  // in the file is found by its text.
  CDataSource::CompleteRecord(r);
  return 0;
}

CTextDataSourceReader::CTextDataSourceReader(CTextDataSource* source) : m_text(source) {
  if (m_text) m_byteMode = m_text->ByteChars(m_byteChars);
}

bool CTextDataSource::ByteChars(std::array<char16_t, 256>& chars) const {
  if (m_page.GetKind() != CCodePage::SingleByte) return false;
  const char16_t rep = DataFileLimits().ReplacementCharacter;
  for (int b = 0; b < 256; ++b) {
    const char16_t c = m_page.ByteChar(uint8_t(b));
    chars[size_t(b)] = c == 0 || c == 0xFFFE ? rep : c;
  }
  return true;
}

void CTextDataSourceReader::ReadKey(int record, int keyField, std::string& key) {
  key.clear();
  if (!m_text || record < 0 || record >= m_text->GetRecordCount()) return;
  const RecordIndexEntry& e = m_text->Index().At(record);
  // The record as ReadRecord and CDataSource::ReadRecordAsText see it: e.fieldCount
  // fields, of which the parsed record holds at most MaxFields.
  if (keyField < 1 || e.fieldCount < keyField || keyField > Record()->MaxFields()) return;
  if (m_text->Definition().LineMethod != CDataFileDefinition::EOL) {
    CDataSourceReader::ReadKey(record, keyField, key);
    return;
  }
  // The record is cut as CutRecord cuts it, but only until the key field is complete;
  // an unreadable record has no characters, as for ReadRecord.
  const CCutRules rules = m_text->CutRules();
  if (m_byteMode) {
    thread_local std::vector<uint8_t> bytes;
    const int64_t n = std::max(0, e.length);
    bytes.resize(size_t(n));
    if (n > 0 && m_file.ReadAt(e.offset, bytes.data(), n) == n)
      CutByteKey(rules, bytes.data(), size_t(n), m_byteChars.data(), m_text->RecordText(), keyField, key);
    return;
  }
  thread_local std::u16string field;
  field.clear();
  CFieldKeeper keeper{keyField - 1, field};
  thread_local std::vector<char16_t> chars;
  if (!m_text->ReadRawChars(m_file, e, chars)) chars.clear();
  CCharInput input(chars.data(), qsizetype(chars.size()));
  CutChars(rules, input, keeper);
  // Trailing blanks go, as CDataSource::CompleteRecord takes them off every field.
  qsizetype length = qsizetype(field.size());
  while (length > 0 && field[size_t(length) - 1] == u' ') --length;
  m_text->FieldAsText(QStringView(field.data(), length), key);
}

bool CTextDataSourceReader::ReadsKeysQuickly() const {
  return m_text && m_byteMode && m_text->Definition().LineMethod == CDataFileDefinition::EOL;
}

std::pair<int64_t, int64_t> CTextDataSourceReader::ByteSpan(int first, int last) const {
  const CRecordIndex& index = m_text->Index();
  const RecordIndexEntry& tail = index.At(last - 1);
  return {index.At(first).offset, tail.offset + std::max(0, tail.length)};
}

void CTextDataSourceReader::ReadKeys(int first, int last, int keyField, IKeySink& sink) {
  // Single-byte records cut by lines are read a run at a time; everything else (and a
  // run that cannot be read in one piece) a record at a time as ReadKey reads it.
  if (!m_text || !m_byteMode || first < 0 || last > m_text->GetRecordCount() || first >= last || m_file.Fd() < 0 ||
      m_text->Definition().LineMethod != CDataFileDefinition::EOL || keyField < 1 ||
      keyField > Record()->MaxFields()) {
    CDataSourceReader::ReadKeys(first, last, keyField, sink);
    return;
  }
  const auto [from, to] = ByteSpan(first, last);
  // Read in pieces that stay in the processor's cache.
  constexpr int64_t kMaxBytes = int64_t(256) << 10;
  if (to < from || to - from > kMaxBytes) {
    if (last - first < 2) {
      CDataSourceReader::ReadKeys(first, last, keyField, sink);
      return;
    }
    const int mid = first + (last - first) / 2;
    ReadKeys(first, mid, keyField, sink);
    ReadKeys(mid, last, keyField, sink);
    return;
  }
  thread_local std::vector<uint8_t> bytes;
  bytes.resize(size_t(to - from));
  if (m_file.ReadAt(from, bytes.data(), to - from) != to - from) {
    CDataSourceReader::ReadKeys(first, last, keyField, sink);
    return;
  }
  const CCutRules rules = m_text->CutRules();
  const CFirstFieldCutter firstField(rules, m_byteChars.data(), m_text->RecordText());
  const CRecordIndex& index = m_text->Index();
  std::string key;
  for (int i = first; i < last; ++i) {
    const RecordIndexEntry& e = index.At(i);
    const int64_t n = std::max(0, e.length);
    if (e.offset < from || e.offset + n > to) {
      ReadKey(i, keyField, key);  // a record outside the run read
    } else {
      key.clear();
      const uint8_t* record = bytes.data() + (e.offset - from);
      if (e.fieldCount >= keyField && n > 0 && (keyField != 1 || !firstField.Cut(record, size_t(n), key)))
        CutByteKey(rules, record, size_t(n), m_byteChars.data(), m_text->RecordText(), keyField, key);
    }
    sink.Key(i, key);
  }
}

namespace {
// Marks a byte whose character the quick filter leaves out.
constexpr uint16_t kProbeSkip = 0x100;

// A character folded as a search compares it: as it is when letter case counts, else
// case-folded, as QString::contains folds both texts.
char16_t FoldForSearch(char16_t c, bool matchCase) { return matchCase ? c : QChar(c).toCaseFolded().unicode(); }
}  // namespace

// The text source's probe: per byte of the file the class of its folded field character
// (or the skip mark), and the search text's characters as the same classes. A byte is "inside" when it may lie
// within the bytes of a match: its character is one of the search text's, or parsing
// drops it. Every match thus lies in a run of at least needle-length inside bytes.
class CTextRecordProbe : public CRecordProbe {
 public:
  std::array<uint16_t, 256> map{};
  std::array<bool, 256> inside{};
  std::string needle;
  bool impossible = false;  // no field of any record can contain the text
};

std::unique_ptr<CRecordProbe> CTextDataSource::CreateProbe(const QString& text, bool matchCase) const {
  if (text.isEmpty() || m_page.GetKind() != CCodePage::SingleByte) return nullptr;
  const D& d = m_definition;
  const char16_t replacement = DataFileLimits().ReplacementCharacter;
  // Characters that parsing removes or turns into field boundaries.
  std::vector<char16_t> special{kCr, kLf};
  for (QChar c : d.RecordDelimiter) special.push_back(c.unicode());
  for (QChar c : d.LineDelimiter) special.push_back(c.unicode());
  if (d.FileType == D::CSV) special.push_back(u'"');
  auto probe = std::make_unique<CTextRecordProbe>();
  // Each byte's character as the search sees it: its 8-bit record text read back as a
  // character (a byte's character the text cannot hold reads "*"), folded. A byte stands
  // for the lowest byte whose folded character is the same, so that comparing bytes
  // compares the characters.
  const CRecordText& recordText = RecordText();
  std::array<char16_t, 256> folded{};
  std::array<bool, 256> isSpecial{};
  std::array<uint8_t, 256> kind{};
  for (int b = 0; b < 256; ++b) {
    char16_t c = m_page.ByteChar(uint8_t(b));
    if (c == 0 || c == 0xFFFE) c = replacement;
    isSpecial[size_t(b)] = std::find(special.begin(), special.end(), c) != special.end();
    folded[size_t(b)] = FoldForSearch(recordText.ToChar(uint8_t(recordText.ToByte(c))), matchCase);
    int first = 0;
    while (folded[size_t(first)] != folded[size_t(b)]) ++first;
    kind[size_t(b)] = uint8_t(first);
  }
  std::array<bool, 256> specialFolded{};
  for (int b = 0; b < 256; ++b) {
    if (isSpecial[size_t(b)]) {
      probe->map[size_t(b)] = kProbeSkip;
      specialFolded[kind[size_t(b)]] = true;
    } else {
      probe->map[size_t(b)] = kind[size_t(b)];
    }
  }
  for (QChar q : text) {
    const char16_t f = FoldForSearch(q.unicode(), matchCase);
    const auto at = std::find(folded.begin(), folded.end(), f);
    if (at == folded.end()) {
      probe->impossible = true;  // no field character compares equal to it
      return probe;
    }
    const uint8_t k = kind[size_t(at - folded.begin())];
    // A field may hold such a character (a doubled CSV quote is one quote): the filter,
    // which drops them all, cannot tell.
    if (specialFolded[k]) return nullptr;
    probe->needle.push_back(char(k));
  }
  std::array<bool, 256> inNeedle{};
  for (char c : probe->needle) inNeedle[uint8_t(c)] = true;
  for (int b = 0; b < 256; ++b) {
    const uint16_t v = probe->map[size_t(b)];
    probe->inside[size_t(b)] = v == kProbeSkip || inNeedle[v];
  }
  return probe;
}

bool CTextDataSourceReader::FilterRecords(int first, int last, const CRecordProbe& base, std::vector<int>& candidates) {
  const auto* probe = dynamic_cast<const CTextRecordProbe*>(&base);
  if (!probe || !m_text || m_file.Fd() < 0) return false;
  first = std::max(first, 0);
  last = std::min(last, m_text->GetRecordCount());
  if (first >= last || probe->impossible) return true;
  // Plain variables, not a structured binding: the lambda below captures from, which
  // clang before 16 refuses for a binding.
  const std::pair<int64_t, int64_t> span = ByteSpan(first, last);
  const int64_t from = span.first;
  const int64_t to = span.second;
  // Records lie in file order; a range too large to read at once is split.
  constexpr int64_t kMaxBytes = int64_t(64) << 20;
  if (to < from || to - from > kMaxBytes) {
    if (last - first < 2) return false;
    const int mid = first + (last - first) / 2;
    return FilterRecords(first, mid, base, candidates) && FilterRecords(mid, last, base, candidates);
  }
  thread_local std::vector<uint8_t> bytes;
  thread_local std::string kept;
  bytes.resize(size_t(to - from));
  if (ZvInputFile::ReadAt(m_file.Fd(), from, bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size())) return false;
  const std::array<uint16_t, 256>& map = probe->map;
  const std::string& needle = probe->needle;
  const size_t length = needle.size();
  const CRecordIndex& index = m_text->Index();
  // Whether the kept text of record r (its folded characters without those parsing
  // drops) holds the search text.
  auto holds = [&](int r) {
    const RecordIndexEntry& e = index.At(r);
    const size_t n = size_t(std::max(0, e.length));
    if (n < length) return false;
    kept.resize(n);
    const uint8_t* p = bytes.data() + (e.offset - from);
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint16_t v = map[p[i]];
      kept[k] = char(v);
      k += v != kProbeSkip;
    }
    return k >= length && memmem(kept.data(), k, needle.data(), length) != nullptr;
  };
  if (length < kRunScanLength) {
    for (int r = first; r < last; ++r)
      if (holds(r)) candidates.push_back(r);
    return true;
  }
  // Only records that a run of at least length inside bytes touches can hold a match.
  // Runs are found by looking at every length-th byte: a byte outside means no run of
  // that length covers it, and the next one to look at lies length bytes further; a
  // byte inside is widened to its run, whose next outside byte is the new base. Every
  // run of length bytes or more covers one of the bytes looked at.
  const std::array<bool, 256>& inside = probe->inside;
  const uint8_t* b = bytes.data();
  const size_t size = bytes.size();
  int cursor = first;  // the first record that may reach the runs still to come
  int lastAdded = -1;
  for (size_t q = length - 1; q < size;) {
    if (!inside[b[q]]) {
      q += length;
      continue;
    }
    // The byte length before q is outside (or before the bytes): the run starts after it.
    size_t lo = q;
    while (lo > 0 && q - lo < length - 1 && inside[b[lo - 1]]) --lo;
    size_t hi = q + 1;
    while (hi < size && inside[b[hi]]) ++hi;
    if (hi - lo >= length) {
      const int64_t runFrom = from + int64_t(lo), runTo = from + int64_t(hi);
      while (cursor < last && index.At(cursor).offset + std::max(0, index.At(cursor).length) <= runFrom) ++cursor;
      for (int r = cursor; r < last && index.At(r).offset < runTo; ++r) {
        if (r <= lastAdded || !holds(r)) continue;
        candidates.push_back(r);
        lastAdded = r;
      }
    }
    q = hi + length;
  }
  return true;
}

int64_t CTextDataSource::DefaultSplitBytes() { return std::thread::hardware_concurrency() >= 2 ? int64_t(32) << 20 : -1; }
