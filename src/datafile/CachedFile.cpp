#include "CachedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cstring>

#include "CodePageTextStream.h"
#include "core/InputFile.h"

int OpenReadOnly(const QString& path) {
  // Folders, FIFOs and devices are no data files: judged before the open, which would
  // wait for ever for a FIFO's writer.
  return ZvInputFile::Open(path, ZvInputFile::kAnySize);
}

CCachedFile::~CCachedFile() { Close(); }

bool CCachedFile::Open(const QString& path) {
  Close();
  m_fd = OpenReadOnly(path);
  return m_fd >= 0;
}

void CCachedFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_bufLength = 0;
}

int64_t CCachedFile::ReadAt(int64_t offset, void* buffer, int64_t n) {
  if (m_fd < 0 || offset < 0 || n < 0) return -1;
  if (offset >= m_bufOffset && offset + n <= m_bufOffset + m_bufLength) {
    std::memcpy(buffer, m_buf.data() + (offset - m_bufOffset), size_t(n));
    return n;
  }
  if (n > kWindow / 2) return ZvInputFile::ReadAt(m_fd, offset, buffer, n);
  if (m_buf.empty()) m_buf.resize(size_t(kWindow));
  const int64_t got = ZvInputFile::ReadAt(m_fd, offset, m_buf.data(), kWindow);
  if (got < 0) {
    m_bufLength = 0;
    return -1;
  }
  m_bufOffset = offset;
  m_bufLength = got;
  const int64_t take = std::min(n, got);
  std::memcpy(buffer, m_buf.data(), size_t(take));
  return take;
}
