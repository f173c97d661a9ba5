// The main dialog: which tabs may be chosen, the Log tab's flag, the thumbnail strip's
// places and width, a thumbnail click, the strip on the Data tab, the USB camera
// watchdog, and the operator's log in and log out.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <vector>

#include "cameras/CameraKinds.h"
#include "cameras/usb/UsbDeviceLayer.h"
#include "core/AppCore.h"
#include "core/TextUtil.h"
#include "support/TestSupport.h"
#include "ui/controls/LogWnd.h"
#include "ui/main/DecodeResultRouter.h"
#include "ui/main/DlgOperatorLogin.h"
#include "ui/main/KovCameraView.h"
#include "ui/main/MainDlg.h"
#include "ui/framework/OwnerDrawButton.h"

namespace {

class JobHost : public IDecodeResultHost {
 public:
  const std::vector<CCamera*>& JobCameras() override { return cameras; }
  int IndexOfCameraByInstance(int) override { return -1; }
  int GetRunState() override { return 2; }
  CResultOutputs* GetResultOutputs() override { return nullptr; }
  void QueueImageSave(CCameraImage*, const CCamera&, const QString&) override {}
  bool HasPendingDecodeFiles() override { return false; }
  void DecodeNextImageFile(CCamera*) override {}
  void UpdateRunState() override {}
  CCamera* FindGigEAreaCameraBySerial(int) override { return nullptr; }
  std::vector<CCamera*> cameras;
};

class DialogHost : public IMainDialogHost {
 public:
  bool IsLocalRecordSource() const override { return local; }
  bool PassOperatorToEngine(const QString& name) override {
    engineNames << name;
    return true;
  }
  void ShowDataFileDialogs(bool shown) override { dataDialogsShown << shown; }
  void SetJobModified() override { ++modified; }
  void UpdateRunState() override { ++runStateUpdates; }
  bool local = true;
  QStringList engineNames;
  QList<bool> dataDialogsShown;
  int modified = 0;
  int runStateUpdates = 0;
};

// The application core, a router over the fixture's cameras and a view with its main
// dialog. With an operator stored and LastOperatorLogin on no login dialog opens by itself.
class MainDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    app.GetSettings().System.LastOperatorLogin = autoLogin;
    if (autoLogin) app.GetSystemConfig().Operators = {"Ann"};
    CDecodeResultRouter::SetCurrent(&router);
  }
  void TearDown() override {
    view.reset();
    CDecodeResultRouter::SetCurrent(nullptr);
    for (CCamera* c : jobHost.cameras) delete c;
  }
  CMainDlg& Dialog() {
    if (!view) {
      view = std::make_unique<KovCameraView>();
      view->GetMainDlg()->SetHost(&dialogHost);
    }
    return *view->GetMainDlg();
  }
  CCamera* AddCamera(int number, int orientation = 0) {
    auto* camera = new CUsbCamera(app.GetSettings());
    camera->number = number;
    camera->orientation = orientation;
    jobHost.cameras.push_back(camera);
    return camera;
  }
  QStringList LogLines() {
    QStringList out;
    CLogWnd* log = Dialog().GetLogWnd();
    for (int i = 0; i < log->GetStoredLines(); ++i) out << log->GetLineText(i);
    return out;
  }

  bool autoLogin = true;
  KovAppCore app;
  JobHost jobHost;
  CDecodeResultRouter router{jobHost};
  DialogHost dialogHost;
  zvtest::ScriptedMessageBox boxes;
  std::unique_ptr<KovCameraView> view;
};

