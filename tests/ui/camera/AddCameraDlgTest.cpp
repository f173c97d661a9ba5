// The Add Camera dialog: the free camera numbers, the combo's entries (available cameras
// enabled, "Emulator", the job's cameras disabled), the preview's description without a
// camera, free-running job cameras paused while it is open and started after, a camera
// unplugged while previewed, and Assign handing the chosen number and slot to the owner.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "cameras/Camera.h"
#include "cameras/CameraDevice.h"
#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "core/Settings.h"
#include "support/TestSupport.h"
#include "ui/camera/AddCameraDlg.h"
#include "ui/framework/DisabledItemComboBox.h"
#include "vision/CameraImage.h"

namespace {

// Counts its starts and stops.
class CountingDevice : public CCameraDevice {
 public:
  explicit CountingDevice(int instance) : CCameraDevice(0), id(instance) {}
  void Start() override { ++starts; running = true; }
  void Stop() override { ++stops; running = false; }
  void SetTriggerMode(int mode) override { trigger = mode; }
  int GetSerialNumber() const override { return id; }
  int id;
  int starts = 0, stops = 0, trigger = -1;
  bool running = false;
};

class Host : public IAddCameraHost {
 public:
  std::vector<CCamera*>& JobCameras() override { return job; }
  std::vector<CCamera*>& AvailableCameras() override { return available; }
  int AddCameraListener(std::function<void(CCamera*)> l) override {
    listener = std::move(l);
    return 7;
  }
  void RemoveCameraListener(int id) override {
    if (id == 7) listener = nullptr;
  }
  void SetPreviewInstance(int instance) override { preview = instance; }
  int GetMaxCameras() override { return maxCameras; }
  int GetSlotCount() override { return 8; }
  int GetCameraSlot(int index) override { return index == 2 ? 4 : -1; }
  bool AddChosenCamera(RheDlgAddCamera& dialog) override {
    chosen = dialog.GetChosenNumber();
    slot = dialog.GetSlotNumber();
    taken = dialog.GetPreviewedCamera();
    ++adds;
    return false;
  }
  std::vector<CCamera*> job, available;
  std::function<void(CCamera*)> listener;
  int preview = -1, maxCameras = 6, chosen = 0, slot = 0, adds = 0;
  CCamera* taken = nullptr;
};

TEST(AddCameraNumbers, FreeNumbersTable) {
  struct Case {
    std::vector<int> job;
    int max;
    std::vector<int> free;
  };
  const Case cases[] = {
      {{}, 6, {1, 2, 3, 4, 5, 6}},
      {{1, 2, 4}, 6, {3, 5, 6}},
      {{1, 2, 3, 4, 5, 6}, 6, {7}},
      {{2, 5}, 4, {1, 3, 4}},
      {{1, 3, 8}, 6, {2, 4, 5, 6, 7}},
      {{}, 0, {1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RheDlgAddCamera::FreeCameraNumbers(c.job, c.max), c.free) << "max " << c.max;
}

class AddCameraDialog : public ::testing::Test {
 protected:
  CUsbCamera* JobCamera(int number, int trigger, CountingDevice* device) {
    auto* camera = device ? new CUsbCamera(app.GetSettings(), device) : new CUsbCamera(app.GetSettings());
    camera->number = number;
    camera->triggerMode = trigger;
    camera->ConfigureDevice();  // a job camera's device runs
    owned.emplace_back(camera);
    host.job.push_back(camera);
    return camera;
  }
  CUsbCamera* Available(CountingDevice* device) {
    auto* camera = new CUsbCamera(app.GetSettings(), device);
    owned.emplace_back(camera);
    host.available.push_back(camera);
    return camera;
  }
  void Open() {
    dialog = std::make_unique<RheDlgAddCamera>(host);
    dialog->show();
  }
  QStringList ComboTexts() const {
    QStringList texts;
    for (int i = 0; i < dialog->GetCameraCombo()->count(); ++i)
      texts << dialog->GetCameraCombo()->itemText(i) + (dialog->GetCameraCombo()->IsItemEnabled(i) ? "" : " (off)");
    return texts;
  }
  QStringList NumberTexts() const {
    QStringList texts;
    for (int i = 0; i < dialog->GetNumberList()->count(); ++i) texts << dialog->GetNumberList()->item(i)->text();
    return texts;
  }
  void TearDown() override { dialog.reset(); }

  KovAppCore app;
  zvtest::ScriptedMessageBox boxes;
  Host host;
  std::vector<std::unique_ptr<CCamera>> owned;
  std::unique_ptr<RheDlgAddCamera> dialog;
};

TEST_F(AddCameraDialog, WithoutAvailableCamerasOffersOnlyEmulator) {
  JobCamera(1, 1, nullptr)->serialNumber = 3101;
  JobCamera(2, 1, nullptr);  // never had a device: an emulator
  JobCamera(4, 1, nullptr)->serialNumber = 1234567;
  Open();
  EXPECT_EQ(ComboTexts(), QStringList({"Emulator", "3,101 (off)", "Emulator (off)", "1,234,567 (off)"}));
  EXPECT_EQ(NumberTexts(), QStringList({"3", "5", "6"}));
  EXPECT_EQ(dialog->GetPreview()->toolTip(), "No cameras available.\n\nSerial number: Emulator");
  EXPECT_EQ(dialog->GetPreviewedCamera(), nullptr);
  EXPECT_EQ(host.preview, -1);
}

TEST_F(AddCameraDialog, PreviewsTheFirstAvailableCameraAndFollowsTheCombo) {
  auto* first = new CountingDevice(11);
  auto* second = new CountingDevice(12);
  CUsbCamera* a = Available(first);
  CUsbCamera* b = Available(second);
  Open();
  EXPECT_EQ(ComboTexts(), QStringList({"11", "12", "Emulator"}));
  EXPECT_EQ(dialog->GetPreviewedCamera(), a);
  EXPECT_EQ(host.preview, first->GetInstance());
  EXPECT_EQ(first->trigger, 0);
  EXPECT_TRUE(first->running);
  // No image yet: the preview says so.
  dialog->onTimer(RheDlgAddCamera::kPreviewTimer);
  EXPECT_TRUE(dialog->GetPreview()->accessibleDescription().endsWith("Image unavailable"));

  dialog->GetCameraCombo()->setCurrentIndex(1);
  EXPECT_EQ(dialog->GetPreviewedCamera(), b);
  EXPECT_FALSE(first->running);
  EXPECT_TRUE(second->running);
  EXPECT_EQ(host.preview, second->GetInstance());

  dialog->GetCameraCombo()->setCurrentIndex(2);  // "Emulator"
  EXPECT_EQ(dialog->GetPreviewedCamera(), nullptr);
  EXPECT_FALSE(second->running);
  EXPECT_EQ(dialog->GetPreview()->toolTip(), "Cameras available: 2\n\nSerial number: Emulator");
  dialog.reset();
  EXPECT_EQ(host.listener, nullptr);
}

TEST_F(AddCameraDialog, UnpluggingThePreviewedCameraMovesToTheNext) {
  auto* first = new CountingDevice(21);
  CUsbCamera* a = Available(first);
  CUsbCamera* b = Available(new CountingDevice(22));
  Open();
  ASSERT_EQ(dialog->GetPreviewedCamera(), a);
  host.available.erase(host.available.begin());
  ASSERT_TRUE(host.listener);
  host.listener(a);
  EXPECT_EQ(dialog->GetPreviewedCamera(), b);
  EXPECT_EQ(ComboTexts(), QStringList({"22", "Emulator"}));
  // A camera plugged in is listed and the preview starts over at the first.
  host.available.insert(host.available.begin(), a);
  host.listener(a);
  EXPECT_EQ(ComboTexts(), QStringList({"21", "22", "Emulator"}));
  EXPECT_EQ(dialog->GetPreviewedCamera(), a);
}

TEST_F(AddCameraDialog, FreeRunningJobCamerasPauseWhileOpen) {
  auto* freeRunning = new CountingDevice(31);
  auto* triggered = new CountingDevice(32);
  JobCamera(1, 0, freeRunning);
  JobCamera(2, 1, triggered);
  ASSERT_TRUE(freeRunning->running);
  const int triggeredStops = triggered->stops;
  Open();
  EXPECT_FALSE(freeRunning->running);
  EXPECT_EQ(triggered->stops, triggeredStops);
  EXPECT_EQ(dialog->GetPausedCameras().size(), 1u);
  dialog.reset();
  EXPECT_TRUE(freeRunning->running);
}

TEST_F(AddCameraDialog, AssignHandsNumberAndSlotToTheOwner) {
  JobCamera(1, 1, nullptr);
  JobCamera(2, 1, nullptr);
  CUsbCamera* a = Available(new CountingDevice(41));
  Open();
  // Camera 3 (index 2) sits in slot index 4 of the engine: the edit shows 5.
  EXPECT_EQ(dialog->GetSlotEdit()->value(), 5);
  dialog->GetNumberList()->setCurrentRow(1);  // camera 4: no slot, 1
  EXPECT_EQ(dialog->GetSlotEdit()->value(), 1);
  dialog->GetSlotEdit()->setValue(3);
  dialog->OnAssign();
  EXPECT_EQ(host.adds, 1);
  EXPECT_EQ(host.chosen, 4);
  EXPECT_EQ(host.slot, 3);
  EXPECT_EQ(host.taken, a);
}

TEST_F(AddCameraDialog, PreviewDrawsTheImageScaledIntoTheBox) {
  Available(new CountingDevice(51));
  Open();
  auto* image = new CCameraImage;
  std::vector<uint8_t> pixels(640 * 480, 200);
  ASSERT_TRUE(image->SetPixels(640, 480, 8, 640, pixels.data(), uint32_t(pixels.size()), 1));
  dialog->SetPreviewImage(image->AddRef());
  const QImage drawn = dialog->RenderPreview();
  EXPECT_EQ(drawn.size(), QSize(320, 240));
  EXPECT_EQ(qGray(drawn.pixel(160, 120)), 200);
  EXPECT_EQ(qGray(drawn.pixel(2, 2)), 200);
}

}  // namespace
