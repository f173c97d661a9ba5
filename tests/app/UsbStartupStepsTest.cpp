// The start-up and shut-down steps of the USB cameras: the camera defaults reach the
// device layer's tuning, and on a machine without a camera the probe, the notifications
// and the enumeration run, report the missing camera once and stop again.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/AppSubsystems.h"
#include "cameras/CameraEvents.h"
#include "cameras/usb/UsbDeviceLayer.h"
#include "cameras/usb/UsbCameraDevice.h"
#include "cameras/usb/WynMessageWnd.h"
#include "core/AppCore.h"
#include "support/TestSupport.h"

namespace {

class LogLines : public IAppLogWindow {
 public:
  void AddLine(const QString& text, ZvRgb, ZvRgb) override { lines << text; }
  void FlagLogTab(int) override {}
  QStringList lines;
};

TEST(UsbStartupSteps, CameraDefaultsReachTheDeviceTuning) {
  KovAppCore app;
  app.GetSettings().CameraDefaults.FineExposureCutoff = 40;
  app.GetSettings().CameraDefaults.InternalImageSleep = 120;
  CAppSubsystems subsystems;
  subsystems.ApplyFineExposureCutoff();
  EXPECT_EQ(CUsbCameraDevice::GetFineExposureCutoff(), 40);
  EXPECT_EQ(CUsbCameraDevice::GetFreeRunPauseMs(), 120);
  EXPECT_EQ(CUsbCameraDevice::ExposureRegisterValue(20), 3);  // (60 * 2) / 57 + 1; 2 with the cut-off 29
  CUsbCameraDevice::SetFineExposureCutoff(29);
  CUsbCameraDevice::SetFreeRunPauseMs(50);
}

TEST(UsbStartupSteps, WithoutACameraTheStepsRunReportOnceAndStop) {
  QTemporaryDir cameras;
  struct Case {
    bool simulated;
    const char* line;
  };
  // An empty folder of simulated cameras, and this machine's USB bus, which has no camera.
  const Case cases[] = {{true, "No USB camera found (simulated)."}, {false, "No USB camera found (libusb)."}};
  for (const Case& c : cases) {
    if (c.simulated)
      qputenv("ZV_USB_SIM", cameras.path().toLocal8Bit());
    else
      qunsetenv("ZV_USB_SIM");
    SetUsbDeviceLayer(nullptr);
    KovAppCore app;
    LogLines log;
    app.SetLogWindow(&log);
    {
      CAppSubsystems subsystems;
      subsystems.RegisterCameraCallbacks();
      EXPECT_EQ(CameraEvents::GetHost(), &subsystems);
      subsystems.StartUsbProbe();
      subsystems.CreateDeviceNotificationWindow();
      EXPECT_NE(GetDeviceNotifyWindow(), nullptr);
      subsystems.QueueUsbProbes();
      EXPECT_EQ(log.lines.filter(QString::fromLatin1(c.line)).size(), 1) << log.lines.join('\n').toStdString();
      subsystems.DestroyDeviceNotificationWindow();
      EXPECT_EQ(GetDeviceNotifyWindow(), nullptr);
      subsystems.StopUsbProbe();
      EXPECT_TRUE(subsystems.GetUsbProbe().HasEnded());
      EXPECT_TRUE(subsystems.GetAvailableCameras().empty());
    }
    EXPECT_EQ(CameraEvents::GetHost(), nullptr);
    app.SetLogWindow(nullptr);
  }
  qunsetenv("ZV_USB_SIM");
  SetUsbDeviceLayer(nullptr);
}

}  // namespace