TEST_F(MainDialog, RunAndDataTabsFollowTheResultOutputsAndTheRecordSource) {
  struct Case {
    bool serial, serialDisables, tcp, tcpDisables, local;
    bool run, data;
  };
  const Case cases[] = {
      {false, true, false, true, true, true, true},    // no result output: Run allowed
      {true, true, false, false, true, false, true},   // serial results disable it
      {true, false, true, true, true, true, true},     // serial first: TCP's switch does not count
      {false, true, true, true, true, false, true},    // TCP results disable it
      {false, true, true, false, false, true, false},  // records from elsewhere: no Data tab
  };
  CMainDlg& dialog = Dialog();
  for (const Case& c : cases) {
    CSettings& s = app.GetSettings();
    s.SerialResults.Enable = c.serial;
    s.SerialResults.DisableRunTab = c.serialDisables;
    s.TcpResults.Enable = c.tcp;
    s.TcpResults.DisableRunTab = c.tcpDisables;
    dialogHost.local = c.local;
    EXPECT_TRUE(dialog.CanSelectTab(CMainDlg::TAB_CAMERA));
    EXPECT_TRUE(dialog.CanSelectTab(CMainDlg::TAB_LOG));
    EXPECT_EQ(dialog.CanSelectTab(CMainDlg::TAB_RUN), c.run);
    EXPECT_EQ(dialog.CanSelectTab(CMainDlg::TAB_DATA), c.data);
    EXPECT_EQ(dialog.GetTabBar()->IsTabAllowed(CMainDlg::TAB_RUN), c.run);
  }
  // A click on the refused Run tab leaves the Camera page up; Log switches.
  app.GetSettings().SerialResults.Enable = true;
  app.GetSettings().SerialResults.DisableRunTab = true;
  CTabBar* bar = dialog.GetTabBar();
  EXPECT_EQ(bar->ClickAt(bar->TabLeft(CMainDlg::TAB_RUN) + 9), -1);
  EXPECT_EQ(dialog.GetCurrentTab(), CMainDlg::TAB_CAMERA);
  EXPECT_EQ(dialog.GetCurrentPage(), dialog.GetCameraPage());
  bar->ClickAt(bar->TabLeft(CMainDlg::TAB_LOG) + 9);
  EXPECT_EQ(dialog.GetCurrentTab(), CMainDlg::TAB_LOG);
  EXPECT_TRUE(dialog.GetLogWnd()->isVisibleTo(&dialog));
}

TEST_F(MainDialog, LogTabFlagIsRaisedOnlyByHigherTypesAndNeverWhileTheLogShows) {
  CMainDlg& dialog = Dialog();
  CTabBar* bar = dialog.GetTabBar();
  struct Step {
    int type;
    bool flagged;
    int level;
  };
  // On the Camera tab: a notice flags it, a warning replaces the flag, a plain line and
  // another notice do not.
  const Step steps[] = {{1, true, 1}, {2, true, 2}, {0, true, 2}, {1, true, 2}, {3, true, 3}};
  for (const Step& s : steps) {
    dialog.FlagLogTab(s.type);
    EXPECT_EQ(!bar->IsTabAcknowledged(CMainDlg::TAB_LOG), s.flagged) << s.type;
    EXPECT_EQ(dialog.GetLogTabFlagLevel(), s.level) << s.type;
  }
  // Showing the Log tab takes the flag down; error lines do not flag it while it shows.
  dialog.ShowTab(CMainDlg::TAB_LOG);
  EXPECT_TRUE(bar->IsTabAcknowledged(CMainDlg::TAB_LOG));
  EXPECT_EQ(dialog.GetLogTabFlagLevel(), 4);
  dialog.FlagLogTab(3);
  EXPECT_TRUE(bar->IsTabAcknowledged(CMainDlg::TAB_LOG));
  // Clear Log's reset.
  dialog.ShowTab(CMainDlg::TAB_CAMERA);
  dialog.FlagLogTab(2);
  EXPECT_FALSE(bar->IsTabAcknowledged(CMainDlg::TAB_LOG));
  dialog.ResetLogTabFlag();
  EXPECT_TRUE(bar->IsTabAcknowledged(CMainDlg::TAB_LOG));
  EXPECT_EQ(dialog.GetLogTabFlagLevel(), 4);
  EXPECT_FALSE(bar->IsFlashTimerRunning());
}

