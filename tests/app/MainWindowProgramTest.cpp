// The main window of the running program, with its real subsystems, a job of three USB
// cameras (two simulated cameras sending pictures of mail pieces, one not connected) and
// the line's files: the main dialog's tabs and thumbnails, the initial tab, a refused Run
// tab, Ctrl+O, the operator login with its recent list across a restart, the image folder
// used by the next snapshot, the options kept across a restart, About and Clear Log, and a
// camera unplugged and plugged in again. Screenshots of the main window on each tab and of
// each dialog go to build/screenshots/.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <opencv2/imgproc.hpp>

#include "app/KovCameraApp.h"
#include "cameras/Camera.h"
#include "cameras/usb/UsbDeviceLayer.h"
#include "core/MessageBoxService.h"
#include "core/SerialPort.h"
#include "tracking/Zentrova.h"
#include "peers/SimUsbCamera.h"
#include "support/TestSupport.h"
#include "ui/controls/LogWnd.h"
#include "ui/main/AboutDialog.h"
#include "ui/main/DlgImageFolder.h"
#include "ui/main/DlgOperatorLogin.h"
#include "ui/main/DlgOptions.h"
#include "ui/main/KovCameraView.h"
#include "ui/main/KovMainFrame.h"
#include "ui/main/MainDlg.h"
#include "ui/framework/OwnerDrawButton.h"
#include "vision/CameraImage.h"
#include "vision/SymbolRenderer.h"

namespace {

QString ScreenshotPath(const QString& name) {
  const QString dir = QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  return QDir(dir).filePath(name);
}

// A picture of a mail piece: an address block, a franking box and, when code is given, a
// Data Matrix symbol of it at the symbol's place (returned in searchRect). The picture is
// sent upside down, as the USB cameras deliver theirs: the program turns it upright.
QByteArray MailPiece(const std::string& code, const QString& name, cv::Rect* searchRect) {
  cv::Mat frame;
  if (!code.empty()) {
    zvtest::SymbolRenderOptions o;
    o.text = code;
    o.moduleSize = 5;
    o.centre = cv::Point2f(470, 330);
    o.paper = 205;
    o.ink = 35;
    zvtest::RenderedSymbol symbol;
    if (!zvtest::RenderSymbol(o, symbol)) return {};
    frame = symbol.frame;
    if (searchRect) *searchRect = symbol.searchRect;
  } else {
    frame = cv::Mat(480, 640, CV_8UC1, cv::Scalar(205));
  }
  cv::rectangle(frame, cv::Rect(500, 30, 110, 80), cv::Scalar(60), 3);
  cv::putText(frame, "POSTAGE PAID", cv::Point(510, 75), cv::FONT_HERSHEY_SIMPLEX, 0.45, cv::Scalar(60), 1);
  const std::string lines[] = {name.toStdString(), "12 Harbour Street", "4711 Lakeside"};
  for (int i = 0; i < 3; ++i)
    cv::putText(frame, lines[i], cv::Point(60, 190 + 40 * i), cv::FONT_HERSHEY_SIMPLEX, 0.9, cv::Scalar(40), 2);
  cv::rotate(frame, frame, cv::ROTATE_180);
  return QByteArray(reinterpret_cast<const char*>(frame.data), int(frame.total()));
}

// Calls fn with the next modal dialog of the class once it shows (from the event loop).
template <class T>
void WhenModal(QObject* owner, std::function<void(T*)> fn) {
  auto* timer = new QTimer(owner);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, fn] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    fn(dialog);
  });
  timer->start();
}

class MainWindowProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_profile.path());
    m_key = "zvtest-" + QUuid::createUuid().toString(QUuid::Id128);
    for (int com = 1; com <= 8; ++com) CSerialPort::SetComPortDevice(com, QStringLiteral("/nonexistent/zvtest-com"));
    ASSERT_TRUE(folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.93\r\n"));
    ASSERT_TRUE(folder.Write("IoSetup.ini", "[Version]\r\n"));
    qputenv("ZV_USB_SIM", m_usb.path().toLocal8Bit());
    SetUsbDeviceLayer(nullptr);
    cv::Rect rect;
    m_piece1 = MailPiece("ZV-004711", "Ann Miller", &rect);
    m_piece2 = MailPiece("", "Bob Turner", nullptr);
    ASSERT_FALSE(m_piece1.isEmpty());
    m_rect = rect;
    m_cam1 = std::make_unique<zvtest::SimUsbCamera>(m_usb.path(), "cam1", 3101);
    m_cam2 = std::make_unique<zvtest::SimUsbCamera>(m_usb.path(), "cam2", 3102);
    m_cam1->SetFrames({m_piece1});
    m_cam2->SetFrames({m_piece2});
    const QByteArray r = QByteArray::number(rect.x) + "," + QByteArray::number(rect.y) + "," +
                         QByteArray::number(rect.width) + "," + QByteArray::number(rect.height);
    // Camera 1 reads the piece's code; camera 2, turned by a quarter, finds none; camera 3
    // is not connected.
    const QByteArray job =
        "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=3\r\n"
        "[Camera.0]\r\nType=0\r\nNumber=1\r\nTrigger=0\r\nSerial=3101\r\nDecode=1\r\nSearchRectInTools=1\r\nNumTools=1\r\n"
        "[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=Code\r\nTool.DecodeTimeout=300\r\nTool.LogReads=0\r\n"
        "Tool.SearchRectActive=1\r\nTool.SearchRect=" + r + "\r\nDM.AutoLightDark=1\r\n"
        "[Camera.1]\r\nType=0\r\nNumber=2\r\nTrigger=0\r\nSerial=3102\r\nOrientation=1\r\nDecode=1\r\n"
        "SearchRectInTools=1\r\nNumTools=1\r\n"
        "[Camera.1.Tool.0]\r\nTool.Type=0\r\nTool.Name=Address\r\nTool.DecodeTimeout=100\r\nTool.LogReads=0\r\n"
        "Tool.SearchRectActive=0\r\n"
        "[Camera.2]\r\nType=0\r\nNumber=3\r\nTrigger=1\r\nSerial=3103\r\nNumTools=0\r\n"
        "[MasterTool]\r\nMasterToolName=Code\r\nKeyFieldNum=1\r\n";
    ASSERT_TRUE(folder.Write("line.cjb", job));
    ASSERT_TRUE(folder.Write("other.cjb", "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=0\r\n"));
  }
  void TearDown() override {
    if (m_app) m_app->ExitInstance();
    m_app.reset();
    m_cam1.reset();
    m_cam2.reset();
    qunsetenv("ZV_USB_SIM");
    SetUsbDeviceLayer(nullptr);
    for (int com = 1; com <= 8; ++com) CSerialPort::SetComPortDevice(com, QString());
  }

  // Starts the program (on the job when given); the operator Ann Miller is logged in by
  // start-up unless login is asked for.
  bool Start(const QString& job, bool autoLogin = true, const QByteArray& extraSettings = {}) {
    if (!folder.Exists("ZVSystem.cfg")) folder.Write("ZVSystem.cfg", "[System]\r\nOperator0=Ann Miller\r\n");
    folder.Write("ZentrovaSettings.cfg", "[System]\r\nLoadLastJob=0\r\nLastOperatorLogin=" +
                                             QByteArray(autoLogin ? "1" : "0") + "\r\n" + extraSettings);
    m_app = std::make_unique<KovCameraApp>();
    m_app->SetProgramFolder(folder.Path());
    m_app->SetArguments(job.isEmpty() ? QStringList() : QStringList{job});
    m_app->SetInstanceKey(m_key);
    if (!m_app->InitInstance()) return false;
    Frame()->show();
    Frame()->activateWindow();
    return QTest::qWaitForWindowExposed(Frame(), zvtest::kPatientMs) && QTest::qWaitForWindowActive(Frame(), zvtest::kPatientMs);
  }
  void Stop() {
    m_app->ExitInstance();
    m_app.reset();
  }
  KovMainFrame* Frame() const { return qobject_cast<KovMainFrame*>(m_app->GetMainWindow()); }
  CMainDlg* Dialog() const { return Frame()->GetView()->GetMainDlg(); }
  CAppSubsystems& Subsystems() const { return static_cast<CAppSubsystems&>(m_app->Subsystems()); }
  CCamera* Camera(int index) const { return Subsystems().GetJobCameras().at(size_t(index)); }
  QStringList LogLines() const {
    QStringList out;
    CLogWnd* log = Dialog()->GetLogWnd();
    for (int i = 0; i < log->GetStoredLines(); ++i) out << log->GetLineText(i);
    return out;
  }
  bool CamerasShowPictures() {
    return zvtest::WaitUntil(
        [&] {
          return Camera(0)->GetDevice() && Camera(1)->GetDevice() && Camera(0)->GetCurrentImage() &&
                 Camera(1)->GetCurrentImage() && Camera(0)->tools[0]->lastResult.hasResult &&
                 Camera(1)->tools[0]->lastResult.hasResult;
        },
        30000);
  }
  void Answer(int command) { emit Frame()->Command(command); }

  zvtest::TempProgramFolder folder;
  zvtest::ScriptedMessageBox boxes;
  QTemporaryDir m_profile;
  QTemporaryDir m_usb;
  QString m_key;
  QByteArray m_piece1, m_piece2;
  cv::Rect m_rect;
  std::unique_ptr<zvtest::SimUsbCamera> m_cam1, m_cam2;
  std::unique_ptr<KovCameraApp> m_app;
};

