#pragma once
// Reads a data file from its start, decodes it to UTF-16 by code page and hands out
// tokens (records, lines, fixed slices), keeping for every token the exact byte offset
// in the file at which it starts. NUL and U+FFFE (the parser's field separator) are
// replaced by the replacement character as they enter the window, and counted.
//
// The window slides over the file: characters before the token start are dropped at
// the next refill, so it grows only while one token is longer than it, and a token may
// not outgrow the token limit. Offsets are 64-bit.
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "CodePage.h"

class CCodePageTextStream {
 public:
  // fd: a file open for reading, positioned at its start; not owned. The token limit is
  // in characters. For UTF-16 a leading byte-order mark is dropped and the first token
  // starts at byte 2.
  CCodePageTextStream(int fd, int codePage, int tokenLimit);
  // Byte mode only: a stream over the bytes from start on (the file's position is set
  // there; offsets count from the file's start), optionally ending before byte end.
  CCodePageTextStream(int fd, int codePage, int tokenLimit, int64_t start, int64_t end);
  // Byte mode: the stream ends before byte end of the file, as if the file ended there.
  // False (nothing changed) when more has been read already.
  bool SetEnd(int64_t end);

  // Scans from the token start for the first stop character. Found: *stop is it and
  // *length counts up to and including it. End of file: *stop is 0 and *length the
  // characters left. Returns 1 (too-long flag set) when the token exceeds the limit,
  // else 0. The token start does not move.
  int ReadUntil(const char16_t* stops, int stopCount, char16_t* stop, int* length);
  // Copies length characters from the token start and moves past them.
  void TakeText(int length, QString& text);
  // The same without a copy: the pointer is valid until the stream reads again.
  // Not in byte mode (see TakeBytes).
  const char16_t* TakeView(int length);
  // Byte mode: single-byte pages whose bytes below 0x80 are ASCII are scanned as bytes,
  // without decoding, as long as nothing asks for characters. TakeBytes is TakeView's
  // byte form; CharOf maps one byte to its character.
  bool ByteMode() const { return m_byteMode; }
  const uint8_t* TakeBytes(int length);
  char16_t CharOf(uint8_t b) const { return m_byteChars[b]; }
  // Byte mode: the bytes that stand for the stop characters (the set is remembered).
  const std::vector<uint8_t>& StopBytes(const char16_t* stops, int stopCount);
  // Byte mode, with one or two stop bytes none of which is the mark or a double quote:
  // ReadUntil that also counts the mark bytes of the token, skipping the parts between
  // double quotes when quotes is set (a doubled quote inside them is one quote).
  int ReadUntilCounting(const char16_t* stops, int stopCount, uint8_t mark, bool quotes, char16_t* stop, int* length,
                        int* marks);
  // Byte mode: the rules of ScanRecords. The stop bytes end a record (stopB equals
  // stopA when there is one); the mark bytes outside double quotes (when quotes is set)
  // are counted; with pairCrLf a '\r' stop directly followed by '\n' takes the '\n'
  // into the record. None of the stop bytes may be the mark or a double quote.
  struct RecordRule {
    uint8_t stopA = 0;
    uint8_t stopB = 0;
    uint8_t mark = 0;
    bool quotes = false;
    bool pairCrLf = false;
    int maxMarks = 0;  // a record with more marks is left to the caller
  };
  struct ScannedRecord {
    int64_t offset;  // byte offset in the file
    int32_t length;  // bytes, the stop (and a paired '\n') included
    int32_t marks;
  };
  // Byte mode: up to max whole records from the token start, found without a refill,
  // 64 bytes at a time; the token start moves past them. Returns the records found.
  // It stops before a record that the window does not hold to its end (a '\r' stop
  // whose next byte is not read yet included), that is over the token limit or has
  // more than maxMarks marks: ReadUntilCounting then takes that record one by one.
  // The counts equal ReadUntilCounting's: a doubled quote inside quotes toggles the
  // quoted state twice, so the state at any byte is the parity of the quotes before it
  // in its record.
  int ScanRecords(const RecordRule& rule, ScannedRecord* out, int max);
  // The instructions ScanRecords uses: 0 plain C++, 1 SSE2, 2 AVX2 with popcnt; the best
  // the processor has is the default. Returns the level set (at most the processor's).
  // For tests, which compare the levels; not while a scan runs.
  static int SetScanLevel(int level);
  // Moves the token start n characters on (at most to the end of the file); returns
  // the byte offset reached.
  int64_t Skip(int n);
  // Moves the token start n characters on, reading as needed; returns the characters
  // passed (fewer at the end of the file).
  int ReadFixed(int n);
  // The character at the read position, which then moves on; false (c = 0) at the end.
  // The token start does not move.
  bool NextChar(char16_t& c);
  // The character at the read position, 0 at the end of the file.
  char16_t Peek();