TEST_F(MainDialog, ThumbnailsStackWithTurnedCamerasIndentedAndTheColumnWidened) {
  CMainDlg& dialog = Dialog();
  dialog.resize(1000, 1400);
  dialog.show();
  // No camera: an empty strip.
  view->OnInitialUpdate();
  EXPECT_EQ(dialog.GetThumbnailCount(), 0);
  EXPECT_EQ(dialog.GetStripTotalHeight(), 0);
  EXPECT_EQ(dialog.GetScrollBar()->maximum(), 0);
  EXPECT_EQ(view->GetSelectedCameraIndex(), -1);
  const int narrow = dialog.GetColumn()->width();

  AddCamera(1);
  CCamera* second = AddCamera(2, 1);
  AddCamera(3);
  view->OnInitialUpdate();
  QApplication::processEvents();
  const int landscape = CCameraThumbWnd::GetLandscapeSize().height();
  const int portrait = CCameraThumbWnd::GetPortraitSize().height();
  ASSERT_EQ(dialog.GetThumbnailCount(), 3);
  EXPECT_EQ(view->GetSelectedCameraIndex(), 0);
  EXPECT_EQ(dialog.ThumbnailPosition(0), QPoint(0, 0));
  EXPECT_EQ(dialog.ThumbnailPosition(1), QPoint(40, landscape + 2));
  EXPECT_EQ(dialog.ThumbnailPosition(2), QPoint(0, landscape + 2 + portrait + 2));
  EXPECT_EQ(dialog.GetStripTotalHeight(), 2 * landscape + portrait + 4);
  EXPECT_EQ(dialog.GetThumbnail(1)->size(), CCameraThumbWnd::GetPortraitSize());
  EXPECT_EQ(dialog.GetThumbnail(1)->pos(), QPoint(40, landscape + 2));
  EXPECT_TRUE(dialog.IsWideStrip());
  EXPECT_EQ(dialog.GetColumn()->width(), narrow + 80);

  // A second turned camera changes nothing further; turning both back narrows it again.
  jobHost.cameras[2]->orientation = 3;
  dialog.LayoutThumbnails(false);
  EXPECT_EQ(dialog.GetColumn()->width(), narrow + 80);
  jobHost.cameras[2]->orientation = 0;
  second->orientation = 2;
  dialog.LayoutThumbnails(false);
  EXPECT_FALSE(dialog.IsWideStrip());
  EXPECT_EQ(dialog.GetColumn()->width(), narrow);
  EXPECT_EQ(dialog.GetThumbnail(1)->size(), CCameraThumbWnd::GetLandscapeSize());

  // Scrolled, every thumbnail moves up by the position.
  dialog.resize(1000, 500);
  QApplication::processEvents();
  ASSERT_GT(dialog.GetScrollBar()->maximum(), 0);
  dialog.GetScrollBar()->setValue(30);
  EXPECT_EQ(dialog.GetThumbnail(2)->pos(), dialog.ThumbnailPosition(2) - QPoint(0, 30));

  // A click on a thumbnail selects its camera.
  QTest::mouseClick(dialog.GetThumbnail(2), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  EXPECT_EQ(view->GetSelectedCameraIndex(), 2);
  EXPECT_EQ(view->GetSelectedCamera(), jobHost.cameras[2]);
  EXPECT_TRUE(dialog.GetThumbnail(2)->IsSelected());
  EXPECT_FALSE(dialog.GetThumbnail(0)->IsSelected());
}

TEST_F(MainDialog, ThumbnailsFollowCamerasAddedAndRemoved) {
  CMainDlg& dialog = Dialog();
  dialog.resize(1000, 500);
  dialog.show();
  AddCamera(1);
  AddCamera(3);
  view->OnInitialUpdate();
  ASSERT_EQ(dialog.GetThumbnailCount(), 2);
  // Camera 2 goes between them and is selected: the thumbnails follow the list's places.
  CCamera* two = new CUsbCamera(app.GetSettings());
  two->number = 2;
  two->orientation = 1;
  jobHost.cameras.insert(jobHost.cameras.begin() + 1, two);
  view->SetSelectedCameraIndex(1);
  dialog.AddThumbnail();
  ASSERT_EQ(dialog.GetThumbnailCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dialog.GetThumbnail(i)->GetCameraIndex(), i);
    EXPECT_EQ(dialog.GetThumbnail(i)->CameraTitle(), QStringLiteral("Camera %1").arg(i + 1));
  }
  EXPECT_TRUE(dialog.IsWideStrip());
  EXPECT_EQ(dialog.GetThumbnail(1)->size(), CCameraThumbWnd::GetPortraitSize());
  // The new thumbnail is scrolled into view, its bottom at the strip's bottom.
  const QWidget* strip = dialog.GetThumbnail(1)->parentWidget();
  EXPECT_EQ(dialog.GetThumbnail(1)->geometry().bottom() + 1, strip->height());
  // Camera 2 removed again: the last thumbnail goes, the others show cameras 1 and 3.
  delete jobHost.cameras[1];
  jobHost.cameras.erase(jobHost.cameras.begin() + 1);
  dialog.RemoveLastThumbnail();
  ASSERT_EQ(dialog.GetThumbnailCount(), 2);
  EXPECT_EQ(dialog.GetThumbnail(1)->CameraTitle(), "Camera 3") << "thumbnails are bound to places, not cameras";
  EXPECT_FALSE(dialog.IsWideStrip());
  EXPECT_EQ(dialog.GetScrollBar()->value(), 0);
}

