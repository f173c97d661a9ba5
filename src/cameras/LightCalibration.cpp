#include "LightCalibration.h"

#include <QFile>
#include <QSaveFile>
#include <cstring>
#include <unistd.h>

#include "vision/CameraImage.h"
#include "CameraLog.h"
#include "core/InputFile.h"

namespace {
const char kSignature[6] = {'A', 'L', 'C', 'A', 'L', 'C'};

void PutLe32(char* p, std::int32_t value) {
  const auto v = std::uint32_t(value);
  p[0] = char(v & 0xFF);
  p[1] = char((v >> 8) & 0xFF);
  p[2] = char((v >> 16) & 0xFF);
  p[3] = char((v >> 24) & 0xFF);
}
std::int32_t GetLe32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return std::int32_t(std::uint32_t(u[0]) | (std::uint32_t(u[1]) << 8) | (std::uint32_t(u[2]) << 16) |
                      (std::uint32_t(u[3]) << 24));
}
}  // namespace

bool CLightCalibration::BuildFromImage(CCameraImage& image) {
  CCameraImageLock lock(image);
  if (!lock.Locked() || !image.HasPixels()) return false;
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  const int stride = image.GetStride();
  if (w < 10 || h < 10 || std::int64_t(w) * h > kMaxPixels) return false;
  const std::uint8_t* pixels = image.GetPixels();

  // Reference level: mean of the 10 x 10 block whose top-left pixel is (w/2-5, h/2-5).
  const int x0 = w / 2 - 5;
  const int y0 = h / 2 - 5;
  long sum = 0;
  for (int y = y0; y < y0 + 10; ++y)
    for (int x = x0; x < x0 + 10; ++x) sum += pixels[std::size_t(y) * std::size_t(stride) + std::size_t(x)];
  const double reference = double(sum) / 100.0;
  if (sum == 0) {
    LogCameraError(QStringLiteral("Lighting calibration failed: the centre of the reference image is black."));
    return false;
  }

  std::vector<std::int32_t> gains(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = pixels + std::size_t(y) * std::size_t(stride);
    std::int32_t* out = gains.data() + std::size_t(y) * std::size_t(w);
    for (int x = 0; x < w; x += 4) {
      // A width that is not a multiple of 4 leaves a shorter last group.
      const int n = std::min(4, w - x);
      int groupSum = 0;
      for (int k = 0; k < n; ++k) groupSum += row[x + k];
      std::int32_t gain = kUnityGain;
      if (groupSum > 0) {
        // reference <= 255 and mean >= 1/4 keep the gain below 1.02e9, inside int32.
        const double mean = double(groupSum) / double(n);
        gain = std::int32_t(reference / mean * 1000000.0);
      }
      for (int k = 0; k < n; ++k) out[x + k] = gain;
    }
  }
  m_width = w;
  m_height = h;
  m_gains = std::move(gains);
  return true;
}

void CLightCalibration::Clear() { m_gains.clear(); }

void CLightCalibration::CopyFrom(const CLightCalibration& other) {
  if (this == &other) return;
  m_gains.clear();
  m_fileName = other.m_fileName;
  m_width = other.m_width;
  m_height = other.m_height;
  m_gains = other.m_gains;
}

CCameraImage* CLightCalibration::Apply(CCameraImage& image) const {
  if (!IsValid() || image.GetWidth() != m_width || image.GetHeight() != m_height) return image.Clone();
  CCameraImageLock lock(image);
  if (!lock.Locked()) return nullptr;
  const int w = m_width;
  const int h = m_height;
  std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h));
  const std::uint8_t* src = image.GetPixels();
  const int stride = image.GetStride();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = src + std::size_t(y) * std::size_t(stride);
    const std::int32_t* g = m_gains.data() + std::size_t(y) * std::size_t(w);
    std::uint8_t* dst = out.data() + std::size_t(y) * std::size_t(w);
    for (int x = 0; x < w; ++x) {
      // 64-bit product: a stored gain may be any 32-bit value.
      const std::int64_t v = std::int64_t(row[x]) * std::int64_t(g[x]) / 1000000;
      dst[x] = v < 0 ? 0 : v > 255 ? 255 : std::uint8_t(v);
    }
  }
  auto* result = new CCameraImage;
  result->AddRef();
  result->SetPixels(w, h, 8, w, out.data(), std::uint32_t(out.size()), 1);
  image.CopyFrameInfoTo(*result);
  return result;
}