TEST_F(MainWindowProgram, ShowsTheJobsCamerasOnEveryTab) {
  ASSERT_TRUE(Start(folder.File("line.cjb")));
  Frame()->resize(1280, 1024);
  ASSERT_TRUE(CamerasShowPictures());
  CMainDlg* dialog = Dialog();
  ASSERT_EQ(dialog->GetThumbnailCount(), 3);
  EXPECT_TRUE(dialog->IsWideStrip()) << "camera 2 is turned";
  EXPECT_EQ(dialog->GetThumbnail(1)->size(), CCameraThumbWnd::GetPortraitSize());
  EXPECT_EQ(dialog->GetOperatorNameText(), "Ann Miller");
  EXPECT_TRUE(dialog->GetMachineIdText().startsWith("Machine Id: "));
  // What each thumbnail shows: camera 1 its read, camera 2 its failed read, camera 3 that
  // it is not there.
  EXPECT_TRUE(Camera(0)->tools[0]->lastResult.pass) << Camera(0)->tools[0]->lastResult.text.toStdString();
  EXPECT_FALSE(Camera(1)->tools[0]->lastResult.pass);
  EXPECT_EQ(dialog->GetThumbnail(0)->StateTexts(), QStringList{"Cannot run"}) << "free running";
  EXPECT_EQ(dialog->GetThumbnail(2)->StateTexts(), (QStringList{"Image unavailable", "Camera Not Connected", "Cannot run"}));
  // The status bar and the Run images: the job cannot run (cameras free running, camera 3
  // missing), so Run shows its not-ready image.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !Frame()->IsRunShownReady(); }));
  EXPECT_TRUE(Frame()->IsCommandEnabled(155)) << "Properties: a camera selected on the Camera tab";
  EXPECT_TRUE(Frame()->IsCommandEnabled(129)) << "Add Camera";
  EXPECT_TRUE(Frame()->IsCommandEnabled(32786));

  const QStringList names{"camera", "log", "run", "data"};
  for (int tab = 0; tab < 4; ++tab) {
    dialog->ShowTab(tab);
    QApplication::processEvents();
    EXPECT_EQ(dialog->GetCurrentTab(), tab);
    EXPECT_TRUE(Frame()->grab().save(ScreenshotPath("main-window-" + names[tab] + "-tab.png")));
    EXPECT_EQ(dialog->GetLogWnd()->isVisible(), tab == CMainDlg::TAB_LOG);
    EXPECT_EQ(Frame()->IsCommandEnabled(155), tab == CMainDlg::TAB_CAMERA) << "Properties on tab " << tab;
  }
}