// A strip too short for its thumbnails, after a third camera was added (and scrolled into
// view, the first one above the strip): the wheel over a thumbnail brings the first one
// back whole, the arrows the last one, in a few steps; turning a camera changes the range
// with the thumbnails' heights, and a range that shrinks takes the position with it.
TEST_F(MainDialog, TheStripScrollsOverEveryThumbnailAfterACameraIsAdded) {
  CMainDlg& dialog = Dialog();
  // Shown with the view, so that the strip has the height its layout gives it.
  view->resize(1000, 700);
  view->show();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return dialog.isVisible() && dialog.height() > 600; }));
  AddCamera(1);
  AddCamera(2);
  view->OnInitialUpdate();
  AddCamera(3);
  view->SetSelectedCameraIndex(2);
  dialog.AddThumbnail();
  QApplication::processEvents();
  ASSERT_EQ(dialog.GetThumbnailCount(), 3);
  QScrollBar& bar = *dialog.GetScrollBar();
  const QWidget& strip = *dialog.GetThumbnail(0)->parentWidget();
  ASSERT_GT(dialog.GetStripTotalHeight(), strip.height()) << "the strip must be too short for the test";
  const auto whole = [&](int i) { return strip.rect().contains(dialog.GetThumbnail(i)->geometry()); };
  const auto rangeFollows = [&] { return bar.maximum() == dialog.GetStripTotalHeight() - strip.height(); };
  EXPECT_TRUE(rangeFollows());
  EXPECT_TRUE(whole(2)) << "the camera added is in view";
  EXPECT_FALSE(whole(0));

  // The wheel over the middle thumbnail, one notch up at a time.
  int notches = 0;
  while (!whole(0) && notches < 10) {
    const int before = bar.value();
    const QPointF at(50, 50);
    QWheelEvent wheel(at, dialog.GetThumbnail(1)->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(dialog.GetThumbnail(1), &wheel);
    ASSERT_LT(bar.value(), before) << "a notch of the wheel scrolls the strip";
    ++notches;
  }
  EXPECT_TRUE(whole(0));
  EXPECT_EQ(dialog.GetThumbnail(0)->pos(), QPoint(0, 0));
  EXPECT_LE(notches, 4);

  // The arrow down, one step at a time.
  int steps = 0;
  while (!whole(2) && steps < 50) {
    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ++steps;
  }
  EXPECT_TRUE(whole(2));
  EXPECT_LE(steps, 12);

  // Camera 2 turned: its thumbnail is taller and the range with it; turned back, the range
  // shrinks and the last thumbnail ends at the strip's bottom again.
  jobHost.cameras[1]->orientation = 1;
  dialog.LayoutThumbnails(false);
  EXPECT_TRUE(rangeFollows());
  bar.setValue(bar.maximum());
  jobHost.cameras[1]->orientation = 0;
  dialog.LayoutThumbnails(false);
  EXPECT_TRUE(rangeFollows());
  EXPECT_EQ(bar.value(), bar.maximum());
  EXPECT_EQ(dialog.GetThumbnail(2)->geometry().bottom() + 1, strip.height());
}

