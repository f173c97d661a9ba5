#pragma once
// A network camera for tests and benchmarks, on a loopback address of its own: answers
// discovery requests and keeps announcing itself on the discovery port (as broadcasts to
// 127.255.255.255, so every listener on the port hears it), serves the control link on
// its TCP control port and, while acquiring, streams its frames over the reliable UDP
// stream (SimStreamSender, with its loss options). It encodes the wire formats itself.
// All work runs on one thread of its own between Start and Stop; Stop is "unplugging",
// and returns at once whatever the thread waits for (acknowledgements, a full link).
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "SimStreamSender.h"

namespace zvtest {

struct SimNetworkCameraConfig {
  QString address = QStringLiteral("127.0.19.2");
  uint16_t controlPort = 0;  // 0: a free port (the image stream uses the same number)
  uint16_t discoveryPort = 50555;
  char kind = '2';           // '2' area-scan, '3' 2K line-scan
  uint32_t serial = 1001;
  uint8_t mac[6] = {0x00, 0x50, 0xC2, 0x19, 0x00, 0x02};
  uint32_t firmware = 0x010203;
  bool gigabit = true;
  bool addressFormFlag = true;  // the address in network order at offset 89
  int announceMs = 300;         // replies sent unasked this often (0 = only when asked)
  int width = 640, height = 480;
  std::vector<QByteArray> frames;  // width x height each; sent in turn
  int frameIntervalMs = -1;        // -1: the interval the program asked for
  int maxFrames = -1;              // frames to send per acquisition (-1 = no limit)
  // While acquiring triggered (command 0x0B), a frame goes out only for each Trigger
  // call, as a camera on a line that is triggered by the line; frames is then unused.
  bool framesOnTrigger = false;
  SimStreamFaults faults;
};

struct SimCommand {
  uint32_t command = 0, first = 0, second = 0;
  QByteArray payload;
};

class SimNetworkCamera {
 public:
  explicit SimNetworkCamera(const SimNetworkCameraConfig& config);
  ~SimNetworkCamera();
  bool Start();
  void Stop();
  bool IsRunning() const { return m_running.load(); }

  uint16_t ControlPort() const { return m_config.controlPort; }
  const SimNetworkCameraConfig& Config() const { return m_config; }
  std::vector<SimCommand> Commands() const;
  std::vector<uint32_t> CommandNumbers() const;
  bool HasClient() const { return m_client.load() >= 0; }
  uint64_t FramesSent() const { return m_framesSent.load(); }
  bool Acquiring() const { return m_acquiring.load(); }
  // Sends raw bytes on the control link (tests of framing and errors).
  void SendControl(const QByteArray& bytes);
  // Waits until everything given to SendControl has been written to the link; false after
  // timeoutMs.
  bool WaitControlWritten(int timeoutMs = kPatientMs) const;
  // Sends a message on the image stream as the camera's next one (tests of the image
  // path's errors); the stream must be open.
  void SendStream(const QByteArray& message);
  // The line triggers the camera (framesOnTrigger): it sends this frame (width x height)
  // with the time word given (the camera's time since its previous trigger) and its next
  // sequence number. Triggers before triggered acquisition has started are dropped.
  void Trigger(const QByteArray& frame, uint32_t time);
  // Closes the control connection only (the camera stays and keeps announcing).
  void DropClient() { m_dropClient = true; }
  // Resets the image stream's connection (a NAK with first number 0); the stream starts
  // again at sequence number 1.
  void ResetStream() { m_resetStream = true; }
  // Stops (or resumes) every discovery datagram, asked or not.
  void SetSilent(bool silent) { m_silent = silent; }

  // Encoders.
  QByteArray Datagram(uint32_t type) const;
  static QByteArray Header(uint32_t command, uint32_t first, uint32_t second, uint32_t time = 0, uint32_t seq = 0,
                           int size = 36);
  // The 8-bit binary PGM files (P5) of a folder, in name order, that have the size asked
  // for; others are left out.
  static std::vector<QByteArray> LoadPgmFrames(const QString& folder, int width, int height);
  static bool WritePgm(const QString& path, int width, int height, const QByteArray& pixels);
  // A free port on 127.0.0.1 for both TCP and UDP.
  static uint16_t FreePort();

 private:
  void Run();
  void SendDatagram(uint32_t type);
  void HandleControlBytes();
  void HandleCommand(const SimCommand& c);
  void SendFrame();
  void SendFrame(const QByteArray& frame, uint32_t time);
  void CloseClient();
  // Writes all bytes to the control link; false when the link is gone or Stop was asked
  // for while the program did not take them.
  bool WriteControl(int fd, const QByteArray& bytes);

  SimNetworkCameraConfig m_config;
  std::thread m_thread;
  std::atomic<bool> m_running{false}, m_stop{false}, m_acquiring{false}, m_dropClient{false}, m_silent{false},
      m_resetStream{false};
  int m_discovery = -1, m_listener = -1, m_sender = -1;
  std::atomic<int> m_client{-1};
  QByteArray m_rx;
  mutable std::mutex m_mutex;
  std::vector<SimCommand> m_commands;
  std::vector<QByteArray> m_outgoing;
  std::vector<QByteArray> m_streamOutgoing;
  std::vector<std::pair<QByteArray, uint32_t>> m_triggered;  // frames of triggers, with their time words
  SimStreamSender* m_stream = nullptr;
  int m_interval = 50;
  uint32_t m_seq = 0;
  std::atomic<uint64_t> m_framesSent{0};
  uint64_t m_framesThisRun = 0;
  uint64_t m_controlQueued = 0;                // given to SendControl (under m_mutex)
  std::atomic<uint64_t> m_controlWritten{0};  // of them, written to the link (or dropped)
};

}  // namespace zvtest
