#include "RheDlgDebug.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>

#include "RheDlgBlobDebug.h"
#include "cameras/CameraKinds.h"
#include "cameras/CameraLog.h"
#include "cameras/ImageConversion.h"
#include "cameras/network/GigECameraDevice.h"
#include "cameras/usb/UsbCameraDevice.h"
#include "cameras/usb/UsbDeviceLayer.h"
#include "core/CameraToolDefaults.h"
#include "core/DebugTrace.h"
#include "core/FileDialog.h"
#include "core/InputFile.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "core/Utilities.h"
#include "inspection/Tool.h"
#include "ui/controls/BitmapFile.h"
#include "ui/framework/TextFileEditor.h"
#include "ui/tracking/LumLEDWnd.h"
#include "vision/CameraImage.h"
#include "vision/ProCalib.h"
#include "vision/ProImage.h"

namespace {

// The program's own trace viewer, started from the program folder.
const char* const kTraceViewerProgram = "LumSpy";

QString s_lastImageFolder;
QPointer<RheDlgBlobDebug> s_blobWindow;

QString Grouped(int value) { return QLocale(QLocale::English).toString(value); }

// The bitmap picker of "Save Camera Image..." and "Load Camera Image...": title, filter
// ("Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*") and default extension from the
// string table, "Image.bmp" proposed. Empty after Cancel.
QString PickBitmapFile(QWidget* owner, bool save, int titleId) {
  QString title, filter, extension;
  LoadResString(title, titleId);
  LoadResString(filter, 40021);
  LoadResString(extension, 40026);
  QStringList names;
  const QStringList parts = SplitDialogFilter(filter);
  for (int i = 0; i + 1 < parts.size(); i += 2) names << parts[i];
  QFileDialog dialog(owner, title, QString(), names.join(QStringLiteral(";;")));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(extension.section(QLatin1Char('.'), -1));
  dialog.selectFile(QStringLiteral("Image.bmp"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

}  // namespace

RheDlgDebug::RheDlgDebug(IDebugDialogHost& host, QWidget* parent) : CDialogBase(kTemplateId, parent), m_host(host) {
  setWindowTitle(tr("Debug"));
  setObjectName(QStringLiteral("RheDlgDebug"));
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_QuitOnClose, false);
  m_restoreSize = false;

  m_timestampLog = new QCheckBox(tr("Timestamp log"), this);
  m_toFile = new QCheckBox(tr("To file"), this);
  m_enable = new QCheckBox(tr("Enable"), this);
  m_toLog = new QCheckBox(tr("To log"), this);
  m_images = new QCheckBox(tr("Images"), this);
  m_decodes = new QCheckBox(tr("Decodes"), this);
  m_showSlotAttributes = new QCheckBox(tr("Show slot attributes"), this);
  m_saveImages = new QCheckBox(tr("Save images"), this);
  m_led = new LumLEDWnd(-1, -1, -1, this);
  m_led->setAccessibleName(tr("Clients online"));
  m_serverText = new QLabel(this);
  m_clientsText = new QLabel(this);
  m_appFolder = new QLabel(this);
  m_appFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_appFolder->setAccessibleName(tr("App Folder:"));

  auto button = [this](int id, const QString& caption, auto handler) {
    auto* b = new QPushButton(caption, this);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, handler);
    m_buttons.emplace_back(id, b);
    return b;
  };
  KovAppCore* app = GetAppCore();
  auto open = [](QString path) {
    return [path] { ShellOpenFile(QString(), path); };
  };
  // The two line configuration files are plain text the line engineer edits by hand.
  auto edit = [](QString path) {
    return [path] { OpenInTextEditor(path); };
  };

  // Logging switches.
  auto* logGroup = new QGroupBox(tr("Log"), this);
  auto* logLayout = new QVBoxLayout(logGroup);
  logLayout->addWidget(m_timestampLog);
  logLayout->addWidget(m_toFile);
  auto* traceGroup = new QGroupBox(tr("Trace"), this);
  auto* traceLayout = new QGridLayout(traceGroup);
  traceLayout->addWidget(m_enable, 0, 0);
  traceLayout->addWidget(m_toLog, 0, 1);
  traceLayout->addWidget(m_images, 1, 0);
  traceLayout->addWidget(m_decodes, 1, 1);
  traceLayout->addWidget(m_showSlotAttributes, 2, 0, 1, 2);
  traceLayout->addWidget(m_saveImages, 3, 0, 1, 2);

  // Files and folders.
  auto* filesGroup = new QGroupBox(tr("Files"), this);
  auto* filesLayout = new QGridLayout(filesGroup);
  auto* folderLabel = new QLabel(tr("App Folder:"), this);
  filesLayout->addWidget(folderLabel, 0, 0);
  filesLayout->addWidget(m_appFolder, 0, 1, 1, 3);
  filesLayout->addWidget(button(1063, QStringLiteral("ZentrovaSettings.cfg"), &RheDlgDebug::OnOpenSettingsFile), 1, 0);
  filesLayout->addWidget(button(1068, QStringLiteral("Settings.ini"), edit(app ? app->m_lineSettingsPath : QString())), 1, 1);
  filesLayout->addWidget(button(1023, QStringLiteral("IoSetup.ini"), edit(app ? app->m_ioSetupPath : QString())), 1, 2);
  filesLayout->addWidget(button(1018, tr("Open App Folder"), open(app ? app->GetProgramFolder() : QString())), 1, 3);
  filesLayout->addWidget(button(1019, tr("Connect to Debugger"), &RheDlgDebug::OnConnectToDebugger), 2, 0);
  filesLayout->setColumnStretch(3, 1);

  // Cameras.
  auto* cameraGroup = new QGroupBox(tr("Cameras"), this);
  auto* cameraLayout = new QGridLayout(cameraGroup);
  cameraLayout->addWidget(button(1020, tr("Save Camera Image..."), &RheDlgDebug::OnSaveCameraImage), 0, 0);
  cameraLayout->addWidget(button(1022, tr("Load Camera Image..."), &RheDlgDebug::OnLoadCameraImage), 0, 1);
  cameraLayout->addWidget(button(1221, tr("Log camera info"), &RheDlgDebug::OnLogCameraInfo), 0, 2);
  cameraLayout->addWidget(button(1222, tr("Reset Cameras..."), &RheDlgDebug::OnResetCameras), 1, 0);
  cameraLayout->addWidget(button(1223, tr("Reload GigE Cameras"), [this] { m_host.ReloadNetworkCameras(); }), 1, 1);
  cameraLayout->addWidget(button(1227, tr("Reset counts"), [this] { m_host.ResetImageCounts(); }), 1, 2);
  cameraLayout->addWidget(button(1212, tr("Debug Images..."), &RheDlgDebug::OnDebugImages), 2, 0);
  cameraLayout->addWidget(button(1231, tr("Dbg1"), &RheDlgDebug::OnBarTest), 2, 1);
  cameraLayout->addWidget(button(1232, tr("Dbg2"), &RheDlgDebug::OnGeometryRestoreTest), 2, 2);

  // The TCP result server.
  auto* tcpGroup = new QGroupBox(tr("TCP/IP Connection"), this);
  auto* tcpLayout = new QGridLayout(tcpGroup);
  tcpLayout->addWidget(m_serverText, 0, 0, 1, 2);
  tcpLayout->addWidget(m_led, 1, 0);
  tcpLayout->addWidget(m_clientsText, 1, 1);
  tcpLayout->setColumnStretch(1, 1);

  auto* ok = button(1, tr("OK"), [this] {
    ApplyOptions();
    close();
  });
  ok->setDefault(true);
  auto* apply = button(1021, tr("Apply"), &RheDlgDebug::ApplyOptions);
  auto* cancel = button(2, tr("Cancel"), [this] { close(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(apply);
  buttons->addWidget(cancel);

  auto* top = new QHBoxLayout;
  top->addWidget(logGroup);
  top->addWidget(traceGroup, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(filesGroup);
  layout->addWidget(cameraGroup);
  layout->addWidget(tcpGroup);
  layout->addLayout(buttons);

  // What the dialog shows at its opening.
  const QFileInfo imagesFolder(ImagesFolder());
  const bool readable = imagesFolder.isDir() && imagesFolder.isReadable();
  if (app) SetOptions(ReadOptions(*app, readable), readable);
  m_appFolder->setText(app ? QDir::toNativeSeparators(app->GetProgramFolder()) : QString());
  UpdateTcpClientStatus();
  m_serverText->setText(m_host.IsTcpResultServerRunning()
                            ? tr("TCP connection enabled on port \"%1\".").arg(m_host.TcpResultServerPort())
                            : tr("TCP connection disabled."));
}

RheDlgDebug::~RheDlgDebug() = default;

QString RheDlgDebug::ImagesFolder() {
  KovAppCore* app = GetAppCore();
  return app ? app->GetProgramFolder() + QStringLiteral("Images") : QString();
}

CDebugOptions RheDlgDebug::ReadOptions(const KovAppCore& app, bool imagesFolderReadable) {
  CDebugOptions o;
  o.timestampLog = app.IsTimestampLog();
  o.toFile = app.IsDebugLogFileOpen();
  o.enable = app.IsDebugEnabled();
  o.toLog = app.IsDebugToLog();
  const unsigned mask = app.GetTraceMask();
  o.images = (mask & KovAppCore::TRACE_IMAGES) != 0;
  o.decodes = (mask & KovAppCore::TRACE_DECODES) != 0;
  o.showSlotAttributes = (mask & KovAppCore::TRACE_SLOT_ATTRIBUTES) != 0;
  o.saveImages = imagesFolderReadable && app.IsSaveDebugImages();
  return o;
}

CDebugOptions RheDlgDebug::GetOptions() const {
  CDebugOptions o;
  o.timestampLog = m_timestampLog->isChecked();
  o.toFile = m_toFile->isChecked();
  o.enable = m_enable->isChecked();
  o.toLog = m_toLog->isChecked();
  o.images = m_images->isChecked();
  o.decodes = m_decodes->isChecked();
  o.showSlotAttributes = m_showSlotAttributes->isChecked();
  o.saveImages = m_saveImages->isChecked();
  return o;
}

void RheDlgDebug::SetOptions(const CDebugOptions& o, bool imagesFolderReadable) {
  m_timestampLog->setChecked(o.timestampLog);
  m_toFile->setChecked(o.toFile);
  m_enable->setChecked(o.enable);
  m_toLog->setChecked(o.toLog);
  m_images->setChecked(o.images);
  m_decodes->setChecked(o.decodes);
  m_showSlotAttributes->setChecked(o.showSlotAttributes);
  m_saveImages->setChecked(o.saveImages && imagesFolderReadable);
  m_saveImages->setEnabled(imagesFolderReadable);
}

void RheDlgDebug::ApplyOptions() {
  KovAppCore* app = GetAppCore();
  if (!app) return;
  // The log file may refuse to open: the box then shows that it is closed.
  m_toFile->setChecked(app->ApplyDebugOptions(GetOptions()));
}

void RheDlgDebug::UpdateTcpClientStatus() {
  const int clients = m_host.IsTcpResultServerRunning() ? m_host.TcpResultClientCount() : 0;
  m_led->SetState(clients > 0);
  m_clientsText->setText(clients > 0 ? tr("%1 clients online.").arg(clients) : tr("No clients online."));
}

QCheckBox* RheDlgDebug::GetBox(int id) const {
  switch (id) {
    case 1033: return m_timestampLog;
    case 1032: return m_toFile;
    case 1030: return m_enable;
    case 1031: return m_toLog;
    case 1034: return m_images;
    case 1035: return m_decodes;
    case 1234: return m_showSlotAttributes;
    case 1208: return m_saveImages;
    default: return nullptr;
  }
}

QPushButton* RheDlgDebug::GetButton(int id) const {
  for (const auto& [buttonId, b] : m_buttons)
    if (buttonId == id) return b;
  return nullptr;
}

QString RheDlgDebug::GetClientsText() const { return m_clientsText->text(); }
QString RheDlgDebug::GetServerText() const { return m_serverText->text(); }
bool RheDlgDebug::IsLedOn() const { return m_led->GetState(); }

// --- Files and the trace viewer ----------------------------------------------------------

void RheDlgDebug::OnOpenSettingsFile() {
  // A failure with a known reason is shown by the opener itself.
  if (KovAppCore* app = GetAppCore()) ShellOpenFile(QString(), app->m_settingsPath);
}

void RheDlgDebug::OnConnectToDebugger() {
  CDebugTrace* trace = CDebugTrace::Get();
  if (trace && trace->AttachSpyWindow()) {
    trace->Printf(2, "Client Application Connected.\n");
    return;
  }
  KovAppCore* app = GetAppCore();
  if (app && ShellOpenFile(app->GetProgramFolder(), QLatin1String(kTraceViewerProgram)))
    ZvMessageBox(tr("Wait until the Spy Window is open, then click the same button again."), tr("Debugger:"));
}

// --- Camera images -----------------------------------------------------------------------

CCameraImage* RheDlgDebug::SelectedCameraImage(CCamera*& camera) {
  camera = m_host.DebugSelectedCamera();
  if (!camera) {
    ZvMessageBox(tr("Unable to get image.\n\nNo camera selected"), QString(), ZV_MB_ICONWARNING);
    return nullptr;
  }
  CCameraImage* image = camera->GetCurrentImage();
  if (!image || !image->HasPixels()) {
    ZvMessageBox(tr("No image available."), QString(), ZV_MB_ICONWARNING);
    return nullptr;
  }
  return image;
}

void RheDlgDebug::OnSaveCameraImage() {
  CCamera* camera = nullptr;
  CCameraImage* image = SelectedCameraImage(camera);
  if (!image) return;
  const QString path = PickBitmapFile(this, true, 40022);
  if (path.isEmpty()) return;
  // The camera may have gone or changed its image while the dialog was open.
  camera = m_host.DebugSelectedCamera();
  image = camera ? camera->GetCurrentImage() : nullptr;
  if (!image || !image->HasPixels()) {
    ZvMessageBox(tr("No image available."), QString(), ZV_MB_ICONWARNING);
    return;
  }
  image->AddRef();
  const bool saved = SaveBitmapFile(CameraImageBitmap(*image), path);
  image->Release();
  if (!saved) LogCameraError(QStringLiteral("Unable to save bitmap \"%1\"").arg(path));
}

void RheDlgDebug::OnLoadCameraImage() {
  if (!m_host.DebugSelectedCamera()) {
    ZvMessageBox(tr("Unable to load image.\n\nNo camera selected"), QString(), ZV_MB_ICONWARNING);
    return;
  }
  const QString path = PickBitmapFile(this, false, 40036);
  if (path.isEmpty()) return;
  CCamera* camera = m_host.DebugSelectedCamera();
  if (!camera) return;
  const std::vector<CCamera*>& cameras = m_host.DebugJobCameras();
  const int found = int(std::find(cameras.begin(), cameras.end(), camera) - cameras.begin());
  const QString refusal = LoadCameraImage(*camera, found < int(cameras.size()) ? found : -1, path);
  if (!refusal.isEmpty()) {
    ZvMessageBox(refusal, QString(), ZV_MB_ICONWARNING);
    return;
  }
  m_host.RefreshSelectedCamera();
}

namespace {
// Whether an image file's bytes hold 8-bit grey pixels; format receives the file's own
// pixel format.
bool IsGreyImage(QByteArray& bytes, int& format) {
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer);
  const QImage::Format own = reader.imageFormat();
  format = int(own);
  return own == QImage::Format_Grayscale8 || (own == QImage::Format_Indexed8 && reader.read().isGrayscale());
}
}  // namespace

bool RheDlgDebug::IsGreyImageFile(const QString& path, int& format) {
  // Read through the guarded open: a FIFO or a device at the path is refused by its kind.
  QByteArray bytes;
  format = 0;
  return ZvInputFile::ReadAll(path, CProImage::kMaxFileBytes, bytes) && IsGreyImage(bytes, format);
}

QString RheDlgDebug::GreyFormatRefusal(const QString& path) {
  QByteArray bytes;
  QString why;
  if (!ZvInputFile::ReadAll(path, CProImage::kMaxFileBytes, bytes, &why))
    return tr("Unable to load image.\n\nImage file \"%1\" %2").arg(path, why);
  int format = 0;
  return IsGreyImage(bytes, format) ? QString()
                                    : QString::asprintf("Invalid image format (%d,%x).", format, unsigned(format));
}

QString RheDlgDebug::LoadCameraImage(CCamera& camera, int jobIndex, const QString& path) {
  CProImage image;
  if (!image.Load(path.toStdString()))
    return tr("Unable to load image.\n\n%1").arg(QString::fromStdString(CProManager::GetLastErrorString()));
  if (const QString refusal = GreyFormatRefusal(path); !refusal.isEmpty()) return refusal;
  const QSize expected = camera.GetSensorSize();
  if (image.GetWidth() != expected.width() || image.GetHeight() != expected.height())
    return QString::asprintf("Invalid image size: %d x %d.\nExpected: %d x %d", image.GetWidth(), image.GetHeight(),
                             expected.width(), expected.height());
  CCameraImage* cameraImage = ProImageToCameraImage(image);
  if (!cameraImage) return tr("Unable to load image.\n\n%1").arg(path);
  TakeNewImage(camera, jobIndex, cameraImage);
  return {};
}

void RheDlgDebug::TakeNewImage(CCamera& camera, int jobIndex, CCameraImage* image) {
  image->SetOrientation(camera.orientation);
  for (auto& tool : camera.tools) tool->lastResult.Clear();
  camera.imageNumber = camera.imageNumber >= 9999 ? 1 : camera.imageNumber + 1;
  // The camera's tools decode a copy, whose result takes the road of every camera image.
  if (jobIndex >= 0) camera.SubmitImage(image, jobIndex);
  camera.SetCurrentImage(image);  // takes over the reference
}

// --- Geometry restore timing test ----------------------------------------------------------

namespace {

// Two calibrations of the same pattern, used in turn; made at the first "Dbg2" and kept
// for the program's life.
struct GeometryRestoreTest {
  CProCalib a;
  CProCalib b;
  bool calibrated = false;
  bool nextIsB = false;
  char last = 0;
};
GeometryRestoreTest& RestoreTest() {
  static GeometryRestoreTest test;
  return test;
}

void TraceF(const char* format, double seconds) {
  if (CDebugTrace* trace = CDebugTrace::Get()) trace->Printf(2, format, seconds);
}

}  // namespace

char RheDlgDebug::GetLastGeometryCalibration() { return RestoreTest().last; }

void RheDlgDebug::OnGeometryRestoreTest() {
  CCamera* camera = nullptr;
  CCameraImage* image = SelectedCameraImage(camera);
  if (!image) return;
  GeometryRestoreTest& test = RestoreTest();
  CCameraImage* restoredImage = nullptr;
  image->AddRef();  // kept while it is read, whatever the camera does meanwhile
  const std::unique_ptr<CCameraImage, void (*)(CCameraImage*)> hold(image, [](CCameraImage* i) { i->Release(); });
  {
    CCameraImageLock lock(*image);
    CProImage source;
    if (!lock.Locked() || !CameraImageToProImage(*image, source)) return;
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); };
    if (!test.calibrated) {
      test.a.SetPatternImage(source);
      test.a.SetPatternType(3);
      test.a.SetImageGridMode(0);
      test.a.SetCalibrationMethod(2);
      test.a.SetFocalCenterMode(0);
      test.a.SetWorldGridMode(0);
      auto start = Clock::now();
      if (!test.a.ApplyCalibration()) {
        ZvMessageBox(tr("CalibrationFailed"));
        return;
      }
      test.calibrated = true;
      TraceF("Calibration: %f seconds\n", seconds(start));
      start = Clock::now();
      test.b = test.a;
      TraceF("Assign: %f seconds\n", seconds(start));
      start = Clock::now();
      test.b.ApplyCalibration();
      TraceF("Calibration2: %f seconds\n", seconds(start));
    }
    const CProCalib& calibration = test.nextIsB ? test.b : test.a;
    test.last = test.nextIsB ? 'B' : 'A';
    test.nextIsB = !test.nextIsB;
    CProImage restored;
    const auto start = Clock::now();
    if (!calibration.Restore(source, restored, 0)) {
      ZvMessageBox(tr("Restore failed\n"));
      return;
    }
    TraceF("Restore: %f seconds\n", seconds(start));
    restoredImage = ProImageToCameraImage(restored);
  }
  if (!restoredImage) return;
  const std::vector<CCamera*>& cameras = m_host.DebugJobCameras();
  const int index = int(std::find(cameras.begin(), cameras.end(), camera) - cameras.begin());
  TakeNewImage(*camera, index < int(cameras.size()) ? index : -1, restoredImage);
  m_host.RefreshSelectedCamera();
}

// --- Camera information and reset --------------------------------------------------------

namespace {

const char* Running(bool running) { return running ? "Running" : "Not running"; }
const char* ErrorMark(bool error) { return error ? "***ERROR***" : ""; }

}  // namespace

QStringList RheDlgDebug::CameraInfoLines(const std::vector<CCamera*>& cameras, bool jobCameras,
                                         const CExternalCameraDefaults& external) {
  QStringList lines;
  lines << QString::asprintf("%s cameras (%d)", jobCameras ? "Used" : "Unused", int(cameras.size()));
  int externalIndex = 0;
  for (CCamera* camera : cameras) {
    CCameraDevice* device = camera->GetDevice();
    switch (camera->GetKind()) {
      case CCamera::KIND_USB: {
        auto* usb = dynamic_cast<CUsbCameraDevice*>(device);
        const int serial = static_cast<CUsbCamera*>(camera)->serialNumber;
        if (!usb) {
          lines << QString::asprintf("   USB Serial #: %d (not connected)", serial);
          break;
        }
        lines << QString::asprintf("   USB Serial #: %d, Instance id: %d", usb->GetSerialNumber(), usb->GetInstance());
        lines << QString::asprintf("      Cmd thread: %s, state: %d", Running(usb->IsCommandThreadRunning()),
                                   usb->GetCommandThreadState());
        if (jobCameras) {
          lines << QString::asprintf("      Internal thread: %s, state: %d %s, Loop count: %u",
                                     Running(usb->IsInternalThreadRunning()), usb->GetInternalThreadState(),
                                     ErrorMark(usb->HasInternalThreadError()), unsigned(usb->GetInternalLoopCount()));
          lines << QString::asprintf("      External thread: %s, state: %d %s, Loop count: %u",
                                     Running(usb->IsExternalThreadRunning()), usb->GetExternalThreadState(),
                                     ErrorMark(usb->HasExternalThreadError()), unsigned(usb->GetExternalLoopCount()));
        } else {
          lines << QString::asprintf("      Internal thread: %s, state: %d", Running(usb->IsInternalThreadRunning()),
                                     usb->GetInternalThreadState());
          lines << QString::asprintf("      External thread: %s, state: %d", Running(usb->IsExternalThreadRunning()),
                                     usb->GetExternalThreadState());
        }
        lines << QString::asprintf("      Trigger %s", usb->GetTriggerMode() == 1 ? "External" : "Internal");
        break;
      }
      case CCamera::KIND_GIGE_AREA:
      case CCamera::KIND_GIGE_LINESCAN: {
        const char* kind = camera->GetKind() == CCamera::KIND_GIGE_AREA ? "GigE" : "GigE LS 2K";
        auto* gige = dynamic_cast<CGigECameraDevice*>(device);
        if (!gige) {
          const int serial = camera->GetKind() == CCamera::KIND_GIGE_AREA
                                 ? static_cast<CGigEAreaCamera*>(camera)->serialNumber
                                 : static_cast<CGigELineScanCamera*>(camera)->serialNumber;
          lines << QString::asprintf("   %s Serial #: %s (not connected)", kind, qUtf8Printable(Grouped(serial)));
          break;
        }
        lines << QString::asprintf("   %s Serial #: %s, Instance id: %d", kind,
                                   qUtf8Printable(Grouped(gige->GetSerialNumber())), gige->GetInstance());
        lines << QString::asprintf("      Version: %s", qUtf8Printable(gige->GetFirmwareText()));
        lines << QString::asprintf("      Mac address: %s", qUtf8Printable(gige->GetMacText()));
        lines << QString::asprintf("      IP address: %s", qUtf8Printable(gige->GetIpText()));
        break;
      }
      case CCamera::KIND_EXTERNAL: {
        auto* reader = static_cast<CExternalCamera*>(camera);
        lines << QString::asprintf("   External Camera %d: %s", ++externalIndex,
                                   reader->Serial().HasPort() ? "Open" : "NOT OPEN");
        lines << QString::asprintf("      Delimter=%02X", unsigned(std::uint8_t(external.LineDelimiter)));
        QString trim;
        for (QChar c : external.TrimChars) trim += QString::asprintf("%02X ", unsigned(c.unicode() & 0xFF));
        lines << QStringLiteral("      TrimData: ") + trim;
        lines << QString::asprintf("      FailCode: \"%s\"", qUtf8Printable(external.FailCode));
        break;
      }
      default:
        lines << QString::asprintf("   Unknown camera type: %d", camera->GetKind());
        break;
    }
  }
  return lines;
}

void RheDlgDebug::OnLogCameraInfo() {
  KovAppCore* app = GetAppCore();
  if (!app) return;
  const CExternalCameraDefaults& external = m_host.ExternalCameraDefaults();
  for (const bool job : {true, false}) {
    const std::vector<CCamera*>& cameras = job ? m_host.DebugJobCameras() : m_host.DebugAvailableCameras();
    for (const QString& line : CameraInfoLines(cameras, job, external)) app->LogNoticeF("%s", qUtf8Printable(line));
    // The devices are asked for their state: the replies are logged when they arrive.
    for (CCamera* camera : cameras) {
      if (auto* gige = dynamic_cast<CGigECameraDevice*>(camera->GetDevice())) gige->RequestStatus();
      else if (auto* usb = dynamic_cast<CUsbCameraDevice*>(camera->GetDevice()); usb && job) usb->RequestSnap();
    }
  }
}

QString RheDlgDebug::ResetCountText(int count) {
  return QString::asprintf("%d camera%s reset successfully", count, count == 1 ? "" : "s");
}

bool RheDlgDebug::ResetUsbDevice(const QString& devicePath) {
  int lastError = 0;
  std::unique_ptr<IUsbControl> control = UsbDeviceLayer().OpenControl(devicePath, lastError);
  if (!control) {
    ZvMessageBox(tr("Error open camera.\n\n\"%1\"\n").arg(devicePath), QString(), ZV_MB_ICONERROR);
    return false;
  }
  std::uint8_t buffer[kUsbControlSize] = {0xF5};
  if (!control->Request(buffer, lastError)) {
    ZvMessageBox(tr("Camera reset failed.\n\n\"%1\"\n").arg(devicePath), QString(), ZV_MB_ICONERROR);
    return false;
  }
  return true;
}

void RheDlgDebug::OnResetCameras() {
  const int answer = ZvMessageBox(
      tr("Are you sure you want to reset ALL the cameras?\n\n   Yes - Reset all cameras\n   No - Reset selected camera\n"
         "   Cancel - Don't reset"),
      QString(), ZV_MB_YESNOCANCEL | ZV_MB_ICONWARNING);
  if (answer == ZV_IDNO) {
    CCamera* camera = m_host.DebugSelectedCamera();
    if (!camera) {
      ZvMessageBox(tr("No camera is currently selected."), QString(), ZV_MB_ICONWARNING);
      return;
    }
    CCameraDevice* device = camera->GetDevice();
    if (!device) {
      ZvMessageBox(tr("The selected camera is not connected: it cannot be reset."), QString(), ZV_MB_ICONWARNING);
      return;
    }
    if (auto* gige = dynamic_cast<CGigECameraDevice*>(device)) {
      gige->SendResetBroadcast();
      ZvMessageBox(tr("Camera Reset"));
    } else if (auto* usb = dynamic_cast<CUsbCameraDevice*>(device)) {
      const bool ok = ResetUsbDevice(usb->GetDevicePath());
      ZvMessageBox(tr("Camera Reset: %1").arg(ok ? tr("Success") : tr("FAILED")));
    } else {
      ZvMessageBox(tr("The selected camera is not connected: it cannot be reset."), QString(), ZV_MB_ICONWARNING);
    }
    return;
  }
  if (answer != ZV_IDYES) return;
  QStringList paths;
  EnumerateCameraDevicePaths(paths);
  // Only the resets that took count as reset.
  int count = 0;
  for (const QString& path : paths)
    if (ResetUsbDevice(path)) ++count;
  for (const bool job : {true, false}) {
    for (CCamera* camera : job ? m_host.DebugJobCameras() : m_host.DebugAvailableCameras()) {
      if (auto* gige = dynamic_cast<CGigECameraDevice*>(camera->GetDevice())) {
        gige->SendResetBroadcast();
        ++count;
      }
    }
  }
  ZvMessageBox(ResetCountText(count));
}

// --- Image batches -----------------------------------------------------------------------

QString RheDlgDebug::GetLastImageFolder() { return s_lastImageFolder; }

QStringList RheDlgDebug::PickImageFiles() {
  const QStringList files = QFileDialog::getOpenFileNames(
      this, tr("Select images to decode"), s_lastImageFolder, tr("Bitmap Files (*.bmp);;All Files (*.*)"), nullptr,
      QFileDialog::DontUseNativeDialog);
  if (!files.isEmpty()) s_lastImageFolder = QFileInfo(files.first()).absolutePath();
  return files;
}

void RheDlgDebug::OnDebugImages() {
  const QStringList files = PickImageFiles();
  if (!files.isEmpty()) m_host.DecodeImageFiles(files);
}

RheDlgBlobDebug* RheDlgDebug::GetBlobDebugWindow() { return s_blobWindow.data(); }

void RheDlgDebug::DestroyBlobDebugWindow() { delete s_blobWindow.data(); }

void RheDlgDebug::OnBarTest() {
  QStringList files = PickImageFiles();
  if (files.isEmpty()) return;
  // The window outlives this dialog; it belongs to the main window so it goes with it.
  if (!s_blobWindow) s_blobWindow = new RheDlgBlobDebug(parentWidget());
  s_blobWindow->RunBarTest(files);
}