TEST_F(MainWindowProgram, InitialTabAndARunTabThatAResultOutputRefuses) {
  ASSERT_TRUE(Start(QString(), true, "[UI]\r\nInitialTab=2\r\n"));
  EXPECT_EQ(Dialog()->GetCurrentTab(), CMainDlg::TAB_LOG);
  Stop();
  // Serial results disable the Run tab: start-up stays on the Camera tab and says why; a
  // click on Run does nothing.
  ASSERT_TRUE(Start(QString(), true, "[UI]\r\nInitialTab=3\r\n[SerialResults]\r\nEnable=1\r\nDisableRunTab=1\r\n"));
  EXPECT_EQ(Dialog()->GetCurrentTab(), CMainDlg::TAB_CAMERA);
  EXPECT_TRUE(LogLines().contains("The initial tab 3 cannot be shown now; the Camera tab is shown."))
      << LogLines().join('\n').toStdString();
  CTabBar* bar = Dialog()->GetTabBar();
  EXPECT_FALSE(bar->IsTabAllowed(CMainDlg::TAB_RUN));
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->TabLeft(CMainDlg::TAB_RUN) + 9, 3));
  EXPECT_EQ(Dialog()->GetCurrentTab(), CMainDlg::TAB_CAMERA);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->TabLeft(CMainDlg::TAB_DATA) + 9, 3));
  EXPECT_EQ(Dialog()->GetCurrentTab(), CMainDlg::TAB_DATA);
}

TEST_F(MainWindowProgram, CtrlOOpensAJobAndItJoinsTheRecentJobs) {
  ASSERT_TRUE(Start(QString()));
  EXPECT_EQ(Dialog()->GetThumbnailCount(), 0);
  const QString job = folder.File("line.cjb");
  WhenModal<QFileDialog>(Frame(), [job](QFileDialog* files) {
    // Typed as the operator types it: selecting the file waits for the dialog's folder
    // listing, which a busy machine may not have ready yet.
    if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(job);
    QMetaObject::invokeMethod(files, "accept");
  });
  QTest::keyClick(Frame(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Subsystems().GetDocument().GetPathName() == job; }));
  EXPECT_EQ(Dialog()->GetThumbnailCount(), 3);
  EXPECT_EQ(Frame()->GetView()->GetSelectedCameraIndex(), 0);
  // The Open button's arrow lists it.
  QMenu* recent = Frame()->GetRecentMenu();
  emit recent->aboutToShow();
  ASSERT_FALSE(recent->actions().isEmpty());
  EXPECT_TRUE(recent->actions().first()->text().endsWith(QDir::toNativeSeparators(job)));
  EXPECT_TRUE(recent->actions().first()->isEnabled());
  // Ctrl+N empties the window again; the recent job opens it once more.
  Frame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Frame(), zvtest::kPatientMs));
  QTest::keyClick(Frame(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(Dialog()->GetThumbnailCount(), 0);
  recent->actions().first()->trigger();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Subsystems().GetDocument().GetPathName() == job; }));
  EXPECT_EQ(Dialog()->GetThumbnailCount(), 3);
}

