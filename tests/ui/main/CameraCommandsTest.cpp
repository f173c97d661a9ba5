// The view's camera commands: where an added camera goes in the job, the selection after a
// removal, Run's readiness checks in their order, each naming the camera it concerns, the
// reset of the pass and fail counts and the refusals of Decode Image.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <memory>

#include "cameras/Camera.h"
#include "cameras/CameraDevice.h"
#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "core/IniFile.h"
#include "core/MessageBoxService.h"
#include "core/Settings.h"
#include "inspection/ToolKinds.h"
#include "support/TestSupport.h"
#include "ui/camera/AddCameraDlg.h"
#include "ui/camera/CameraCommandHost.h"
#include "ui/camera/CameraPanelDlg.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/SftTreeModel.h"
#include "ui/main/DecodeResultRouter.h"
#include "ui/main/MainDlg.h"
#include "ui/main/KovCameraView.h"
#include "app/DecodeResultTestSupport.h"

namespace {

class PlainDevice : public CCameraDevice {
 public:
  PlainDevice() : CCameraDevice(0) {}
};

class Host : public ICameraCommandHost {
 public:
  explicit Host(const CSettings& s) : settings(&s) {}
  std::vector<CCamera*>& JobCameras() override { return job; }
  std::vector<CCamera*>& AvailableCameras() override { return available; }
  int AddCameraListener(std::function<void(CCamera*)>) override { return 1; }
  void RemoveCameraListener(int) override {}
  void SetPreviewInstance(int) override {}
  int GetMaxCameras() override { return 6; }
  int GetSlotCount() override { return 4; }
  int GetCameraSlot(int) override { return -1; }
  bool AddChosenCamera(RheDlgAddCamera&) override { return false; }
  void SetJobModified() override { ++modified; }
  void UpdateRunState() override {}
  bool IsReadyToRun() override { return ready; }
  bool IsSequentialRecordMode() override { return sequential; }
  const CSettings& Settings() override { return *settings; }
  QString MakeUniqueToolName(const QString& base) override { return base + QString::number(++toolNames); }
  void RemoveJobCamera(CCamera*) override {}
  void BindResultRoutes(CCamera&) override {}
  RouteProblem GetResultRouteProblem(const CCamera& camera) override {
    return camera.number == problemCamera ? problem : ROUTE_READY;
  }
  const CSettings* settings;
  std::vector<CCamera*> job, available;
  bool ready = false, sequential = false;
  int modified = 0;
  int toolNames = 0;
  int problemCamera = 0;
  RouteProblem problem = ROUTE_READY;
};

TEST(CameraCommands, AddedCameraGoesBeforeTheFirstHigherNumber) {
  struct Case {
    std::vector<int> job;
    int number;
    int position;
  };
  const Case cases[] = {
      {{}, 1, 0}, {{1, 3}, 2, 1}, {{1, 3}, 4, 2}, {{2, 3}, 1, 0}, {{1, 2, 2}, 2, 3}, {{5}, 5, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(KovCameraView::InsertPosition(c.job, c.number), c.position) << c.number;
}

TEST(CameraCommands, SelectionAfterRemove) {
  EXPECT_EQ(KovCameraView::SelectionAfterRemove(0), -1);
  EXPECT_EQ(KovCameraView::SelectionAfterRemove(1), 0);
  EXPECT_EQ(KovCameraView::SelectionAfterRemove(3), 0);
}

class RunChecks : public ::testing::Test {
 public:
  // A camera: with a device or not, with a tool of the kind (or none).
  CUsbCamera* Camera(int number, bool device, int toolKind, int trigger = 1) {
    auto* camera = device ? new CUsbCamera(app.GetSettings(), new PlainDevice) : new CUsbCamera(app.GetSettings());
    camera->number = number;
    camera->triggerMode = trigger;
    if (toolKind == 3) {
      // An address tool with every key at its default.
      CIniFile ini(QString{});
      camera->tools.push_back(std::make_unique<COcrAddressTool>(ini, QStringLiteral("Tool.0"), number, app.GetSettings()));
    }
    else if (toolKind >= 0)
      camera->tools.push_back(std::make_unique<CExternalTool>(number, "EXT1", app.GetSettings()));
    owned.emplace_back(camera);
    host.job.push_back(camera);
    return camera;
  }
  KovAppCore app;
  zvtest::ScriptedMessageBox boxes;
  Host host{app.GetSettings()};
  std::vector<std::unique_ptr<CCamera>> owned;
};

TEST_F(RunChecks, ReadyChangesNothing) {
  CUsbCamera* camera = Camera(1, true, 0, 0);
  host.ready = true;
  const CRunCheck check = KovCameraView::CheckRun(host, false);
  EXPECT_EQ(check.message, "All cameras are ready for running.");
  EXPECT_EQ(check.flags, unsigned(ZV_MB_OK));
  EXPECT_EQ(check.cameraIndex, -1);
  EXPECT_EQ(camera->triggerMode, 0);
}

TEST_F(RunChecks, FirstProblemInOrderNamesItsCamera) {
  struct Case {
    const char* what;
    std::function<void(RunChecks&)> build;
    QString message;
    int cameraIndex;
  };
  const QString noDevice = "Unable to start running.\n\nA camera isn't connected.";
  const QString noTool = "Unable to start running.\n\nA camera doesn't have a tool.";
  const Case cases[] = {
      {"no cameras", [](RunChecks&) {}, "Unable to start running.\n\nAt least one camera must be selected.", -1},
      {"first lacks a device, second a tool",
       [](RunChecks& t) { t.Camera(1, false, 0); t.Camera(2, true, -1); }, noDevice, 0},
      {"second lacks a tool", [](RunChecks& t) { t.Camera(1, true, 0); t.Camera(2, true, -1); }, noTool, 1},
      {"serial route", [](RunChecks& t) { t.Camera(1, true, 0); t.host.problemCamera = 1;
         t.host.problem = ICameraCommandHost::ROUTE_SERIAL; }, "Unable to start running.\n\nCamera serial port error.", 0},
      {"tcp port", [](RunChecks& t) { t.Camera(1, true, 0); t.host.problemCamera = 1;
         t.host.problem = ICameraCommandHost::ROUTE_TCP_PORT; }, "TCP server port error. Unable to start server.", 0},
      {"tcp client", [](RunChecks& t) { t.Camera(1, true, 0); t.host.problemCamera = 1;
         t.host.problem = ICameraCommandHost::ROUTE_TCP_CLIENT; }, "No TCP client connected.", 0},
      {"address tool outside sequential mode", [](RunChecks& t) { t.Camera(1, true, 3); },
       "OCR Address tool can only be used in sequential mode.", 0},
      {"sequential with two cameras", [](RunChecks& t) { t.host.sequential = true; t.Camera(1, true, 3);
         t.Camera(2, true, 3); }, "Only a single camera is allowed in Sequential Record Mode.", -1},
      {"sequential without an address tool", [](RunChecks& t) { t.host.sequential = true; t.Camera(1, true, 0); },
       "Sequential Record Mode can only be used\nwith an OCR Address tool.", -1},
  };
  for (const Case& c : cases) {
    owned.clear();
    host = Host(app.GetSettings());
    c.build(*this);
    const CRunCheck check = KovCameraView::CheckRun(host, false);
    EXPECT_EQ(check.message, c.message) << c.what;
    EXPECT_EQ(check.cameraIndex, c.cameraIndex) << c.what;
    EXPECT_EQ(check.flags, unsigned(ZV_MB_OK | ZV_MB_ICONWARNING)) << c.what;
  }
}

TEST_F(RunChecks, GeometryLoadComesBeforeTheCameras) {
  Camera(1, false, 0);
  EXPECT_EQ(KovCameraView::CheckRun(host, true).message, "Loading geometry calibration, please wait");
}

TEST_F(RunChecks, CamerasBeforeTheFailingOneAreSwitchedToTriggerMode) {
  CUsbCamera* first = Camera(1, true, 0, 0);
  CUsbCamera* second = Camera(2, true, -1, 0);
  const CRunCheck check = KovCameraView::CheckRun(host, false);
  EXPECT_EQ(check.cameraIndex, 1);
  EXPECT_EQ(first->triggerMode, 1);
  EXPECT_TRUE(first->decode);
  // The failing camera's tool check comes after its trigger switch.
  EXPECT_EQ(second->triggerMode, 1);
}

}  // namespace

namespace {

// The router's host of the router tests, with a job that is not ready to run.
struct RouterHost : routertest::FakeHost {
  RouterHost() { runState = 2; }
};

// The commands' host over the router's job list; Assign goes to the view.
class ViewHost : public Host {
 public:
  ViewHost(const CSettings& s, std::vector<CCamera*>& cameras) : Host(s), jobList(cameras) {}
  std::vector<CCamera*>& JobCameras() override { return jobList; }
  bool AddChosenCamera(RheDlgAddCamera& dialog) override { return view && view->AddChosenCamera(dialog); }
  void RemoveJobCamera(CCamera* camera) override {
    removed.push_back(camera->number);
    delete camera;
  }
  std::vector<CCamera*>& jobList;
  KovCameraView* view = nullptr;
  std::vector<int> removed;
};

class ViewCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    app.GetSettings().System.LastOperatorLogin = true;
    app.GetSystemConfig().Operators = {"Ann"};
    CDecodeResultRouter::SetCurrent(&router);
    for (int number : {1, 3}) {
      auto* camera = new CUsbCamera(app.GetSettings());
      camera->number = number;
      camera->triggerMode = 1;
      routerHost.cameras.push_back(camera);
    }
    view = std::make_unique<KovCameraView>();
    view->SetCommandHost(&host);
    host.view = view.get();
    view->OnInitialUpdate();
  }
  void TearDown() override {
    view.reset();
    CDecodeResultRouter::SetCurrent(nullptr);
    for (CCamera* c : routerHost.cameras) delete c;
  }
  std::vector<int> Numbers() const {
    std::vector<int> numbers;
    for (const CCamera* c : routerHost.cameras) numbers.push_back(c->number);
    return numbers;
  }
  KovAppCore app;
  zvtest::ScriptedMessageBox boxes;
  RouterHost routerHost;
  CDecodeResultRouter router{routerHost};
  ViewHost host{app.GetSettings(), routerHost.cameras};
  std::unique_ptr<KovCameraView> view;
};

TEST_F(ViewCommands, AddingCameraTwoBetweenOneAndThreeSelectsIt) {
  {
    RheDlgAddCamera dialog(host, view.get());
    dialog.show();
    ASSERT_EQ(dialog.GetFreeNumbers(), std::vector<int>({2, 4, 5, 6}));
    dialog.OnAssign();  // "Emulator" with number 2
    EXPECT_EQ(dialog.GetFreeNumbers(), std::vector<int>({4, 5, 6})) << "the lists are filled again";
  }
  EXPECT_EQ(Numbers(), std::vector<int>({1, 2, 3}));
  EXPECT_EQ(view->GetSelectedCameraIndex(), 1);
  EXPECT_EQ(view->GetSelectedCamera()->number, 2);
  EXPECT_TRUE(view->GetSelectedCamera()->IsEmulator());
  EXPECT_EQ(view->GetMainDlg()->GetThumbnailCount(), 3);
  EXPECT_EQ(host.modified, 1);
}

TEST_F(ViewCommands, ShiftAssignWithoutACameraMakesAnExternalReader) {
  RheDlgAddCamera dialog(host, view.get());
  dialog.show();
  QPushButton* assign = nullptr;
  for (QPushButton* b : dialog.findChildren<QPushButton*>())
    if (b->text() == ">> Assign >>") assign = b;
  ASSERT_NE(assign, nullptr);
  QTest::mouseClick(assign, Qt::LeftButton, Qt::ShiftModifier);
  ASSERT_EQ(Numbers(), std::vector<int>({1, 2, 3}));
  CCamera* external = routerHost.cameras[1];
  EXPECT_EQ(external->GetKind(), CCamera::KIND_EXTERNAL);
  ASSERT_EQ(external->tools.size(), 1u);
  EXPECT_EQ(external->tools[0]->GetName(), "EXT1");
  // A plain click makes a camera without a device again.
  QTest::mouseClick(assign, Qt::LeftButton);
  EXPECT_EQ(Numbers(), std::vector<int>({1, 2, 3, 4}));
  EXPECT_EQ(routerHost.cameras[3]->GetKind(), CCamera::KIND_USB);
}

TEST_F(ViewCommands, RemovingAsksAndTheLastLeavesNoSelection) {
  view->GetMainDlg()->SelectCamera(1);
  boxes.Answer(ZV_IDNO);
  view->OnRemoveCamera();
  EXPECT_EQ(boxes.Texts(), QStringList({"Are you sure you want to remove camera 3?"}));
  EXPECT_EQ(Numbers(), std::vector<int>({1, 3})) << "No keeps the camera";
  EXPECT_EQ(host.modified, 0);

  boxes.Answer(ZV_IDYES);
  view->OnRemoveCamera();
  EXPECT_EQ(Numbers(), std::vector<int>({1}));
  EXPECT_EQ(view->GetSelectedCameraIndex(), 0);
  EXPECT_EQ(view->GetMainDlg()->GetThumbnailCount(), 1);
  boxes.Answer(ZV_IDYES);
  view->OnRemoveCamera();
  EXPECT_TRUE(Numbers().empty());
  EXPECT_EQ(view->GetSelectedCameraIndex(), -1);
  EXPECT_EQ(view->GetSelectedCamera(), nullptr);
  EXPECT_EQ(host.removed, std::vector<int>({3, 1}));
  EXPECT_EQ(host.modified, 2);
  // Nothing selected: the command does nothing.
  view->OnRemoveCamera();
  EXPECT_EQ(boxes.Count(), 3);
}

// The tools grid's status column of the selected camera, as the operator reads it.
QStringList GridCounts(KovCameraView& view) {
  CSftTreeModel* model = view.GetMainDlg()->GetCameraPanel()->GetToolsGrid()->GetModel();
  QStringList cells;
  for (int row = 0; row < model->rowCount(); ++row) cells << model->index(row, 2).data().toString();
  return cells;
}

TEST_F(ViewCommands, ResetCountsZeroesTheSelectedCamerasToolsAndShowsThem) {
  CCamera& first = *routerHost.cameras[0];
  CCamera& third = *routerHost.cameras[1];
  for (const char* name : {"A", "B"}) first.tools.push_back(std::make_unique<CExternalTool>(1, name, app.GetSettings()));
  third.tools.push_back(std::make_unique<CExternalTool>(3, "C", app.GetSettings()));
  first.tools[0]->passCount = 12;
  first.tools[0]->failCount = 3;
  first.tools[1]->failCount = 7;
  third.tools[0]->passCount = 5;
  view->GetMainDlg()->ShowTab(CMainDlg::TAB_CAMERA);
  view->GetMainDlg()->SelectCamera(0);
  ASSERT_EQ(GridCounts(*view), (QStringList{"---- (12/3)", "---- (0/7)"}));

  // Offered on the Camera tab only, for a selected camera that has tools.
  EXPECT_TRUE(view->CanResetCounts());
  view->GetMainDlg()->ShowTab(CMainDlg::TAB_LOG);
  EXPECT_FALSE(view->CanResetCounts());
  view->GetMainDlg()->ShowTab(CMainDlg::TAB_CAMERA);

  view->OnResetCounts();
  for (const auto& tool : first.tools) EXPECT_EQ(std::pair(tool->passCount, tool->failCount), std::pair(0, 0));
  EXPECT_EQ(third.tools[0]->passCount, 5) << "another camera keeps its counts";
  EXPECT_EQ(GridCounts(*view), (QStringList{"---- (0/0)", "---- (0/0)"}));

  third.tools.clear();
  view->GetMainDlg()->SelectCamera(1);
  EXPECT_FALSE(view->CanResetCounts()) << "a camera without tools";
  view->GetMainDlg()->SelectCamera(-1);
  EXPECT_FALSE(view->CanResetCounts()) << "no camera selected";
}

TEST_F(ViewCommands, DecodeImageRefusesInOrderThenTakesTheCurrentImage) {
  CCamera& first = *routerHost.cameras[0];
  // Offered on the Camera and Log tabs.
  for (int tab : {CMainDlg::TAB_CAMERA, CMainDlg::TAB_LOG, CMainDlg::TAB_RUN, CMainDlg::TAB_DATA}) {
    view->GetMainDlg()->ShowTab(tab);
    EXPECT_EQ(view->CanDecodeImage(), tab == CMainDlg::TAB_CAMERA || tab == CMainDlg::TAB_LOG) << tab;
  }
  const struct {
    const char* what;
    std::function<void()> build;
    QString refusal;
  } cases[] = {
      {"no camera selected", [&] { view->GetMainDlg()->SelectCamera(-1); }, "A camera must be selected."},
      {"no tools", [&] { view->GetMainDlg()->SelectCamera(0); }, "A tool must be defined."},
      {"no image", [&] { first.tools.push_back(std::make_unique<CExternalTool>(1, "A", app.GetSettings())); },
       "No image available."},
      {"an image without pixels", [&] { first.SetCurrentImage((new CCameraImage())->AddRef()); }, "No image available."},
  };
  for (const auto& c : cases) {
    c.build();
    const int before = boxes.Count();
    view->OnDecodeImage();
    ASSERT_EQ(boxes.Count(), before + 1) << c.what;
    EXPECT_EQ(boxes.Texts().last(), c.refusal) << c.what;
    EXPECT_EQ(boxes.Shown_().back().flags, unsigned(ZV_MB_OK | ZV_MB_ICONWARNING)) << c.what;
  }
  // With an image there is nothing to refuse.
  auto* image = new CCameraImage();
  const std::vector<std::uint8_t> pixels(16 * 8, 100);
  ASSERT_TRUE(image->SetPixels(16, 8, 8, 16, pixels.data(), std::uint32_t(pixels.size()), 1));
  first.SetCurrentImage(image->AddRef());
  const int before = boxes.Count();
  view->OnDecodeImage();
  EXPECT_EQ(boxes.Count(), before);
}

TEST_F(ViewCommands, RunShowsTheFirstProblemAndSelectsItsCamera) {
  routerHost.cameras[1]->tools.push_back(std::make_unique<CExternalTool>(3, "EXT1", app.GetSettings()));
  view->GetMainDlg()->SelectCamera(1);
  view->OnRun();
  EXPECT_EQ(boxes.Texts(), QStringList({"Unable to start running.\n\nA camera isn't connected."}));
  EXPECT_EQ(view->GetSelectedCameraIndex(), 0);
  // Ready: only the message, the selection stays.
  host.ready = true;
  view->GetMainDlg()->SelectCamera(1);
  view->OnRun();
  EXPECT_EQ(boxes.Texts().last(), "All cameras are ready for running.");
  EXPECT_EQ(view->GetSelectedCameraIndex(), 1);
}

}  // namespace
