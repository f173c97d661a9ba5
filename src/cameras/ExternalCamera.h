#pragma once
// The serial side of an external camera: a code reader of another make that decodes by
// itself and sends each read as a line of text over a serial port.
//
// CExternalCameraPort is the port: its listener thread reads what arrives in chunks of
// at most 64 bytes, posts the receive log (WM_WORKER_LOG) and each complete line
// (WM_CAM_DECODE_RESULT_NOIMAGE, a CTextMsg with the camera number) to the view.
//
// CExternalCameraReader holds an external camera's port settings (the job keys
// Det.Serial.*), owns its port and judges each line the view hands back
// (HandleSerialRead). The external camera object of the camera family holds one and
// forwards its port operations to it; it is connected exactly while the reader has a
// port. Everything but OnSerialEvent runs on the user-interface thread.
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "core/CameraToolDefaults.h"
#include "ExternalReadLines.h"
#include "core/SerialPort.h"

class CExternalCameraPort : public CSerialWndPort {
 public:
  static constexpr int kChunkSize = 64;

  CExternalCameraPort(int cameraNumber, bool logReceives, char delimiter);
  ~CExternalCameraPort() override;

  void OnSerialEvent(uint32_t events, uint32_t errors) override;

  int GetCameraNumber() const { return m_cameraNumber; }
  // The delimiter the listener ends lines at (a copy of the setting: the listener
  // thread never reads the settings themselves).
  void SetLineDelimiter(char delimiter) { m_delimiter.store(uint8_t(delimiter)); }

 private:
  const int m_cameraNumber;
  const bool m_logReceives;
  std::atomic<uint8_t> m_delimiter;
  std::atomic<bool> m_closing{false};  // set before the listener is stopped: a reader that
                                       // never pauses cannot hold the read loop open
  CExternalLineBuffer m_buffer;  // listener thread only
};

class CExternalCameraReader {
 public:
  // settings ([Camera.External.Default]) must outlive the reader; the delimiter, trim
  // set and fail code are read from it on every use (UI thread).
  CExternalCameraReader(int cameraNumber, const CExternalCameraDefaults* settings);
  ~CExternalCameraReader();
  CExternalCameraReader(const CExternalCameraReader&) = delete;
  CExternalCameraReader& operator=(const CExternalCameraReader&) = delete;

  // Port settings (job keys Det.Serial.ComPort, .Baud, .DataBits, .Parity, .StopBits,
  // .Handshake, .LogRcvs), from the settings' defaults at construction.
  QString m_portName;
  int m_baudRate = 115200;
  int m_dataBits = 8;
  int m_parity = 0;
  int m_stopBits = 0;
  int m_handshake = 0;
  bool m_logReceives = true;

  int GetCameraNumber() const { return m_cameraNumber; }
  void SetCameraNumber(int number) { m_cameraNumber = number; }

  // Deletes any port and opens a new one with the settings above (no window, message
  // 0). A failing step logs its error with the camera number and leaves no port; a baud
  // rate the port did not take logs a warning and keeps the port. Returns true on
  // failure, false on success.
  bool OpenPort();
  void ClosePort();
  bool HasPort() const { return m_port != nullptr; }
  CExternalCameraPort* GetPort() const { return m_port.get(); }
  // Passes a changed delimiter setting on to an open port.
  void RefreshLineDelimiter();

  // The camera's tool rule: true, with the mask's length, when the camera has exactly
  // one tool and that tool asks for fixed-length reads. Not set: no rule.
  void SetFixedLengthRule(std::function<bool(int& maskLength)> rule) { m_fixedLengthRule = std::move(rule); }

  // Judges one received line: trimmed is the line without the trim set's characters at
  // its end and start; pass is false when trimmed is the fail code, or when the fixed
  // length rule applies and trimmed is not as long as the mask. With log receives on,
  // the read is logged as notices with hex dumps of the line and of the trimmed text.
  void HandleSerialRead(const QString& line, bool& pass, QString& trimmed) const;

 private:
  int m_cameraNumber;
  const CExternalCameraDefaults* m_settings;
  std::unique_ptr<CExternalCameraPort> m_port;
  std::function<bool(int&)> m_fixedLengthRule;
};
