#pragma once
// A simulated USB camera reached through a Unix-domain socket "<name>.usbcam" in a folder
// (the program finds it there when ZV_USB_SIM names the folder). It speaks the camera's
// protocol over the socket channels of the device layer: it checks every control request
// and pipe transfer byte for byte, answers with a status and the requested values, sends
// a picture for each free-run request and a trigger report and picture for each trigger
// fired while armed, ends a trigger wait with the end report on a stop-trigger-wait
// request, and can vanish, also in the middle of a picture.
//
// Pictures come from the image files of the folder (binary PGM "P5" 640 x 480 8-bit, or
// raw files of 307,200 bytes, in name order) or from SetFrames; without either, a
// gradient is sent.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/Patience.h"

namespace zvtest {

class SimUsbCamera {
 public:
  static constexpr int kFrameBytes = 640 * 480;

  // Creates the socket "<folder>/<name>.usbcam" and starts serving.
  SimUsbCamera(const QString& folder, const QString& name, int serialNumber = 1234);
  ~SimUsbCamera();
  SimUsbCamera(const SimUsbCamera&) = delete;
  SimUsbCamera& operator=(const SimUsbCamera&) = delete;

  QString Path() const { return m_path; }
  bool IsListening() const { return m_listenFd >= 0; }

  // --- What the camera answers ----------------------------------------------------------
  void SetFirmware(int major, int minor, int build);
  void SetIdentifier(const std::array<std::uint8_t, 16>& id);
  void SetDriverVersion(const QString& text);
  // Status byte answered to a request code (default 0).
  void SetStatus(std::uint8_t request, std::uint8_t status);
  // Closes the control channel instead of answering the request code (a failed transfer).
  void SetDropRequest(std::uint8_t request, bool drop);
  // While off, transfers on PIPE00 are read but not accepted.
  void SetAcceptCommands(bool accept);
  // While off, requests are accepted but no picture follows.
  void SetSendPictures(bool send);
  // Pictures to send, in turn.
  void SetFrames(std::vector<QByteArray> frames);
  // Loads the folder's image files; the number of pictures loaded.
  int LoadImageFiles(const QString& folder);
  // A picture sent once, before the next of the others.
  void QueueFrame(QByteArray frame);
  // Widens the window in which the camera's channel threads lag behind the program, as
  // they do on a loaded machine: while on, a data pipe the program opens is taken into use
  // only once something is waiting to be sent on that pipe, and a data pipe the program
  // has closed stays listed until the camera finds it closed or a newer pipe replaces it.
  void SetLateDataChannels(bool late);

  // --- Driving it --------------------------------------------------------------------------
  // Fires a trigger: when armed, sends the report (sequence, big-endian stamp) and then a
  // picture. False when the camera is not armed within timeoutMs.
  bool FireTrigger(std::uint8_t sequence, std::uint32_t stamp, int timeoutMs = kPatientMs);
  bool IsArmed() const;
  // Goes away: the socket file is removed and every channel closed.
  void Vanish();
  // Goes away after sending half of the next picture.
  void VanishInNextPicture();

  // --- What it saw --------------------------------------------------------------------------
  // Every control request (64 bytes each; 'V' requests are not listed) in order.
  std::vector<QByteArray> Requests() const;
  // Requests whose first byte is the code.
  std::vector<QByteArray> RequestsOf(std::uint8_t code) const;
  void ClearRequests();
  // Every transfer received on PIPE00 in order.
  std::vector<QByteArray> CommandTransfers() const;
  // Protocol faults found in what the program sent (empty when all was as it must be).
  QStringList Faults() const;
  int PicturesSent() const { return m_picturesSent.load(); }
  // Version requests answered.
  int VersionRequestCount() const { return m_versionRequests.load(); }
  int OpenChannelCount() const;

 private:
  void AcceptLoop();
  void Serve(int fd);
  // Joins the threads of channels that have closed (accept thread, under the mutex).
  void ReapChannels();
  void ServeControl(int fd);
  void ServeCommands(int fd);
  void ServeData(int fd, int pipe);
  // Sends the next picture on PIPE02; requester is the command channel that asked for it
  // (-1: a trigger). False when it could not be sent.
  bool SendPicture(int requester);
  // Sends on the data pipe the program has open, waiting for one when waitForPipe is set.
  // Nothing is sent, and the result is false, once the requester's channel is closed.
  bool SendOnPipe(int pipe, const std::uint8_t* data, int length, int requester, bool waitForPipe);
  void Fault(const QString& text);
  void CloseAll();
  QByteArray NextFrame();
  void Answer(std::uint8_t request[64]);

  QString m_path;
  int m_serial;
  int m_listenFd = -1;
  std::thread m_acceptThread;

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  struct Channel {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Channel> m_threads;
  std::vector<int> m_fds;
  int m_pipeFd[3] = {-1, -1, -1};
  int m_pipeWanted[3] = {0, 0, 0};  // transfers waiting for each data pipe
  bool m_lateChannels = false;
  std::mutex m_sendMutex[3];
  bool m_armed = false;
  bool m_acceptCommands = true;
  bool m_sendPictures = true;
  bool m_vanished = false;
  bool m_vanishInPicture = false;
  std::map<std::uint8_t, std::uint8_t> m_status;
  std::map<std::uint8_t, bool> m_drop;
  int m_firmware[3] = {4, 0, 1};
  std::array<std::uint8_t, 16> m_identifier{};
  QString m_driverVersion = QStringLiteral("4.0.0.0");
  std::vector<QByteArray> m_frames;
  size_t m_nextFrame = 0;
  std::deque<QByteArray> m_queuedFrames;
  std::vector<QByteArray> m_requests;
  std::vector<QByteArray> m_commands;
  QStringList m_faults;
  std::atomic<int> m_picturesSent{0};
  std::atomic<int> m_versionRequests{0};
};

// Writes a 640 x 480 picture as a binary PGM file.
bool WritePgm(const QString& path, const QByteArray& pixels);

}  // namespace zvtest
