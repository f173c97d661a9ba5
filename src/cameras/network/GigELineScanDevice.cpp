#include "GigELineScanDevice.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "GigEManager.h"
#include "UdpStream.h"

using namespace GigE;

namespace {
std::atomic<GigEEventCallback> g_callback{nullptr};
std::atomic<void*> g_user{nullptr};

const char* const kStatusLabels[32] = {
    "Sequence", "Timestamp", "Encoder", "Encoder @ Trigger", "Prev Encoder @ Trigger", "Encoder @ Image End",
    "Dropped Encoder Counts", "Trigger Count", "Image Count", "Trigger Timestamp", "Prev Trigger Timestamp",
    "Scan Count", "Width", "Height", "Internal Trigger", "Ext Trigger", "Dist To Sensor", "Line Count",
    "Pixel Start", "Pixel Count", "Exposure", "Encoder Multiplier", "Invert Sensor", "Led Enable",
    "Int Trigger Delay", "Simulated Trigger", "Calibration On", "Strobe Delay", "Strobe Length", "Black Wrap",
    "Black Level", "Black Value"};

struct Bin {
  uint32_t count;
  uint32_t intensity;
};

// Counts sorted largest first; equal counts keep the order of intensity.
std::vector<Bin> SortedBins(const uint32_t (&hist)[256]) {
  std::vector<Bin> bins(256);
  for (uint32_t i = 0; i < 256; ++i) bins[i] = {hist[i], i};
  std::stable_sort(bins.begin(), bins.end(), [](const Bin& a, const Bin& b) { return a.count > b.count; });
  return bins;
}
}  // namespace

void CGigELineScanDevice::SetGigELineScanEventCallback(GigEEventCallback callback, void* user) {
  g_user.store(user);
  g_callback.store(callback);
}

CGigELineScanDevice::CGigELineScanDevice(uint32_t serial, int controlPort, const QString& addressText,
                                         const QString& macText, const std::array<uint8_t, 6>& mac)
    : CGigECameraDevice(3, kLineScanImageHeaderSize, serial, controlPort, addressText, macText, mac) {
  m_record.distanceToSensor = 1;
  m_record.numScanLines = 300;
  m_record.startPixel = 0;
  m_record.numPixels = 2048;
  m_record.encoderMultiplier = 1;
  m_record.enableHardwareCalibration = true;
  m_record.invertSensor = false;
  for (Entry& e : m_table) e = {0, 0, 0, 0, 0};
  m_gains.fill(128);
}

CGigELineScanDevice::~CGigELineScanDevice() = default;

bool CGigELineScanDevice::PostEvent(CGigECameraEvent& event) {
  GigEEventCallback callback = g_callback.load();
  if (!callback) return false;
  callback(event, g_user.load());
  return true;
}

void CGigELineScanDevice::OnCameraType(uint32_t type) {
  if (m_cameraType == 0) m_cameraType = type;
  if (m_cameraType != 101 || m_tableFilled) return;
  m_tableFilled = true;
  const Entry table[15] = {{18, 18, 1, 9999, 1}, {1800, 1800, 1, 6600, 1}, {0, 0, 0, 2044, 1},
                           {2048, 2048, 1, 2048, 4}, {12, 12, 1, 50, 1},     {0, 0, 0, 1, 0},
                           {1, 1, 0, 3, 1},          {1, 1, 0, 1, 0},         {240, 240, 180, 255, 1},
                           {50, 50, 0, 255, 1},      {10, 10, 0, 255, 1},     {1.0, 1.0, 0.8, 2.0, 0},
                           {1, 1, 0, 1, 0},          {0, 0, 0, 5000, 1},      {1500, 1500, 1, 5000, 1}};
  std::copy(std::begin(table), std::end(table), m_table);
  ApplyRecord();
}

void CGigELineScanDevice::ApplyRecord() {
  m_table[0].value = m_record.distanceToSensor;
  m_table[1].value = m_record.numScanLines;
  m_table[2].value = m_record.startPixel;
  m_table[3].value = m_record.numPixels;
  m_table[4].value = m_record.exposure;
  m_table[12].value = m_record.enableHardwareCalibration ? 1 : 0;
  m_table[5].value = m_record.invertSensor ? 1 : 0;
  m_table[6].value = m_record.encoderMultiplier;
}

void CGigELineScanDevice::SetLineScanSettings(const LineScanSettings& s) {
  m_record = s;
  m_exposureWord = s.exposure * 100 + 500;
  m_table[14].value = m_exposureWord;
  ApplyRecord();
}

