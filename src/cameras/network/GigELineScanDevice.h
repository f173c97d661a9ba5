#pragma once
// The network 2K line-scan camera: a sensor line of 2048 pixels, images of a number of
// scan lines with 68-byte headers on the image stream, settings sent as one block, a
// status block on request and a background calibration that sends a gain table.
#include <QString>
#include <array>
#include <vector>

#include "GigECameraDevice.h"

class CGigELineScanDevice : public CGigECameraDevice {
 public:
  static constexpr int kSensorWidth = 2048;
  static constexpr int kStatusBytes = 132;

  CGigELineScanDevice(uint32_t serial, int controlPort, const QString& addressText, const QString& macText,
                      const std::array<uint8_t, 6>& mac);
  ~CGigELineScanDevice() override;

  static void SetGigELineScanEventCallback(GigEEventCallback callback, void* user);

  bool PostEvent(CGigECameraEvent& event) override;
  void Start() override;
  void SetExposure(int value) override;
  void SetLineScanSettings(const LineScanSettings& settings) override;

  void RequestStatusBlock() { SendCommand(GigE::kCmdStatusBlock, 0, 0); }
  // The status block; newBlock tells (and clears) whether a new one came since.
  std::array<uint8_t, kStatusBytes> GetStatusBlock(bool& newBlock);
  QString FormatStatusBlock() const;
  // The value of a status block's field by its label ("Encoder", "Trigger Count", ...);
  // 0 for a label the block does not have.
  static uint32_t GetStatusField(const std::array<uint8_t, kStatusBytes>& block, const QString& label);
  QString FormatUdpStatistics(bool leaveOutSent);

  // The settings block as sent with 0x0E (40 bytes for firmware 1.0.0, else 52).
  QByteArray BuildSettingsBlock() const;

  // Background calibration of an image (width x scanLines bytes, row after row): fills
  // the gain table, sends it, exempts the camera from the ping time-out and returns the
  // messages.
  QString CalibrateBackground(const uint8_t* pixels, int width, int scanLines);
  const std::array<uint8_t, kSensorWidth>& GetGainTable() const { return m_gains; }

  // The calibration alone (no sending): the messages, the table and the background.
  static QString ComputeCalibration(const uint8_t* pixels, int width, int scanLines, int clampLevel, double multiplier,
                                    std::array<uint8_t, kSensorWidth>& gains);

  // Entries of the parameter table.
  struct Entry {
    double value, def, min, max, step;
  };
  const Entry& GetEntry(int i) const { return m_table[i]; }

 protected:
  void OnCameraType(uint32_t type) override;
  bool HandleReply(uint32_t command, uint32_t first, uint32_t second) override;
  void HandlePayload(uint32_t command, const QByteArray& payload) override;

 private:
  void ApplyRecord();

  LineScanSettings m_record;
  int m_exposureWord = 0;
  Entry m_table[15];
  uint32_t m_cameraType = 0;
  bool m_tableFilled = false;
  std::array<uint8_t, kStatusBytes> m_status{};
  bool m_newStatus = false;
  std::array<uint8_t, kSensorWidth> m_gains{};
};
