#pragma once
// Cameras reached through Unix-domain stream sockets in one folder: each socket named
// "*.usbcam" is one camera and its path is the camera's device path. Every channel is a
// connection of its own that starts with one byte naming it: 'C' the control channel,
// '0', '1', '2' the pipes PIPE00, PIPE01, PIPE02. On the control channel each request is
// one byte ('R' a control request, 'V' the version request) and 64 bytes, answered with
// 64 bytes. A pipe carries the transfers' bytes as they are; the camera accepts each
// transfer to it (PIPE00) with one byte, as a device acknowledges a bulk transfer.
#include "PeriodicWatcher.h"
#include "UsbDeviceLayer.h"

class CSocketUsbLayer : public CUsbDeviceLayer {
 public:
  static constexpr const char* kSuffix = ".usbcam";
  explicit CSocketUsbLayer(const QString& folder);
  ~CSocketUsbLayer() override;

  QString Name() const override { return QStringLiteral("simulated"); }
  bool Enumerate(QStringList& paths, int maxCount) override;
  std::unique_ptr<IUsbControl> OpenControl(const QString& path, int& lastError) override;
  std::unique_ptr<IUsbPipe> OpenPipe(const QString& path, int pipe, int& lastError) override;
  void StartWatching(PathCallback arrival, PathCallback removal) override;
  void StopWatching() override;

  QString Folder() const { return m_folder; }
  // Connects to the camera socket and names the channel; -1 with lastError set on failure.
  static int Connect(const QString& path, char channel, int& lastError);

 private:
  QString m_folder;
  CPeriodicWatcher m_watcher;
};
