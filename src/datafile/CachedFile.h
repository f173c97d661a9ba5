#pragma once
// A read-only file read at given offsets through a 64 KiB read-ahead, so that records
// read in file order cost no system call each. One user per object (not thread-safe).
#include <QString>
#include <cstdint>
#include <vector>

class CCachedFile {
 public:
  CCachedFile() = default;
  ~CCachedFile();
  CCachedFile(const CCachedFile&) = delete;
  CCachedFile& operator=(const CCachedFile&) = delete;

  bool Open(const QString& path);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }
  // Reads up to n bytes at offset; returns the bytes read (fewer at the end of the
  // file), -1 on a read error.
  int64_t ReadAt(int64_t offset, void* buffer, int64_t n);

  static constexpr int64_t kWindow = 65536;

 private:
  int m_fd = -1;
  std::vector<uint8_t> m_buf;
  int64_t m_bufOffset = 0;
  int64_t m_bufLength = 0;
};

// Opens a file for reading (close-on-exec); -1 on failure.
int OpenReadOnly(const QString& path);