TEST_F(MainWindowProgram, LoginLogoutAndTheRecentOperatorsAcrossARestart) {
  ASSERT_TRUE(Start(QString(), false));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Dialog()->GetLoginDialog() && Dialog()->GetLoginDialog()->isVisible(); }));
  RheDlgOperatorLogin* login = Dialog()->GetLoginDialog();
  EXPECT_TRUE(login->grab().save(ScreenshotPath("dialog-operator-login.png")));
  login->GetCombo()->setEditText("Carl Stone");
  login->accept();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Dialog()->GetLoginDialog() == nullptr; }));
  EXPECT_EQ(Dialog()->GetOperatorNameText(), "Carl Stone");
  EXPECT_EQ(m_app->GetOperator(), "Carl Stone");
  // Log out: asked first, then the next operator.
  boxes.Answer(ZV_IDYES);
  QTest::mouseClick(Dialog()->GetOperatorButton(), Qt::LeftButton);
  ASSERT_NE(Dialog()->GetLoginDialog(), nullptr);
  Dialog()->GetLoginDialog()->GetCombo()->setEditText("Dana Reyes");
  Dialog()->GetLoginDialog()->accept();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Dialog()->GetLoginDialog() == nullptr; }));
  const QStringList lines = LogLines();
  EXPECT_TRUE(lines.contains("Operator \"Carl Stone\" logged in."));
  EXPECT_TRUE(lines.contains("Operator \"Carl Stone\" logged out."));
  EXPECT_TRUE(lines.contains("Operator \"Dana Reyes\" logged in."));
  Stop();
  // Kept in ZVSystem.cfg, most recent first; offered again by the next run's login.
  const QByteArray state = folder.Read("ZVSystem.cfg");
  EXPECT_TRUE(state.contains("Operator0=Dana Reyes\r\nOperator1=Carl Stone\r\nOperator2=Ann Miller\r\n")) << state.constData();
  ASSERT_TRUE(Start(QString(), false));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Dialog()->GetLoginDialog() && Dialog()->GetLoginDialog()->isVisible(); }));
  QComboBox* combo = Dialog()->GetLoginDialog()->GetCombo();
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(0), "Dana Reyes");
  EXPECT_EQ(combo->itemText(2), "Ann Miller");
}

// On a busy machine a first start's note on the line files it created comes after the
// login's delay has run out (the delay runs out while the box is still being placed): the
// login waits for start-up and opens after the box, never under or over it.
TEST_F(MainWindowProgram, TheLoginFollowsStartUpsBoxWhenTheBoxComesLate) {
  ASSERT_TRUE(QFile::remove(folder.File("Settings.ini")) && QFile::remove(folder.File("IoSetup.ini")));
  struct LateBoxes : IMessageBoxService {
    std::function<void(const QString&)> beforeShown;
    IMessageBoxService* answering = nullptr;
    int Show(const QString& text, const QString& caption, unsigned flags) override {
      beforeShown(text);
      return answering->Show(text, caption, flags);
    }
  } late;
  late.answering = &boxes;
  bool loginOverTheBox = false;
  late.beforeShown = [&](const QString& text) {
    if (!text.contains("Default Settings.ini created") || !m_app || !Frame()) return;
    Dialog()->LogIn();  // the login's delay is over before the box shows
    loginOverTheBox = Dialog()->GetLoginDialog() != nullptr;
  };
  ZvSetMessageBoxService(&late);
  const bool started = Start(QString(), false);
  ZvSetMessageBoxService(&boxes);
  ASSERT_TRUE(started);
  ASSERT_TRUE(boxes.Texts().join('\n').contains("Default Settings.ini created")) << boxes.Texts().join('\n').toStdString();
  EXPECT_FALSE(loginOverTheBox) << "the login opened before start-up's box";
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Dialog()->GetLoginDialog() && Dialog()->GetLoginDialog()->isVisible(); }))
      << "the login opens once start-up is over";
}

// A start that logs the last operator in by itself leaves the keys on the tab strip, where
// typing changes nothing, not in the selected camera's Exposure box.
TEST_F(MainWindowProgram, AStartLeavesTheKeysOnTheTabStrip) {
  ASSERT_TRUE(Start(folder.File("line.cjb")));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return QApplication::focusWidget() != nullptr; }));
  EXPECT_EQ(QApplication::focusWidget(), Dialog()->GetTabBar())
      << QApplication::focusWidget()->metaObject()->className() << " "
      << QApplication::focusWidget()->accessibleName().toStdString();
}