TEST_F(MainDialog, CameraPanelShowsTheSelectedCameraAndEachNewImage) {
  AddCamera(1);
  CCamera* second = AddCamera(2);
  CMainDlg& dialog = Dialog();
  CCameraPanelDlg* panel = dialog.GetCameraPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(dialog.GetCameraPage()->isAncestorOf(panel));
  EXPECT_EQ(panel->GetCameraNumberLabel()->text(), "");
  view->OnInitialUpdate();
  EXPECT_EQ(panel->GetCameraNumberLabel()->text(), "1");
  dialog.OnThumbnailClicked(1);
  EXPECT_EQ(panel->GetCameraNumberLabel()->text(), "2");
  EXPECT_EQ(panel->GetSelectedCamera(), second);
  // A new image of the selected camera shows its number (modulo 10000, grouped); one of
  // another camera does not.
  QString grouped;
  FormatInt(grouped, 2345, true);
  second->imageNumber = 12345;
  view->ShowCamera(1);
  EXPECT_EQ(panel->GetImageNumberLabel()->text(), grouped);
  jobHost.cameras[0]->imageNumber = 77;
  view->ShowCamera(0);
  EXPECT_EQ(panel->GetImageNumberLabel()->text(), grouped);
  // Changes the panel makes reach the job.
  panel->GetExposureEdit()->setText("300");
  panel->OnExposureEntered();
  EXPECT_EQ(second->exposure, 300);
  EXPECT_EQ(dialogHost.modified, 1);
}

TEST_F(MainDialog, DataTabFollowsTheDataPanesThumbnailChoice) {
  CMainDlg& dialog = Dialog();
  dialog.show();
  EXPECT_TRUE(dialog.IsCameraStripShown());
  dialog.SetDataPaneShowsThumbnails(false);
  EXPECT_TRUE(dialog.IsCameraStripShown()) << "only the Data tab follows the pane";
  dialog.ShowTab(CMainDlg::TAB_DATA);
  EXPECT_EQ(dialog.GetCurrentPage(), dialog.GetDataPage());
  EXPECT_FALSE(dialog.IsCameraStripShown());
  dialog.SetDataPaneShowsThumbnails(true);
  EXPECT_TRUE(dialog.IsCameraStripShown());
  dialog.SetDataPaneShowsThumbnails(false);
  dialog.ShowTab(CMainDlg::TAB_RUN);
  EXPECT_TRUE(dialog.IsCameraStripShown());
  EXPECT_EQ(dialog.GetCameraCountLabel()->text(), "0 cameras available");
  // The data-file dialogs are shown with the Data tab and hidden with the others.
  EXPECT_EQ(dialogHost.dataDialogsShown, (QList<bool>{true, false}));
}

class PathsLayer : public CUsbDeviceLayer {
 public:
  QString Name() const override { return QStringLiteral("paths"); }
  bool Enumerate(QStringList& out, int maxCount) override {
    ++enumerations;
    out += paths.mid(0, maxCount);
    return true;
  }
  std::unique_ptr<IUsbControl> OpenControl(const QString&, int& error) override {
    error = 1;
    return nullptr;
  }
  std::unique_ptr<IUsbPipe> OpenPipe(const QString&, int, int& error) override {
    error = 1;
    return nullptr;
  }
  void StartWatching(PathCallback, PathCallback) override {}
  void StopWatching() override {}
  QStringList paths;
  int enumerations = 0;
};