  // Skip and Peek, inline while the window holds what they need (the index's hot loop).
  int64_t SkipQuick(int n) {
    if (m_byteMode && n >= 0 && m_start + size_t(n) <= m_filled) {
      m_start += size_t(n);
      m_read = m_start;
      m_offset += n;
      return m_offset;
    }
    return Skip(n);
  }
  char16_t PeekQuick() {
    if (m_byteMode && m_read < m_filled) return m_byteChars[m_bwin[m_read]];
    return Peek();
  }

  int64_t GetByteOffset() const { return m_offset; }
  // Bytes read from the file so far (for progress), from the stream's first byte.
  int64_t BytesRead() const { return m_fileBytes; }
  uint32_t ReservedCount() const { return m_reservedCount; }
  uint32_t NulCount() const { return m_nulCount; }
  bool TooLong() const { return m_tooLong; }
  // A UTF-16 file whose size is odd: its last byte makes no character and was dropped.
  bool OddTrailingByte() const { return m_oddByte; }
  // A read of the file failed (other than at its end).
  bool ReadError() const { return m_readError; }

  static constexpr size_t kChunk = 16384;

 private:
  // Decodes more characters after the filled end, first sliding the pending characters
  // to the front. Returns the characters added; *shift receives how far the pending
  // characters moved.
  size_t Fill(size_t* shift = nullptr);
  size_t DecodeMore(size_t room);
  bool ReadRaw();
  void Sanitize(char16_t* text, size_t n);
  int64_t Advance(size_t n);

  size_t FillBytes();
  size_t ScanBytes(size_t from, const char16_t* stops, int stopCount);

  CCodePage m_page;
  bool m_byteMode = false;
  std::vector<uint8_t> m_bwin;          // byte mode: the window of raw bytes
  std::array<char16_t, 256> m_byteChars{};  // byte mode: character of each byte (NUL replaced)
  std::array<bool, 256> m_stopBytes{};  // byte mode: bytes of the last stop set
  std::vector<char16_t> m_lastStops;
  std::vector<uint8_t> m_stopList;
  int m_fd;
  size_t m_limit;
  int64_t m_first = 0;    // file offset of the stream's first byte
  int64_t m_end = -1;     // file offset the stream ends at, -1: the file's end
  int64_t m_offset = 0;
  int64_t m_fileBytes = 0;
  std::vector<char16_t> m_win;
  std::vector<uint8_t> m_sizes;  // double-byte page: bytes of each window character
  size_t m_filled = 0;
  size_t m_read = 0;
  size_t m_start = 0;
  std::vector<uint8_t> m_raw;
  size_t m_rawPos = 0;
  size_t m_rawEnd = 0;
  bool m_eof = false;
  uint32_t m_reservedCount = 0;
  uint32_t m_nulCount = 0;
  bool m_tooLong = false;
  bool m_oddByte = false;
  bool m_readError = false;
};

// Replaces U+FFFE and NUL by the replacement character.
void SanitizeText(int count, char16_t* text);

// Reads up to count characters of code page 932 from the file's current position into
// dest; returns the characters decoded. A lead byte that is the last byte read is
// dropped. The file position afterwards is not defined by the characters taken.
int ReadShiftJisChars(int fd, int count, char16_t* dest);