void CGigELineScanDevice::SetExposure(int value) {
  m_record.exposure = value;
  m_exposureWord = value * 100 + 500;
  m_table[14].value = m_exposureWord;
  ApplyRecord();
}

QByteArray CGigELineScanDevice::BuildSettingsBlock() const {
  const uint32_t words[13] = {uint32_t(m_table[0].value),      uint32_t(m_table[1].value),
                              uint32_t(m_table[2].value + 20), uint32_t(m_table[3].value),
                              uint32_t(m_table[4].value),      uint32_t(m_table[5].value),
                              uint32_t(m_table[6].value),      uint32_t(m_table[12].value),
                              uint32_t(m_table[13].value),     uint32_t(m_table[14].value),
                              uint32_t(m_table[8].value),      uint32_t(m_table[9].value),
                              uint32_t(m_table[10].value)};
  const int count = GetFirmwareVersion() == 0x10000 ? 10 : 13;
  QByteArray block(count * 4, '\0');
  for (int i = 0; i < count; ++i) PutLe32(reinterpret_cast<uint8_t*>(block.data()) + 4 * i, words[i]);
  return block;
}

void CGigELineScanDevice::Start() {
  ApplyRecord();
  if (!IsGigabitLink()) return;
  m_started = true;
  const QByteArray block = BuildSettingsBlock();
  if (m_triggerMode.load() == 0) {
    SendCommand(kCmdStop, 0, 0);
    m_freeRunning = false;
    SendWithPayload(kCmdWindow, block.constData(), uint32_t(block.size()), 0);
    SendCommand(kCmdFreeRun, 1, 50);
    m_freeRunning = true;
    m_interval = 50;
  } else {
    SendWithPayload(kCmdWindow, block.constData(), uint32_t(block.size()), 0);
    SendCommand(kCmdTriggered, 0, 0);
  }
}

bool CGigELineScanDevice::HandleReply(uint32_t command, uint32_t first, uint32_t) {
  if (command != kCmdStatusBlock) return false;
  if (first != 0) SetPending(kCmdStatusBlock, first);
  return true;
}

void CGigELineScanDevice::HandlePayload(uint32_t command, const QByteArray& payload) {
  if (command != kCmdStatusBlock || payload.isEmpty()) return;
  // Anything beyond the block (a reply longer than designed) has been read and is
  // dropped, so the link stays framed.
  m_status.fill(0);
  std::memcpy(m_status.data(), payload.constData(), std::min<size_t>(size_t(payload.size()), kStatusBytes));
  m_newStatus = true;
}

std::array<uint8_t, CGigELineScanDevice::kStatusBytes> CGigELineScanDevice::GetStatusBlock(bool& newBlock) {
  newBlock = m_newStatus;
  m_newStatus = false;
  return m_status;
}

QString CGigELineScanDevice::FormatStatusBlock() const {
  QString text;
  for (int i = 1; i <= 32; ++i)
    text += QString::asprintf("%-22s : %u\r\n", kStatusLabels[i - 1], GetLe32(m_status.data() + 4 * i));
  return text;
}

uint32_t CGigELineScanDevice::GetStatusField(const std::array<uint8_t, kStatusBytes>& block, const QString& label) {
  for (int i = 1; i <= 32; ++i)
    if (label == QLatin1String(kStatusLabels[i - 1])) return GetLe32(block.data() + 4 * i);
  return 0;
}

QString CGigELineScanDevice::FormatUdpStatistics(bool leaveOutSent) {
  const CUdpStreamStats s = Stream()->GetStats();
  QString text;
  if (!leaveOutSent) text += QString::asprintf("%-22s : %u\r\n", "UDP Sent", s.packetsSent);
  text += QString::asprintf("%-22s : %u\r\n", "UDP Received", s.packetsReceived);
  text += QString::asprintf("%-22s : %u\r\n", "UDP ACKs Sent", s.acksSent);
  text += QString::asprintf("%-22s : %u\r\n", "UDP NAKs Sent", s.naksSent);
  text += QString::asprintf("%-22s : %u\r\n", "UDP NAK Replies", s.nakReplies);
  text += QString::asprintf("%-22s : %u\r\n", "UDP Max mS To ACK", GetMaxAckTime() / 1000);
  text += QString::asprintf("%-22s : %.2f\r\n", "UDP Error Rate %",
                            double(s.naksSent) / (double(s.packetsReceived) + 1.0) * 100.0);
  return text;
}