TEST_F(MainDialog, WatchdogNamesSilentCamerasStillPresentOnce) {
  CMainDlg& dialog = Dialog();
  auto layer = std::make_unique<PathsLayer>();
  PathsLayer* paths = layer.get();
  paths->paths = {"/dev/cam/A", "/dev/cam/C"};
  SetUsbDeviceLayer(std::move(layer));
  auto report = [this](int serial, const char* path, double age) {
    router.OnPingTime(serial, QString::fromLatin1(path), CPerfTime());
    CPingListEntry& e = router.GetPingListForUpdate().back();
    e.time.SetValue(e.time.GetValue() - std::int64_t(age * 1e9));
  };
  report(101, "/DEV/CAM/A", 4.0);  // old, present (path compared without case)
  report(102, "/dev/cam/B", 4.0);  // old, gone: dropped without a word
  report(103, "/dev/cam/C", 5.5);  // old, present
  report(104, "/dev/cam/C2", 1.0);  // recent: waits
  dialog.CheckCameraWatchdog();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().front(),
            "It appears that cameras are not responding.\nSerial numbers: 101, 103\n\nPlease disconnect and reconnect all "
            "cameras.");
  EXPECT_EQ(paths->enumerations, 1);
  ASSERT_EQ(router.GetPingList().size(), 1u);
  EXPECT_EQ(router.GetPingList().front().serialNumber, 104);
  // Reported once: the next tick finds nothing old.
  dialog.CheckCameraWatchdog();
  EXPECT_EQ(boxes.Count(), 1);
  EXPECT_EQ(paths->enumerations, 1) << "nothing old: the devices are not even enumerated";
  SetUsbDeviceLayer(nullptr);
}

class LoginDialog : public MainDialog {
 protected:
  LoginDialog() { autoLogin = false; }
  RheDlgOperatorLogin* WaitForLogin() {
    CMainDlg& dialog = Dialog();
    zvtest::WaitUntil([&] { return dialog.GetLoginDialog() && dialog.GetLoginDialog()->isVisible(); }, 10000);
    return dialog.GetLoginDialog();
  }
};

TEST_F(LoginDialog, OpensByItselfRefusesABlankNameAndKeepsTheTenMostRecent) {
  app.GetSystemConfig().Operators = {"o1", "o2", "o3", "o4", "o5", "o6", "o7", "o8", "o9", "o10"};
  app.GetSettings().System.LastOperatorLogin = false;
  CMainDlg& dialog = Dialog();
  view->show();
  RheDlgOperatorLogin* login = WaitForLogin();
  ASSERT_NE(login, nullptr) << "the login opens shortly after the window";
  ASSERT_EQ(login->GetCombo()->count(), 10);
  EXPECT_EQ(login->GetCombo()->currentText(), "o1");
  // Escape and the close box do nothing.
  QTest::keyClick(login, Qt::Key_Escape);
  EXPECT_TRUE(login->isVisible());
  // A blank name (blanks only) is refused with its message; the dialog stays.
  login->GetCombo()->setEditText("   ");
  login->accept();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().front(), "Invalid operator.\n\nOperator cannot be blank.\nYou must enter an operator.");
  EXPECT_TRUE(login->isVisible());
  // A new name goes to the top and pushes the oldest out.
  login->GetCombo()->setEditText("Zoe");
  login->accept();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return dialog.GetLoginDialog() == nullptr; }));
  EXPECT_EQ(app.GetSystemConfig().Operators,
            (QStringList{"Zoe", "o1", "o2", "o3", "o4", "o5", "o6", "o7", "o8", "o9"}));
  EXPECT_EQ(dialog.GetOperatorNameText(), "Zoe");
  EXPECT_EQ(app.GetOperator(), "Zoe");
  EXPECT_TRUE(app.IsOperatorLoggedIn());
  EXPECT_TRUE(app.IsOperatorPassedToEngine());
  EXPECT_EQ(dialogHost.engineNames, QStringList{"Zoe"});
  app.SetLogWindow(view.get());
  app.FlushPendingLog();
  EXPECT_TRUE(LogLines().contains("Operator \"Zoe\" logged in.")) << LogLines().join('\n').toStdString();
}

