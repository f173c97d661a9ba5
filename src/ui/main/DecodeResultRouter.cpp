#include "DecodeResultRouter.h"

#include <QDir>
#include <algorithm>
#include <QImage>

#include "GeoCalibLoader.h"
#include "cameras/Camera.h"
#include "cameras/CameraDevice.h"
#include "cameras/CameraKinds.h"
#include "cameras/CameraMessages.h"
#include "core/AppCore.h"
#include "core/StringTable.h"
#include "datafile/RecordText.h"
#include "inspection/ResultOutputs.h"
#include "inspection/ToolKindText.h"
#include "inspection/ToolKinds.h"
#include "inspection/ToolReader.h"
#include "ui/controls/BitmapFile.h"
#include "vision/CameraImage.h"

namespace {

CDecodeResultRouter* s_current = nullptr;

// The image counter shown with the current image runs 1 to 9999.
void AdvanceImageCounter(CCamera& camera) {
  if (++camera.imageNumber >= 10000) camera.imageNumber = 1;
}

// A colour of the settings (red in the low byte) as a log-line colour.
ZvRgb FromColorRef(ZvColorRef c) { return ZvRGB(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Background of a failed read line: light red.
constexpr ZvRgb kFailedReadColour = ZvRGB(0xFF, 0x40, 0x40);

// A read as a Log window line quotes it: the loaded data file's characters, as the
// thumbnail, the Tools grid and Edit Piece show it (a 1252 file's byte 0x80 is the euro
// sign), its line ends and invisible characters written visibly, so that what follows a
// line end in a code cannot show as a line of the program's own.
QByteArray LoggedRead(const QString& text) { return CRecordText::Loaded().QuotedText(text).toUtf8(); }

ZvRgb CameraColour(int cameraNumber) {
  KovAppCore* app = GetAppCore();
  return app ? FromColorRef(app->GetSettings().UI.GetCameraLogColor(cameraNumber)) : ZvRGB(255, 255, 255);
}

// The read a tool hands the engine: an OCR address block's text as read, any other
// tool's text only when it passed.
CEngineToolRead EngineToolRead(CTool& tool, bool passed, const QString& text) {
  CEngineToolRead read;
  read.settings = tool.matchSettings.get();
  read.ocrAddress = tool.kind == TOOL_OCRADDRESS;
  read.text = (read.ocrAddress || passed) ? text : QString();
  return read;
}

}  // namespace

CDecodeResultRouter::CDecodeResultRouter(IDecodeResultHost& host)
    : m_host(host), m_geoLoader(std::make_unique<CGeoCalibLoader>()) {
  m_geoLoader->SetCameras([this]() -> const std::vector<CCamera*>& { return m_host.JobCameras(); });
  m_geoLoader->SetRunStateUpdater([this] { m_host.UpdateRunState(); });
}

CDecodeResultRouter::~CDecodeResultRouter() {
  if (s_current == this) s_current = nullptr;
}

CDecodeResultRouter* CDecodeResultRouter::GetCurrent() { return s_current; }
void CDecodeResultRouter::SetCurrent(CDecodeResultRouter* router) { s_current = router; }

void CDecodeResultRouter::SetStopOnError(bool on) {
  m_stopOnError = on;
  if (!on) m_stopLatched = false;
}

// --- Text helpers -------------------------------------------------------------------------

QString CDecodeResultRouter::QualityText(bool hasGrade, int grade, float score) {
  if (hasGrade) return QString::asprintf("Grade: %c,  ", GradeLetter(grade));
  return QString::asprintf("Score: %5.1f,  ", double(score));
}

// --- Decode results -------------------------------------------------------------------------

CCamera* CDecodeResultRouter::CameraOfInstance(int instance, int& index) {
  const std::vector<CCamera*>& cameras = m_host.JobCameras();
  // Images decoded from files carry the negative instance -(index + 1) of their camera.
  index = instance < 0 ? -instance - 1 : m_host.IndexOfCameraByInstance(instance);
  if (index < 0 || size_t(index) >= cameras.size()) {
    index = -1;
    return nullptr;
  }
  return cameras[size_t(index)];
}

void CDecodeResultRouter::UpdateDisplayedResult(CTool& tool, CToolResult& result) {
  CToolDisplayResult& shown = tool.lastResult;
  // The threshold and character bitmaps move into the displayed result; the threshold
  // bitmap only when the tool shows it.
  std::shared_ptr<CGreyBitmap> threshold;
  if (ShowsThresholdImage(tool)) threshold = std::move(result.thresholdBitmap);
  result.thresholdBitmap.reset();
  std::vector<CCharImage> chars = std::move(result.charImages);
  result.charImages.clear();
  shown.Assign(result);
  shown.thresholdBitmap = std::move(threshold);
  shown.charImages = std::move(chars);
  if (result.pass)
    ++tool.passCount;
  else
    ++tool.failCount;
  // An open Match page of the tool shows the read as its test text.
  if (tool.matchSettings) tool.matchSettings->PostReadToMatchPage(result.text);
}

void CDecodeResultRouter::SendToOutputs(const CCamera& camera, const CTool& tool, bool tracked, bool passed,
                                        const QString& text) {
  CResultOutputs* outputs = m_host.GetResultOutputs();
  if (!outputs) return;
  QString masked;
  if (!text.isEmpty()) ApplyResultMask(tool.GetMask(), text, masked);
  outputs->SendToolResult(camera.resultRoutes, tracked, passed, tool.GetName(), masked);
}

void CDecodeResultRouter::OnDecodeResult(CDecodeResultMsg& msg) {
  if (!msg.result || !msg.result->queuedImage) return;
  CInspectionResult& inspection = *msg.result;
  int index = -1;
  CCamera* camera = CameraOfInstance(inspection.queuedImage->sourceId, index);
  if (!camera) return;
  CCameraImage* image = inspection.queuedImage->GetImage();
  const int sequence = image ? image->GetSequenceNumber() : -1;
  const std::uint32_t timeStamp = image ? image->GetTimeStamp() : inspection.queuedImage->timeStamp;

  // The image and whether its reads are tracked. While the stop latch holds, the image
  // that stopped the line stays on screen, but reads still go on to the engine.
  bool tracked = false;
  if (!m_stopLatched) {
    camera->SetCurrentImage(image ? image->AddRef() : nullptr);
    if (camera->triggerMode != 0 && sequence != -1) {
      tracked = true;
      camera->imageNumber = sequence;
    } else {
      AdvanceImageCounter(*camera);
    }
  } else {
    tracked = camera->triggerMode == 1 && sequence != -1;
  }
  if (camera->GetDevice()) camera->busy = false;

  const size_t toolCount = camera->tools.size();
  if (toolCount == 0 || inspection.results.size() != toolCount) {
    // The tools changed while the image waited: only the image is shown.
    ShowCamera(index);
    return;
  }
  // A reader that produced nothing counts as a failed, empty read.
  for (auto& r : inspection.results)
    if (!r) r = std::make_unique<CToolResult>();

  std::vector<const CToolResult*> results;
  for (size_t i = 0; i < toolCount; ++i) {
    CTool& tool = *camera->tools[i];
    CToolResult& result = *inspection.results[i];
    results.push_back(&result);
    if (!m_stopLatched) UpdateDisplayedResult(tool, result);
    SendToOutputs(*camera, tool, tracked, result.pass, result.text);
  }

  const CToolResult& first = *inspection.results[0];
  const CTool& firstTool = *camera->tools[0];
  if (tracked) {
    if (m_host.GetRunState() == 1) {
      CEngineCameraRead read;
      read.cameraIndex = camera->number - 1;
      read.cameraNumber = camera->number;
      read.external = false;
      read.sequenceNumber = sequence;
      read.timeStamp = timeStamp;
      for (size_t i = 0; i < toolCount; ++i)
        read.toolReads.push_back(EngineToolRead(*camera->tools[i], inspection.results[i]->pass, inspection.results[i]->text));
      if (m_engineSink) m_engineSink(read);
      if (camera->saveImages)
        m_host.QueueImageSave(camera->GetCurrentImage(), *camera, first.pass ? first.text : QString());
    } else if (camera->saveImages) {
      QString text;
      if (firstTool.kind == TOOL_OCRADDRESS)
        text = first.text;
      else if (first.pass)
        ApplyResultMask(firstTool.GetMask(), first.text, text);
      m_host.QueueImageSave(camera->GetCurrentImage(), *camera, text);
    }
  }

  if (KovAppCore* app = GetAppCore())
    if (app->IsSaveDebugImages()) WriteBitmapDump(*camera, first.pass);

  LogReads(*camera, sequence, timeStamp, results);
  ContinueBatchDecoding();
  ShowCamera(index);
}

void CDecodeResultRouter::LogReads(const CCamera& camera, int sequenceNumber, std::uint32_t timeStamp,
                                   const std::vector<const CToolResult*>& results) {
  KovAppCore* app = GetAppCore();
  const ZvRgb cameraColour = CameraColour(camera.number);
  for (size_t i = 0; i < camera.tools.size(); ++i) {
    const CTool& tool = *camera.tools[i];
    const CToolResult& result = *results[i];
    if (tool.logReads && app) {
      QString label = tool.GetName();
      if (label.isEmpty()) label = ToolKindText(tool);
      // The quality of this result (not of the displayed one, which the stop latch may
      // hold frozen).
      const QString quality = QualityText(result.hasGrade, result.grade, result.score);
      const ZvRgb colour = result.pass ? cameraColour : kFailedReadColour;
      const double since = SecondsSince(m_readStopwatch);
      const double ms = result.decodeTime * 1000.0;
      if (camera.tools.size() == 1) {
        app->LogColoredF(colour, false, "%7.3f: Camera %d, [%3d/%5u] time: %5.1f ms,  %s%s: <%s>", since, camera.number,
                         sequenceNumber, unsigned(timeStamp), ms, qUtf8Printable(quality), qUtf8Printable(label),
                         LoggedRead(result.text).constData());
      } else {
        if (i == 0)
          app->LogColoredF(cameraColour, false, "%7.3f: Camera %d, [%3d/%5u]", since, camera.number, sequenceNumber,
                           unsigned(timeStamp));
        app->LogColoredF(colour, false, "     time: %5.1f ms,  %s%s: <%s>", ms, qUtf8Printable(quality),
                         qUtf8Printable(label), LoggedRead(result.text).constData());
      }
      m_readStopwatch.Reset();
    }
    if (m_stopOnError && !m_stopLatched && !result.pass) {
      if (app) app->LogError(QStringLiteral("Stop error."));
      m_stopLatched = true;
    }
  }
}

int CDecodeResultRouter::GetDumpCounter(int cameraNumber) const {
  return cameraNumber >= 0 && size_t(cameraNumber) < m_dumpCounters.size() ? m_dumpCounters[size_t(cameraNumber)] : 0;
}

void CDecodeResultRouter::WriteBitmapDump(const CCamera& camera, bool firstPassed) {
  if (camera.number < 0) return;
  if (m_dumpCounters.size() <= size_t(camera.number)) m_dumpCounters.resize(size_t(camera.number) + 1, 0);
  const int counter = ++m_dumpCounters[size_t(camera.number)];
  CCameraImage* image = camera.GetCurrentImage();
  if (!image) return;
  const QImage bitmap = CameraImageBitmap(*image);
  if (bitmap.isNull()) return;
  // A dump that cannot be written is not reported: it is a debugging aid.
  QString folder = m_dumpFolder;
  if (folder.isEmpty())
    if (KovAppCore* app = GetAppCore()) folder = app->GetProgramFolder() + QStringLiteral("Images");
  QDir().mkpath(folder);
  const QString name = QString::asprintf("Img %d %03d %s.bmp", camera.number, counter, firstPassed ? "P" : "X");
  SaveBitmapFile(bitmap, QDir(folder).filePath(name));
}

void CDecodeResultRouter::ContinueBatchDecoding() {
  if (!m_host.HasPendingDecodeFiles()) return;
  CCamera* selected = nullptr;
  const int index = m_display ? m_display->GetSelectedCameraIndex() : -1;
  const std::vector<CCamera*>& cameras = m_host.JobCameras();
  if (index >= 0 && size_t(index) < cameras.size()) selected = cameras[size_t(index)];
  m_host.DecodeNextImageFile(selected);
}

void CDecodeResultRouter::ShowCamera(int index) {
  if (m_display && index >= 0) m_display->ShowCamera(index);
}

// --- External reader lines ------------------------------------------------------------------

void CDecodeResultRouter::OnExternalLine(int cameraNumber, const QString& line) {
  const std::vector<CCamera*>& cameras = m_host.JobCameras();
  int index = -1;
  for (size_t i = 0; i < cameras.size(); ++i)
    if (cameras[i]->number == cameraNumber) index = int(i);
  if (index < 0) return;
  CCamera* camera = cameras[size_t(index)];
  if (camera->tools.size() == 1 && camera->GetKind() == CCamera::KIND_EXTERNAL) {
    CTool& tool = *camera->tools[0];
    bool pass = false;
    QString text;
    static_cast<CExternalCamera*>(camera)->HandleSerialRead(line, pass, text);

    CToolResult result;
    result.pass = pass;
    result.text = text;
    result.hasGrade = false;
    result.score = 0.f;
    tool.lastResult.Assign(result);
    if (pass)
      ++tool.passCount;
    else
      ++tool.failCount;
    if (tool.matchSettings) tool.matchSettings->PostReadToMatchPage(text);

    // A reader's line is read on the line's own trigger: it counts as externally
    // triggered for the result outputs.
    SendToOutputs(*camera, tool, true, pass, text);

    if (m_host.GetRunState() == 1) {
      CEngineCameraRead read;
      read.cameraIndex = camera->number - 1;
      read.cameraNumber = camera->number;
      read.external = true;
      read.toolReads.push_back(EngineToolRead(tool, pass, text));
      if (m_engineSink) m_engineSink(read);
    }

    if (tool.logReads) {
      if (KovAppCore* app = GetAppCore()) {
        QString label = tool.GetName();
        if (label.isEmpty()) label = ToolKindText(tool);
        app->LogColoredF(pass ? CameraColour(camera->number) : kFailedReadColour, false,
                         "%7.3f: Camera %d, [%3d/%5u] time: %5.1f ms,  %s%s: <%s>", SecondsSince(m_readStopwatch),
                         camera->number, 0, 0u, 0.0, qUtf8Printable(QualityText(false, 0, 0.f)), qUtf8Printable(label),
                         LoggedRead(text).constData());
      }
      m_readStopwatch.Reset();
    }
    ContinueBatchDecoding();
  }
  ShowCamera(index);
}

// --- Images of cameras that do not decode -------------------------------------------------

void CDecodeResultRouter::OnNewImage(CNewImageMsg& msg) {
  // A preview goes to the Add Camera dialog, which takes none while it is not open.
  if (msg.preview) return;
  const int index = m_host.IndexOfCameraByInstance(msg.instance);
  const std::vector<CCamera*>& cameras = m_host.JobCameras();
  if (index < 0 || size_t(index) >= cameras.size()) return;
  CCamera* camera = cameras[size_t(index)];

  CCameraImage* image = msg.TakeImage();
  if (!image) return;
  ApplyLightCalibration(camera->lightCalibration, image);
  ApplyGeometryCalibration(camera->geoCalibration, image);
  camera->SetCurrentImage(image);  // takes the reference

  const int sequence = image->GetSequenceNumber();
  if (camera->triggerMode != 0 && sequence != -1)
    camera->imageNumber = sequence;
  else
    AdvanceImageCounter(*camera);
  if (camera->triggerMode != 0 && camera->saveImages && sequence != -1)
    m_host.QueueImageSave(image, *camera, QString());
  ShowCamera(index);
}

// --- Camera events ------------------------------------------------------------------------------

void CDecodeResultRouter::OnPingTime(int serialNumber, const QString& devicePath, const CPerfTime& time) {
  m_pingList.erase(std::remove_if(m_pingList.begin(), m_pingList.end(),
                                  [&](const CPingListEntry& e) {
                                    return e.devicePath.compare(devicePath, Qt::CaseInsensitive) == 0;
                                  }),
                   m_pingList.end());
  m_pingList.push_back({serialNumber, devicePath, time});
}

void CDecodeResultRouter::OnGigECommError(int serialNumber, const QString& text) {
  if (KovAppCore* app = GetAppCore())
    app->LogErrorF("GigE communication error occurred.  Serial Number: %d\n%s", serialNumber, qUtf8Printable(text));
  if (CCamera* camera = m_host.FindGigEAreaCameraBySerial(serialNumber))
    if (CCameraDevice* device = camera->GetDevice()) {
      device->SetCommError();
      device->Stop();
    }
}
