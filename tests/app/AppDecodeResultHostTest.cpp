// The application's side of the decode-result router: a network camera's communication
// error stops the device of the camera with that serial number, and a camera read keeps
// its camera, numbers and tool reads on its way to the engine's form.
#include <gtest/gtest.h>

#include "JobTestSupport.h"
#include "app/AppDecodeResultHost.h"
#include "cameras/CameraKinds.h"
#include "inspection/ToolMatchSettings.h"
#include "tracking/Piece.h"
#include "ui/main/DecodeResultRouter.h"

namespace {

class StopCountingDevice : public CCameraDevice {
 public:
  explicit StopCountingDevice(int serial) : CCameraDevice(2), m_serial(serial) {}
  int GetSerialNumber() const override { return m_serial; }
  void Stop() override { ++stops; }
  int stops = 0;

 private:
  int m_serial;
};

TEST(AppDecodeResultHost, CommunicationErrorStopsTheNetworkCameraWithThatSerialNumber) {
  jobtest::JobRig rig;
  auto* other = new StopCountingDevice(5);
  auto* named = new StopCountingDevice(6);
  auto* first = new CGigEAreaCamera(rig.app.GetSettings(), other);
  auto* second = new CGigEAreaCamera(rig.app.GetSettings(), named);
  rig.subsystems.AddAvailableCamera(first);
  rig.subsystems.AddAvailableCamera(second);
  const int before = named->stops;
  rig.subsystems.GetDecodeResultRouter().OnGigECommError(6, "link lost");
  EXPECT_EQ(named->stops, before + 1);
  EXPECT_EQ(other->stops, 0);
  EXPECT_TRUE(rig.log.Contains("GigE communication error occurred.  Serial Number: 6"));
  rig.subsystems.GetDecodeResultRouter().OnGigECommError(99, "nobody");
  EXPECT_EQ(named->stops, before + 1);
  // The network camera family leaves its devices to their manager: the test deletes them.
  first->DetachDevice();
  second->DetachDevice();
  delete other;
  delete named;
}

TEST(AppDecodeResultHost, EngineFormOfACameraRead) {
  CToolMatchSettings a, b;
  CEngineCameraRead read;
  read.cameraIndex = 2;
  read.cameraNumber = 3;
  read.external = true;
  read.sequenceNumber = 17;
  read.timeStamp = 4000;
  read.toolReads = {{"KEY1", &a, false}, {"", &b, false}};
  CCameraRead out;
  MakeEngineCameraRead(read, out);
  EXPECT_EQ(out.m_cameraIndex, 2);
  EXPECT_TRUE(out.m_external);
  EXPECT_EQ(out.m_sequenceNumber, 17);
  EXPECT_EQ(out.m_timeValue, 4000);
  ASSERT_EQ(out.m_toolReads.size(), 2);
  EXPECT_EQ(out.m_toolReads[0].m_rawText, "KEY1");
  EXPECT_EQ(out.m_toolReads[0].m_settings, &a);
  EXPECT_EQ(out.m_toolReads[1].m_rawText, "");
  EXPECT_EQ(out.m_toolReads[1].m_settings, &b);
}

}  // namespace