// One Enter in the name logs the offered operator in (the name is offered selected whole,
// which the editable list took as a completion to accept, keeping the first Enter).
TEST_F(LoginDialog, OneEnterInTheNameLogsIn) {
  for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier),
                                                Qt::KeyboardModifiers(Qt::KeypadModifier)}) {
    SCOPED_TRACE(modifiers == Qt::NoModifier ? "Return" : "keypad Enter");
    app.GetSystemConfig().Operators = {"Ann", "Bob"};
    CMainDlg& dialog = Dialog();
    view->show();
    dialog.LogIn();
    RheDlgOperatorLogin* login = WaitForLogin();
    ASSERT_NE(login, nullptr);
    QWidget* name = login->GetCombo()->lineEdit();
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(zvtest::WaitUntil([&] { return name->hasFocus(); }));
    QTest::keyClick(name, modifiers == Qt::NoModifier ? Qt::Key_Return : Qt::Key_Enter, modifiers);
    ASSERT_TRUE(zvtest::WaitUntil([&] { return dialog.GetLoginDialog() == nullptr; }));
    EXPECT_EQ(app.GetOperator(), "Ann");
    EXPECT_EQ(dialog.GetOperatorNameText(), "Ann");
  }
}

// A box that is up when the login is due (start-up's note on the line files it created)
// is answered first: the login opens after it, not over it.
TEST_F(LoginDialog, OpensOnlyOnceABoxThatIsUpIsAnswered) {
  app.GetSystemConfig().Operators = {"Ann"};
  CMainDlg& dialog = Dialog();
  view->show();
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Zentrova"), QStringLiteral("Default Settings.ini created"));
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return QApplication::activeModalWidget() == &box; }));
  dialog.LogIn();
  EXPECT_EQ(dialog.GetLoginDialog(), nullptr);
  box.done(QMessageBox::Ok);
  RheDlgOperatorLogin* login = WaitForLogin();
  ASSERT_NE(login, nullptr) << "the login opens once the box is answered";
}

// On a busy machine start-up shows its box (the note on the line files it created) only
// after the login's delay has run out: the login waits for start-up to end, so that it
// opens after the box, never under or over it.
TEST_F(LoginDialog, WaitsForTheEndOfStartUpWhenItsBoxComesLate) {
  app.GetSystemConfig().Operators = {"Ann"};
  app.SetStage(20);  // start-up builds the main window, then goes on
  CMainDlg& dialog = Dialog();
  view->show();
  dialog.LogIn();  // the login's delay is over, start-up is not
  EXPECT_EQ(dialog.GetLoginDialog(), nullptr) << "no login while start-up may still show a box";
  app.SetStage(30);
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Zentrova"), QStringLiteral("Default Settings.ini created"));
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return QApplication::activeModalWidget() == &box; }));
  box.done(QMessageBox::Ok);
  dialog.LogIn();
  EXPECT_EQ(dialog.GetLoginDialog(), nullptr) << "start-up has not ended: another box may come";
  app.SetStage(40);
  RheDlgOperatorLogin* login = WaitForLogin();
  ASSERT_NE(login, nullptr) << "the login opens once start-up is over";
}