int CLightCalibration::Save() const {
  if (!IsValid()) return 1;
  QSaveFile file(m_fileName);
  // Unbuffered, so that a short write shows in the write's own result.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    LogCameraError(QStringLiteral("Error creating file\n"));
    return 1;
  }
  QByteArray bytes(kHeaderSize + qsizetype(m_gains.size()) * 4, Qt::Uninitialized);
  char* p = bytes.data();
  std::memcpy(p, kSignature, 6);
  PutLe32(p + 6, 0);
  PutLe32(p + 10, m_width);
  PutLe32(p + 14, m_height);
  char* g = p + kHeaderSize;
  for (std::size_t i = 0; i < m_gains.size(); ++i) PutLe32(g + 4 * i, m_gains[i]);
  qint64 written = 0;
  while (written < bytes.size()) {
    const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
    if (n <= 0) {
      file.cancelWriting();
      LogCameraError(QStringLiteral("Error writing file \"%1\": %2").arg(m_fileName, file.errorString()));
      return 1;
    }
    written += n;
  }
  if (!file.commit()) {
    LogCameraError(QStringLiteral("Error writing file \"%1\": %2").arg(m_fileName, file.errorString()));
    return 1;
  }
  return 0;
}

void CLightCalibration::LogLoadError(const char* detail) const {
  LogCameraError(QStringLiteral("Error loading calibration file: \"%1\"").arg(m_fileName));
  LogCameraError(QString::fromLatin1(detail));
}

int CLightCalibration::Load() {
  m_gains.clear();
  // Only a regular file is opened: a FIFO named here would hold the job's load for ever.
  QString refusal;
  const int fd = ZvInputFile::Open(m_fileName, ZvInputFile::kAnySize, &refusal);
  QFile file;
  if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0) ::close(fd);
    LogLoadError("   Unable to open file.");
    // What was refused: the file's kind or size, or why it could not be opened.
    if (fd < 0) LogCameraError(QStringLiteral("   The file %1.").arg(refusal));
    return 1;
  }
  const qint64 fileSize = file.size();
  char header[kHeaderSize];
  const qint64 headerBytes = file.read(header, kHeaderSize);
  if (headerBytes < 6) {
    LogLoadError("   Error reading signature.");
    return 1;
  }
  if (std::memcmp(header, kSignature, 6) != 0) {
    LogLoadError("   Invalid signature.");
    return 1;
  }
  if (headerBytes < 10) {
    LogLoadError("   Error reading version.");
    return 1;
  }
  if (GetLe32(header + 6) != 0) {
    LogLoadError("   Invalid version.");
    return 1;
  }
  if (headerBytes < kHeaderSize) {
    LogLoadError("   Error reading image size.");
    return 1;
  }
  const std::int32_t width = GetLe32(header + 10);
  const std::int32_t height = GetLe32(header + 14);
  if (width <= 0 || height <= 0 || std::int64_t(width) * height > kMaxPixels) {
    LogLoadError("   Invalid image size.");
    return 1;
  }
  // The declared size must account for the whole file: a shorter file is truncated, a
  // longer one is not a calibration file this program wrote.
  const std::int64_t gainBytes = std::int64_t(width) * height * 4;
  if (fileSize != kHeaderSize + gainBytes) {
    LogLoadError("   Error reading calibration data.");
    return 1;
  }
  QByteArray data = file.read(gainBytes);
  if (data.size() != gainBytes) {
    LogLoadError("   Error reading calibration data.");
    return 1;
  }
  std::vector<std::int32_t> gains(std::size_t(width) * std::size_t(height));
  for (std::size_t i = 0; i < gains.size(); ++i) gains[i] = GetLe32(data.constData() + 4 * i);
  m_width = width;
  m_height = height;
  m_gains = std::move(gains);
  return 0;
}