TEST_F(MainWindowProgram, ImageFolderChangedIsUsedByTheNextSnapshot) {
  // A triggered camera that saves its images: each trigger's picture is a snapshot. The
  // folder the Image Folder command chooses takes the waiting snapshots and the next ones.
  ASSERT_TRUE(folder.Write("snapshots.cjb", "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n"
                                            "[Camera.0]\r\nType=0\r\nNumber=1\r\nTrigger=1\r\nSerial=3101\r\n"
                                            "Decode=0\r\nSaveImages=1\r\nNumTools=0\r\n"));
  ASSERT_TRUE(Start(folder.File("snapshots.cjb")));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Camera(0)->GetDevice() != nullptr; }, 30000));
  std::uint8_t sequence = 1;
  auto snapshotsIn = [&](const QString& root) {
    QStringList files;
    for (const QString& run : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      files += QDir(QDir(root).filePath(run)).entryList({"*.jpg"});
    return files;
  };
  auto triggerUntilSaved = [&](const QString& root, int count) {
    return zvtest::WaitUntil([&] {
      const auto trigger = sequence++;
      m_cam1->FireTrigger(trigger, 1000u * trigger, 200);
      return snapshotsIn(root).size() >= count;
    }, 30000);
  };
  // The default folder ("Images" beside the program) does not exist: every snapshot is
  // refused with the folder's error and waits.
  const QString first = m_app->GetSystemConfig().SaveImageDir;
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    const auto trigger = sequence++;
    m_cam1->FireTrigger(trigger, 1000u * trigger, 200);
    return LogLines().contains("Error creating image folder:");
  }, 30000)) << LogLines().join('\n').toStdString();
  EXPECT_TRUE(snapshotsIn(first).isEmpty());
  const QString chosen = folder.File("pictures/line 3");
  WhenModal<RheDlgImageFolder>(Frame(), [chosen](RheDlgImageFolder* dialog) {
    EXPECT_EQ(dialog->GetEdit()->text(), QDir::toNativeSeparators(dialog->GetFolder()));
    dialog->GetEdit()->setText(chosen);
    dialog->grab().save(ScreenshotPath("dialog-image-folder.png"));
    dialog->accept();
  });
  Answer(CAppSubsystems::kCommandImageFolder);
  EXPECT_EQ(m_app->GetSystemConfig().SaveImageDir, chosen);
  ASSERT_TRUE(triggerUntilSaved(chosen, 3)) << LogLines().join('\n').toStdString();
  Stop();
  EXPECT_TRUE(folder.Read("ZVSystem.cfg").contains("SaveImageDir=" + chosen.toUtf8() + "\r\n"));
}

TEST_F(MainWindowProgram, OptionsAppliedAndKeptAfterARestart) {
  ASSERT_TRUE(Start(QString()));
  WhenModal<RheDlgOptions>(Frame(), [](RheDlgOptions* dialog) {
    EXPECT_TRUE(dialog->GetDivertersCheck()->isChecked()) << "the defaults show disabled diverters";
    dialog->GetDivertersCheck()->setChecked(false);
    dialog->GetControllersCombo()->setCurrentIndex(1);
    dialog->grab().save(ScreenshotPath("dialog-options.png"));
    dialog->accept();
  });
  Answer(CAppSubsystems::kCommandOptions);
  EXPECT_FALSE(m_app->GetSystemConfig().ShowDisabledDiverters);
  EXPECT_EQ(m_app->GetSystemConfig().CtrlrDisplay, 1u);
  Stop();
  const QByteArray state = folder.Read("ZVSystem.cfg");
  EXPECT_TRUE(state.contains("System.ShowDisabledDiverters=0\r\n")) << state.constData();
  EXPECT_TRUE(state.contains("CtrlrDisplay=1\r\n")) << state.constData();
  ASSERT_TRUE(Start(QString()));
  bool shown = false;
  WhenModal<RheDlgOptions>(Frame(), [&shown](RheDlgOptions* dialog) {
    shown = true;
    EXPECT_FALSE(dialog->GetDivertersCheck()->isChecked());
    EXPECT_EQ(dialog->GetControllersCombo()->currentText(), "On right");
    dialog->reject();
  });
  Answer(CAppSubsystems::kCommandOptions);
  EXPECT_TRUE(shown);
}