// After a login the keys rest on the tab strip, where typing changes nothing: not in the
// selected camera's Exposure box (the first control of the window that takes keys), nor
// on the logout button that asked for the login.
TEST_F(LoginDialog, TheKeysRestOnTheTabStripAfterALogin) {
  app.GetSystemConfig().Operators = {"Ann"};
  CCamera* camera = AddCamera(1);
  camera->exposure = 500;
  CMainDlg& dialog = Dialog();
  view->OnInitialUpdate();
  view->show();
  view->activateWindow();
  QLineEdit* exposure = dialog.GetCameraPanel()->GetExposureEdit();
  ASSERT_EQ(exposure->text(), "500");
  ASSERT_TRUE(exposure->isEnabled());
  for (const bool afterLogout : {false, true}) {
    SCOPED_TRACE(afterLogout ? "the login after a logout" : "the login at start");
    if (afterLogout) {
      dialog.GetOperatorButton()->setFocus();
      boxes.Answer(ZV_IDYES);
      dialog.OnOperatorButton();
    }
    RheDlgOperatorLogin* login = WaitForLogin();
    ASSERT_NE(login, nullptr);
    login->accept();
    ASSERT_TRUE(zvtest::WaitUntil([&] { return dialog.GetLoginDialog() == nullptr; }));
    // The window system gives the window back its activation.
    view->activateWindow();
    ASSERT_TRUE(zvtest::WaitUntil([&] { return view->isActiveWindow() && QApplication::focusWidget(); }));
    EXPECT_EQ(QApplication::focusWidget(), dialog.GetTabBar());
    QTest::keyClicks(QApplication::focusWidget(), "77");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(exposure->text(), "500");
    EXPECT_EQ(camera->exposure, 500);
    EXPECT_EQ(dialogHost.modified, 0);
  }
}

TEST_F(LoginDialog, LogoutAsksFirstThenLogsOutAndAsksForTheNextOperator) {
  app.GetSystemConfig().Operators = {"Ann", "Bob"};
  CMainDlg& dialog = Dialog();
  view->show();
  RheDlgOperatorLogin* login = WaitForLogin();
  ASSERT_NE(login, nullptr);
  // Choosing a name already listed moves it to the top without a second entry.
  login->GetCombo()->setCurrentIndex(1);
  login->accept();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return dialog.GetLoginDialog() == nullptr; }));
  EXPECT_EQ(app.GetSystemConfig().Operators, (QStringList{"Bob", "Ann"}));
  // No: nothing changes.
  boxes.Answer(ZV_IDNO);
  dialog.OnOperatorButton();
  EXPECT_EQ(boxes.Texts().back(), "Are you sure you want to log out?");
  EXPECT_EQ(dialog.GetOperatorNameText(), "Bob");
  EXPECT_EQ(dialog.GetLoginDialog(), nullptr);
  // Yes: the engine's operator is emptied, the name shows None, the log says who left,
  // and the login opens again.
  boxes.Answer(ZV_IDYES);
  QTest::mouseClick(dialog.GetOperatorButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.GetOperatorNameText(), "None");
  EXPECT_EQ(dialogHost.engineNames, (QStringList{"Bob", ""}));
  EXPECT_EQ(app.GetOperator(), "");
  ASSERT_NE(dialog.GetLoginDialog(), nullptr);
  app.SetLogWindow(view.get());
  app.FlushPendingLog();
  EXPECT_TRUE(LogLines().contains("Operator \"Bob\" logged out.")) << LogLines().join('\n').toStdString();
  // The program closing the dialog (shutting down) ends it without a name.
  dialog.GetLoginDialog()->close();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return dialog.GetLoginDialog() == nullptr; }));
  EXPECT_EQ(dialog.GetOperatorNameText(), "None");
}

}  // namespace

namespace {

// A window that has closed asks nobody: a login shown then would keep the program from
// ending (its event loop waits for the last window).
TEST_F(LoginDialog, NoLoginOnceTheWindowHasClosed) {
  CMainDlg& dialog = Dialog();
  view->show();
  view->close();
  dialog.LogIn();
  EXPECT_EQ(dialog.GetLoginDialog(), nullptr);
  EXPECT_FALSE(dialog.IsLoginPending());
}

}  // namespace