QString CGigELineScanDevice::ComputeCalibration(const uint8_t* pixels, int width, int scanLines, int clampLevel,
                                                double m, std::array<uint8_t, kSensorWidth>& gains) {
  gains.fill(128);
  if (!pixels || width <= 0 || scanLines <= 0) return QString();
  // Only the columns the image really has are read: an image narrower than the sensor
  // would otherwise be read past its end.
  const int columns = std::min(width, kSensorWidth);
  auto level = [&](int line, int column) -> uint32_t {
    const uint32_t v = pixels[size_t(line) * size_t(width) + size_t(column)];
    return int(v) > clampLevel ? 0 : v;
  };
  QStringList messages;
  uint32_t hist[256] = {};
  for (int line = 0; line < scanLines; ++line)
    for (int c = 0; c < columns; ++c) ++hist[level(line, c)];
  const std::vector<Bin> bins = SortedBins(hist);
  const uint64_t half = uint64_t(width) * uint64_t(scanLines) / 2;
  size_t k = 0;
  uint64_t sum = 0;
  while (k < bins.size() && sum + bins[k].count <= half) sum += bins[k++].count;
  uint32_t above = 0, below = 256;
  for (size_t i = 0; i < k; ++i) {
    const uint32_t v = bins[i].intensity;
    if (v > 150) above = std::max(above, v);
    if (v != 0 && v < 125) below = std::min(below, v);
  }
  if (above)
    messages << QString::asprintf("The background has a significant number of pixels above 150 at %u.  It is best to "
                                  "keep the background above 125 and below 150.",
                                  above);
  if (below < 256)
    messages << QString::asprintf("The background has a significant number of pixels below 125 at %u.  It is best to "
                                  "keep the background above 125 and below 150.",
                                  below);
  // The background is the mean of the four most frequent intensities. Only intensities
  // that occur count: an even background has fewer than four, and empty bins would pull
  // its mean towards 0 and call a good image too dark.
  uint32_t sumTop = 0, nTop = 0;
  for (size_t i = 0; i < 4; ++i)
    if (bins[i].count) {
      sumTop += bins[i].intensity;
      ++nTop;
    }
  const uint32_t b = nTop == 4 ? sumTop >> 2 : (nTop ? sumTop / nTop : 0);
  messages << QString::asprintf("Most frequent intensity: %u. Background: %u.", bins[0].intensity, b);
  if (b < 80)
    return QStringLiteral(
        "The captured image is too dark to do a meaningful calibration.\n\nTry to get the background within the 125 to "
        "150 range before calibrating.");
  const double t = std::max(double(b) - 50.0, double(b) * 0.5);
  if (m != 1.0) messages << QString::asprintf("Calibrating background above %u with gain to %u", uint32_t(t), uint32_t(t * m));
  int outOfRange = 0;
  for (int c = 0; c < columns; ++c) {
    uint32_t colHist[256] = {};
    int aboveT = 0;
    for (int line = 0; line < scanLines; ++line) {
      const uint32_t v = level(line, c);
      ++colHist[v];
      if (double(v) > t) ++aboveT;
    }
    if (aboveT < scanLines / 2) ++outOfRange;
    const std::vector<Bin> colBins = SortedBins(colHist);
    double l = b;
    for (const Bin& bin : colBins)
      if (bin.count && double(bin.intensity) > t) {
        l = bin.intensity;
        break;
      }
    // The gain is a byte: a multiplier above 1.0 could ask for more than 255.
    const double g = std::floor(128.0 * (double(b) / (l / m) + 1.0 / 256.0));
    gains[size_t(c)] = uint8_t(std::clamp(g, 0.0, 255.0));
  }
  if (outOfRange)
    messages << QString::asprintf(
        "Calibration cannot be done on %u pixels because they are not within the range of the background.",
        uint32_t(outOfRange));
  return messages.join(QStringLiteral("\n\n"));
}

QString CGigELineScanDevice::CalibrateBackground(const uint8_t* pixels, int width, int scanLines) {
  const double m = m_tableFilled ? m_table[11].value : 1.0;
  const int clampLevel = m_tableFilled ? int(m_table[8].value) : 240;
  const QString text = ComputeCalibration(pixels, width, scanLines, clampLevel, m, m_gains);
  SendWithPayload(kCmdGainTable, m_gains.data(), uint32_t(m_gains.size()), 1);
  if (CGigEManager* manager = CGigEManager::Instance()) manager->MarkCameraExempt(GetSerialNumber());
  return text;
}