TEST_F(MainWindowProgram, AboutShowsTheVersionsAndClearLogEmptiesTheLog) {
  ASSERT_TRUE(Start(QString()));
  QString versions;
  WhenModal<CAboutDialog>(Frame(), [&versions](CAboutDialog* about) {
    versions = about->GetProgramLabel()->text() + "\n" + about->GetVersionsLabel()->text();
    about->grab().save(ScreenshotPath("dialog-about.png"));
    about->accept();
  });
  Answer(CAppSubsystems::kCommandAbout);
  EXPECT_TRUE(versions.startsWith(QString::asprintf("Orlun Zentrova Version %d.%d.%d.%d", ZV_VERSION_MAJOR,
                                                    ZV_VERSION_MINOR, ZV_VERSION_PATCH, ZV_VERSION_TWEAK)))
      << versions.toStdString();
  EXPECT_TRUE(versions.contains("Decoding library: ")) << versions.toStdString();
  // The controllers' required firmware, and 0 for the first controller's own version: it
  // never answered.
  EXPECT_TRUE(versions.endsWith(
      "I/O controller: " + CAboutDialog::ControllerText(Subsystems().GetEngine()->GetRequiredFirmwareVersion(), 0)))
      << versions.toStdString();
  // Clear Log empties the log window and takes the Log tab's flag down.
  m_app->LogError(QStringLiteral("a line that flags the Log tab"));
  EXPECT_FALSE(Dialog()->GetTabBar()->IsTabAcknowledged(CMainDlg::TAB_LOG));
  ASSERT_GT(Dialog()->GetLogWnd()->GetStoredLines(), 0);
  Answer(CAppSubsystems::kCommandClearLog);
  EXPECT_EQ(Dialog()->GetLogWnd()->GetStoredLines(), 0);
  EXPECT_TRUE(Dialog()->GetTabBar()->IsTabAcknowledged(CMainDlg::TAB_LOG));
}

TEST_F(MainWindowProgram, UsbCameraUnpluggedAndBackShowsItsThumbnailStates) {
  ASSERT_TRUE(Start(folder.File("line.cjb")));
  ASSERT_TRUE(CamerasShowPictures());
  CCameraThumbWnd* thumb = Dialog()->GetThumbnail(0);
  EXPECT_FALSE(thumb->StateTexts().contains("Camera Not Connected"));
  m_cam1->Vanish();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Camera(0)->GetDevice() == nullptr; }, 20000));
  QApplication::processEvents();
  EXPECT_TRUE(thumb->StateTexts().contains("Camera Not Connected")) << thumb->StateTexts().join(", ").toStdString();
  EXPECT_TRUE(Dialog()->GetThumbnail(0)->grab().save(ScreenshotPath("thumbnail-camera-unplugged.png")));
  // Plugged in again: the device returns and new pictures come.
  m_cam1 = std::make_unique<zvtest::SimUsbCamera>(m_usb.path(), "cam1", 3101);
  m_cam1->SetFrames({m_piece1});
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Camera(0)->GetDevice() && m_cam1->PicturesSent() > 2; }, 30000));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !thumb->StateTexts().contains("Camera Not Connected"); }));
  EXPECT_FALSE(thumb->StateTexts().contains("Image unavailable"));
}

}  // namespace
