#include "JobFile.h"

#include "core/FileDataTypeSettings.h"

#include <QSet>

#include <algorithm>
#include <climits>

#include "cameras/CameraKinds.h"
#include "core/DebugOutput.h"
#include "core/IniFile.h"
#include "core/PerfTime.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "core/TextUtil.h"
#include "inspection/Tool.h"
#include "inspection/ToolGeometry.h"

namespace {

QString CameraSection(int index) { return QStringLiteral("Camera.%1").arg(index); }
QString ToolSection(int camera, int tool) { return QStringLiteral("Camera.%1.Tool.%2").arg(camera).arg(tool); }

int SerialNumberOf(const CCamera& camera) {
  switch (camera.GetKind()) {
    case CCamera::KIND_USB: return static_cast<const CUsbCamera&>(camera).serialNumber;
    case CCamera::KIND_GIGE_AREA: return static_cast<const CGigEAreaCamera&>(camera).serialNumber;
    case CCamera::KIND_GIGE_LINESCAN: return static_cast<const CGigELineScanCamera&>(camera).serialNumber;
    default: return -1;
  }
}

// A rectangle kept inside the image; false when nothing of it is left.
bool ClipToImage(CRect& rect, const QSize& size) {
  const CRect clipped(std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, size.width()),
                      std::min(rect.bottom, size.height()));
  rect = clipped;
  return !clipped.IsRectEmpty();
}

bool InsideImage(const CRect& rect, const QSize& size) {
  return rect.left >= 0 && rect.top >= 0 && rect.right <= size.width() && rect.bottom <= size.height() &&
         !rect.IsRectEmpty();
}

}  // namespace

// --- Writer ---------------------------------------------------------------------------------

void CJobFileWriter::WriteCamera(CIniFile& ini, const QString& s, const CCamera& camera) {
  const int kind = camera.GetKind();
  ini.SetInt(s, QStringLiteral("Type"), kind);
  ini.SetInt(s, QStringLiteral("Number"), camera.number);
  ini.SetInt(s, QStringLiteral("Trigger"), camera.triggerMode);
  ini.SetInt(s, QStringLiteral("Gain"), camera.gain);
  ini.SetBool(s, QStringLiteral("InvertImages"), camera.invertImages);
  ini.SetInt(s, QStringLiteral("Orientation"), camera.orientation);
  ini.SetInt(s, QStringLiteral("TriggerDealy"), camera.triggerDelay);
  ini.SetInt(s, QStringLiteral("SlotNum"), camera.slotNumber);
  // Tools carry their own search rectangles: a saved job never has a camera rectangle.
  ini.SetBool(s, QStringLiteral("SearchRectInTools"), true);
  ini.SetBool(s, QStringLiteral("SearchRectActive"), false);
  ini.SetBool(s, QStringLiteral("LC.Enable"), camera.lightCalibration.enabled);
  ini.SetString(s, QStringLiteral("LC.FileName"), camera.lightCalibration.calibration.GetFileName());
  ini.SetBool(s, QStringLiteral("Geo.Enable"), camera.geoCalibration.enabled);
  ini.SetString(s, QStringLiteral("Geo.FileName"), camera.geoCalibration.fileName);
  if (kind == CCamera::KIND_USB || kind == CCamera::KIND_GIGE_AREA || kind == CCamera::KIND_GIGE_LINESCAN)
    ini.SetInt(s, QStringLiteral("Serial"), SerialNumberOf(camera));
  if (kind == CCamera::KIND_USB || kind == CCamera::KIND_GIGE_AREA) {
    bool companding = false, led = true;
    int vRef = 4;
    if (kind == CCamera::KIND_USB) {
      const auto& c = static_cast<const CUsbCamera&>(camera);
      companding = c.companding, vRef = c.vRef, led = c.enableLed;
    } else {
      const auto& c = static_cast<const CGigEAreaCamera&>(camera);
      companding = c.companding, vRef = c.vRef, led = c.enableLed;
    }
    ini.SetBool(s, QStringLiteral("ExpIsInMicroSecs"), true);
    ini.SetInt(s, QStringLiteral("Exposure"), camera.exposure);
    ini.SetBool(s, QStringLiteral("Companding"), companding);
    ini.SetInt(s, QStringLiteral("VRef"), vRef);
    ini.SetBool(s, QStringLiteral("EnableLED"), led);
  }
  if (kind == CCamera::KIND_GIGE_AREA) {
    const auto& c = static_cast<const CGigEAreaCamera&>(camera);
    ini.SetInt(s, QStringLiteral("ImageSize"), c.imageSize);
    ini.SetString(s, QStringLiteral("MacAddress"), c.GetMacAddress());
  }
  if (kind == CCamera::KIND_GIGE_LINESCAN) {
    const auto& c = static_cast<const CGigELineScanCamera&>(camera);
    ini.SetString(s, QStringLiteral("Det.MacAddress"), c.GetMacAddress());
    ini.SetInt(s, QStringLiteral("Det.NumScanLines"), c.numScanLines);
    ini.SetInt(s, QStringLiteral("Det.StartPixel"), c.startPixel);
    ini.SetInt(s, QStringLiteral("Det.NumPixels"), c.numPixels);
  }
  if (kind == CCamera::KIND_EXTERNAL) {
    const CExternalCameraReader& r = static_cast<const CExternalCamera&>(camera).Serial();
    ini.SetString(s, QStringLiteral("Det.Serial.ComPort"), r.m_portName);
    ini.SetInt(s, QStringLiteral("Det.Serial.Baud"), r.m_baudRate);
    ini.SetInt(s, QStringLiteral("Det.Serial.DataBits"), r.m_dataBits);
    ini.SetInt(s, QStringLiteral("Det.Serial.Parity"), r.m_parity);
    ini.SetInt(s, QStringLiteral("Det.Serial.StopBits"), r.m_stopBits);
    ini.SetInt(s, QStringLiteral("Det.Serial.Handshake"), r.m_handshake);
    ini.SetBool(s, QStringLiteral("Det.Serial.LogRcvs"), r.m_logReceives);
  }
  ini.SetBool(s, QStringLiteral("Decode"), camera.decode);
  ini.SetBool(s, QStringLiteral("SaveImages"), camera.saveImages);
  ini.SetInt(s, QStringLiteral("NumTools"), int(camera.tools.size()));
}

void CJobFileWriter::Write(CIniFile& ini, const CJobSaveInput& in) {
  static const std::vector<CCamera*> kNoCameras;
  static const std::vector<CJobDeviceEntry> kNoDevices;
  const std::vector<CCamera*>& cameras = in.cameras ? *in.cameras : kNoCameras;
  const QString general = QStringLiteral("General");
  ini.SetString(general, QStringLiteral("Sig"), QLatin1String(JobFile::kSignature));
  ini.SetInt(general, QStringLiteral("FileVersion"), JobFile::kFileVersion);
  ini.SetInt(general, QStringLiteral("NumCameras"), int(cameras.size()));
  if (in.writeDataFile && in.dataFileDefinition) {
    const QString file = QStringLiteral("File");
    ini.SetBool(file, QStringLiteral("Used"), true);
    ini.SetString(file, QStringLiteral("DataFile"), in.dataFilePath);
    in.dataFileDefinition->Save(ini, file, QStringLiteral("Format."));
  }
  for (int i = 0; i < int(cameras.size()); ++i) {
    const CCamera& camera = *cameras[size_t(i)];
    WriteCamera(ini, CameraSection(i), camera);
    for (int j = 0; j < int(camera.tools.size()); ++j) camera.tools[size_t(j)]->Save(ini, ToolSection(i, j));
  }
  const CMasterToolProperties master;
  (in.masterTool ? *in.masterTool : master).Save(ini, QStringLiteral("MasterTool"));
  const QString dfs = QStringLiteral("DataFileSettings");
  const CDataFileSettings noColumns;
  const CDataFileSettings& columns = in.dataFileSettings ? *in.dataFileSettings : noColumns;
  for (unsigned n = 1; n <= 4; ++n) {
    ini.SetInt(dfs, QStringLiteral("FieldNum.%1").arg(n), columns.m_columnFields[n - 1]);
    // Names taken from the data file's first record are its record text made wide: the job
    // keeps their bytes, as it keeps a typed name's characters.
    const QString& name = columns.m_columnNames[n - 1];
    ini.SetString(dfs, QStringLiteral("FieldName.%1").arg(n),
                  columns.m_namesInFirstRecord ? FileTextOfBytes(name) : name);
  }
  ini.SetBool(dfs, QStringLiteral("RecordZeroFieldNames"), columns.m_namesInFirstRecord);
  const auto writeDevices = [&ini](const QString& kind, const std::vector<CJobDeviceEntry>& list) {
    unsigned n = 1;
    for (const CJobDeviceEntry& e : list) {
      if (e.id == 0) break;
      const QString section = QStringLiteral("Device.%1.%2").arg(kind).arg(n++);
      ini.SetInt(section, QStringLiteral("Id"), e.id);
      ini.SetBool(section, QStringLiteral("Enabled"), e.enabled);
    }
  };
  writeDevices(QStringLiteral("Diverter"), in.diverters ? *in.diverters : kNoDevices);
  writeDevices(QStringLiteral("Printer"), in.printers ? *in.printers : kNoDevices);
}

// --- Reader ---------------------------------------------------------------------------------

CJobFileReader::CJobFileReader(CIniFile& ini, const CSettings& settings, IJobLoadHost& host)
    : m_ini(ini), m_settings(settings), m_host(host) {}

QString CJobFileReader::CheckHeader(const QString& path) {
  QString sig, format, text;
  m_ini.GetString(QStringLiteral("General"), QStringLiteral("Sig"), sig);
  if (sig != QLatin1String(JobFile::kSignature)) {
    LoadResStringPart(format, 40008, 0);
    FormatString(text, format, path);
    return text;
  }
  int version = 0;
  m_ini.GetInt(QStringLiteral("General"), QStringLiteral("FileVersion"), version);
  if (version != JobFile::kFileVersion) {
    LoadResStringPart(format, 40008, 1);
    FormatString(text, format, path, version);
    return text;
  }
  return {};
}

void CJobFileReader::CheckDuplicateSections() {
  QSet<QString> seen;
  CIniSectionIterator it(m_ini);
  QString name;
  while (it.Next(name) == 0) {
    if (seen.contains(name))
      m_host.LogError(QStringLiteral("Job file: section [%1] appears more than once; only the first is read.").arg(name));
    seen.insert(name);
  }
}

void CJobFileReader::ReadCameras(std::vector<CCamera*>& out) {
  CheckDuplicateSections();
  int count = 0;
  m_ini.GetInt(QStringLiteral("General"), QStringLiteral("NumCameras"), count);
  if (count < 0) {
    m_host.LogError(QStringLiteral("Job file: NumCameras=%1 is not a camera count; no camera is loaded.").arg(count));
    count = 0;
  } else if (count > JobFile::kMaxCameras) {
    m_host.LogError(QStringLiteral("Job file: NumCameras=%1 is more than a job can hold; only the first %2 are read.")
                        .arg(count)
                        .arg(JobFile::kMaxCameras));
    count = JobFile::kMaxCameras;
  }
  for (int i = 0; i < count; ++i) {
    if (!m_ini.FindSection(CameraSection(i))) {
      m_host.LogError(QStringLiteral("Job file: section [%1] is missing; that camera is not loaded.").arg(CameraSection(i)));
      continue;
    }
    if (CCamera* camera = ReadCamera(i, out)) out.push_back(camera);
  }
}

CCamera* CJobFileReader::ReadCamera(int i, const std::vector<CCamera*>& loaded) {
  const QString s = CameraSection(i);
  CIniFile& ini = m_ini;
  int kind = 0;
  ini.GetInt(s, QStringLiteral("Type"), kind);
  int serial = -1;
  const bool hasSerial = ini.GetInt(s, QStringLiteral("Serial"), serial) == ZV_INI_OK;

  // 1. A connected camera of the same kind and serial number, else a new job camera.
  CCamera* camera = nullptr;
  const bool areaOrScan = kind == CCamera::KIND_USB || kind == CCamera::KIND_GIGE_AREA || kind == CCamera::KIND_GIGE_LINESCAN;
  if (areaOrScan && hasSerial) camera = m_host.TakeAvailableCamera(kind, serial);
  if (!camera) {
    switch (kind) {
      case CCamera::KIND_USB: camera = new CUsbCamera(m_settings); break;
      case CCamera::KIND_GIGE_AREA: camera = new CGigEAreaCamera(m_settings); break;
      case CCamera::KIND_GIGE_LINESCAN: camera = new CGigELineScanCamera(m_settings); break;
      case CCamera::KIND_EXTERNAL: camera = new CExternalCamera(m_settings); break;
      default:
        m_host.LogError(QStringLiteral("An Error occurred loading a camera.\n   The job was created using a newer "
                                       "version of software.\n   The camera wasn't loaded."));
        return nullptr;
    }
  }

  // 2. Number, trigger and exposure.
  camera->invertImages = false;
  camera->orientation = 0;
  ini.GetInt(s, QStringLiteral("Number"), camera->number);
  const auto numberTaken = [&loaded](int number) {
    return std::any_of(loaded.begin(), loaded.end(), [number](const CCamera* c) { return c->number == number; });
  };
  if (camera->number < 1 || camera->number > JobFile::kMaxCameras || numberTaken(camera->number)) {
    m_host.LogError(QStringLiteral("Job file: camera %1 of section [%2] is not a free camera number from 1 to %3; "
                                   "the camera is not loaded.")
                        .arg(camera->number)
                        .arg(s)
                        .arg(JobFile::kMaxCameras));
    camera->number = -1;
    if (camera->GetDevice())
      m_host.ReturnAvailableCamera(camera);  // a connected camera goes back to the available list
    else
      delete camera;
    return nullptr;
  }
  camera->resultRoutes.SetCameraNumber(camera->number);
  ini.GetInt(s, QStringLiteral("Trigger"), camera->triggerMode);
  ini.GetInt(s, QStringLiteral("Exposure"), camera->exposure);
  if (kind == CCamera::KIND_USB || kind == CCamera::KIND_GIGE_AREA) {
    bool inMicroSecs = false;
    ini.GetBool(s, QStringLiteral("ExpIsInMicroSecs"), inMicroSecs);
    if (!inMicroSecs) {
      // Old units; a value that cannot be converted into microseconds is capped.
      const double us = camera->exposure * 28.5 + 1;
      camera->exposure = us >= double(INT_MAX) ? INT_MAX : us <= double(INT_MIN) ? INT_MIN : int(us);
    }
  } else if (kind == CCamera::KIND_GIGE_LINESCAN) {
    camera->exposure = m_settings.LineScanDefaults.Exposure;
  }

  // 3. Gain, image turns, trigger delay and slot.
  ini.GetInt(s, QStringLiteral("Gain"), camera->gain);
  ini.GetBool(s, QStringLiteral("InvertImages"), camera->invertImages);
  int orientation = 0;
  ini.GetInt(s, QStringLiteral("Orientation"), orientation);
  if (orientation < 0 || orientation > 3) {
    m_host.LogError(QStringLiteral("Job file: camera %1 has orientation %2; it is shown upright.")
                        .arg(camera->number)
                        .arg(orientation));
    orientation = 0;
  }
  camera->orientation = orientation;
  if (ini.GetInt(s, QStringLiteral("TriggerDealy"), camera->triggerDelay) == ZV_INI_MISSING) {
    m_host.GetCameraSlotSettings(camera->number - 1, camera->triggerDelay, camera->slotNumber);
  } else {
    ini.GetInt(s, QStringLiteral("SlotNum"), camera->slotNumber);
  }

  // 4. The camera's own search rectangle (older jobs).
  bool rectInTools = false, rectActive = false;
  ini.GetBool(s, QStringLiteral("SearchRectInTools"), rectInTools);
  ini.GetBool(s, QStringLiteral("SearchRectActive"), rectActive);
  CRect rect;
  if (rectActive) {
    QString text;
    ini.GetString(s, QStringLiteral("SearchRect"), text);
    const QStringList parts = text.split(QLatin1Char(','));
    int v[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4 && k < parts.size(); ++k) {
      if (CIniFile::ConvertInt(parts[k].trimmed(), v[k]) != ZV_INI_OK) v[k] = 0;
    }
    if (v[2] < 0 || v[3] < 0 || qint64(v[0]) + v[2] > INT_MAX || qint64(v[1]) + v[3] > INT_MAX) v[2] = v[3] = 0;
    RectFromPosSize(v[0], v[1], v[2], v[3], rect);
    const QSize size = camera->GetImageSize();
    if (kind != CCamera::KIND_EXTERNAL && !InsideImage(rect, size)) {
      const bool left = ClipToImage(rect, size);
      m_host.LogError(QStringLiteral("Job file: camera %1's search rectangle lies outside its %2 x %3 image; %4.")
                          .arg(camera->number)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(left ? QStringLiteral("it is cut to the image") : QStringLiteral("it is not used")));
      if (!left) {
        rectActive = false;
        rect = CRect();
      }
    }
  }

  // 5. Decoding, snapshots, lighting calibration.
  ini.GetBool(s, QStringLiteral("Decode"), camera->decode);
  camera->saveImages = false;
  ini.GetBool(s, QStringLiteral("SaveImages"), camera->saveImages);
  bool lightLoaded = false;
  {
    CLightCalibrationBlock& lc = camera->lightCalibration;
    std::lock_guard<std::mutex> lock(lc.mutex);
    lc.enabled = false;
    QString name;
    ini.GetBool(s, QStringLiteral("LC.Enable"), lc.enabled);
    ini.GetString(s, QStringLiteral("LC.FileName"), name);
    lc.calibration.SetFileName(name);
    if (lc.enabled && !name.isEmpty()) {
      const CPerfTime start;
      lightLoaded = lc.calibration.Load() == 0;
      ZvDebug::Output(QString::asprintf("Light load: %f\n", SecondsSince(start)));
    }
  }

  // 6. Geometry calibration.
  {
    CGeoCalibrationBlock& geo = camera->geoCalibration;
    bool enabled = false;
    QString name;
    ini.GetBool(s, QStringLiteral("Geo.Enable"), enabled);
    ini.GetString(s, QStringLiteral("Geo.FileName"), name);
    {
      std::lock_guard<std::mutex> lock(geo.mutex);
      geo.enabled = enabled;
      geo.fileName = name;
      if (!enabled || name.isEmpty()) geo.pendingLoad = 0;
    }
    if (enabled && !name.isEmpty()) m_host.LoadGeoCalibration(*camera);
  }

  // 7. The kind's own keys.
  if (kind == CCamera::KIND_USB || kind == CCamera::KIND_GIGE_AREA) {
    auto read = [&](int& serialNumber, bool& companding, int& vRef, bool& led) {
      if (hasSerial) serialNumber = serial;
      companding = false, vRef = 4, led = true;
      ini.GetBool(s, QStringLiteral("Companding"), companding);
      ini.GetInt(s, QStringLiteral("VRef"), vRef);
      ini.GetBool(s, QStringLiteral("EnableLED"), led);
    };
    if (kind == CCamera::KIND_USB) {
      auto* c = static_cast<CUsbCamera*>(camera);
      read(c->serialNumber, c->companding, c->vRef, c->enableLed);
    } else {
      auto* c = static_cast<CGigEAreaCamera*>(camera);
      read(c->serialNumber, c->companding, c->vRef, c->enableLed);
      c->imageSize = 0;
      ini.GetInt(s, QStringLiteral("ImageSize"), c->imageSize);
      if (!c->GetDevice()) {
        c->macAddress.clear();
        ini.GetString(s, QStringLiteral("MacAddress"), c->macAddress);
      }
    }
  } else if (kind == CCamera::KIND_GIGE_LINESCAN) {
    auto* c = static_cast<CGigELineScanCamera*>(camera);
    if (hasSerial) c->serialNumber = serial;
    c->numScanLines = 1800, c->startPixel = 0, c->numPixels = 2048;
    if (!c->GetDevice()) {
      c->macAddress.clear();
      ini.GetString(s, QStringLiteral("Det.MacAddress"), c->macAddress);
    }
    ini.GetInt(s, QStringLiteral("Det.NumScanLines"), c->numScanLines);
    ini.GetInt(s, QStringLiteral("Det.StartPixel"), c->startPixel);
    ini.GetInt(s, QStringLiteral("Det.NumPixels"), c->numPixels);
  } else if (kind == CCamera::KIND_EXTERNAL) {
    CExternalCameraReader& r = static_cast<CExternalCamera*>(camera)->Serial();
    r.SetCameraNumber(camera->number);
    ini.GetString(s, QStringLiteral("Det.Serial.ComPort"), r.m_portName);
    ini.GetInt(s, QStringLiteral("Det.Serial.Baud"), r.m_baudRate);
    ini.GetInt(s, QStringLiteral("Det.Serial.DataBits"), r.m_dataBits);
    ini.GetInt(s, QStringLiteral("Det.Serial.Parity"), r.m_parity);
    ini.GetInt(s, QStringLiteral("Det.Serial.StopBits"), r.m_stopBits);
    ini.GetInt(s, QStringLiteral("Det.Serial.Handshake"), r.m_handshake);
    ini.GetBool(s, QStringLiteral("Det.Serial.LogRcvs"), r.m_logReceives);
  }

  // 8. A lighting calibration of another size than the sensor is reported and kept.
  if (lightLoaded) {
    const QSize sensor = camera->GetSensorSize();
    const CLightCalibration& cal = camera->lightCalibration.calibration;
    if (sensor.width() != cal.GetWidth() || sensor.height() != cal.GetHeight())
      m_host.LogError(QString::asprintf("Light calibration loading error.\n   Camera: %d\n   Image size (%d x %d) doesn't "
                                        "match calibration size (%d x %d)",
                                        camera->number, sensor.width(), sensor.height(), cal.GetWidth(),
                                        cal.GetHeight()));
  }

  // 9-10. Result routes, then the device or the port.
  m_host.BindResultRoutes(*camera);
  if (m_host.OpenDevices()) {
    if (camera->GetDevice()) {
      camera->ConfigureDevice();
      m_host.SetCameraConnected(camera->number - 1, true, kind == CCamera::KIND_EXTERNAL);
    } else if (kind == CCamera::KIND_EXTERNAL) {
      const bool failed = static_cast<CExternalCamera*>(camera)->OpenPort();
      m_host.SetCameraConnected(camera->number - 1, !failed, true);
    }
  }

  // 11-12. Tools, then decoding.
  ReadTools(*camera, i, !rectInTools, rectActive, rect);
  if (!camera->tools.empty()) {
    camera->StartDecoding();
    m_host.BindResultRoutes(*camera);
  }
  return camera;
}

void CJobFileReader::ReadTools(CCamera& camera, int i, bool useCameraRect, bool rectActive, const CRect& rect) {
  const QString s = CameraSection(i);
  int count = 0;
  m_ini.GetInt(s, QStringLiteral("NumTools"), count);
  if (count < 0) {
    m_host.LogError(QStringLiteral("Job file: camera %1 has NumTools=%2; no tool is loaded.").arg(camera.number).arg(count));
    return;
  }
  if (count > JobFile::kMaxToolsPerCamera) {
    m_host.LogError(QStringLiteral("Job file: camera %1 has NumTools=%2, more than a camera can hold; only the first %3 "
                                   "are read.")
                        .arg(camera.number)
                        .arg(count)
                        .arg(JobFile::kMaxToolsPerCamera));
    count = JobFile::kMaxToolsPerCamera;
  }
  const QSize size = camera.GetImageSize();
  for (int j = 0; j < count; ++j) {
    const QString section = ToolSection(i, j);
    if (!m_ini.FindSection(section)) {
      m_host.LogError(QStringLiteral("Job file: section [%1] is missing; that tool is not loaded.").arg(section));
      continue;
    }
    std::unique_ptr<CTool> tool =
        CTool::CreateFromJob(m_ini, section, camera.number, m_settings, useCameraRect, rectActive, rect);
    if (!tool) {
      m_host.LogError(QStringLiteral("An Error occurred loading a tool.\n   The job was created using a newer version "
                                     "of software.\n   The tool wasn't loaded."));
      continue;
    }
    if (tool->searchRectActive && camera.GetKind() != CCamera::KIND_EXTERNAL && !tool->isRelSearchRect &&
        !InsideImage(tool->searchRect, size)) {
      const bool left = ClipToImage(tool->searchRect, size);
      m_host.LogError(QStringLiteral("Job file: the search rectangle of tool \"%1\" (camera %2) lies outside the %3 x %4 "
                                     "image; %5.")
                          .arg(tool->GetName())
                          .arg(camera.number)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(left ? QStringLiteral("it is cut to the image")
                                    : QStringLiteral("the tool reads the whole image")));
      if (!left) tool->searchRectActive = false;
    }
    camera.tools.push_back(std::move(tool));
  }
}

void CJobFileReader::ReadMasterTool(CMasterToolProperties& master) { master.Load(m_ini, QStringLiteral("MasterTool")); }

void CJobFileReader::ReadDataFileSettings(CDataFileSettings& settings) {
  const QString s = QStringLiteral("DataFileSettings");
  for (unsigned n = 1; n <= 4; ++n) {
    m_ini.GetInt(s, QStringLiteral("FieldNum.%1").arg(n), settings.m_columnFields[n - 1]);
    m_ini.GetString(s, QStringLiteral("FieldName.%1").arg(n), settings.m_columnNames[n - 1]);
  }
  m_ini.GetBool(s, QStringLiteral("RecordZeroFieldNames"), settings.m_namesInFirstRecord);
  // The names read are the configured ones (Data File Options shows them while the names
  // do not come from the first record) and the current ones; names from the first record
  // are that record's bytes made wide again (see the writer).
  settings.m_configuredNames = settings.m_columnNames;
  if (settings.m_namesInFirstRecord)
    for (QString& name : settings.m_columnNames) name = BytesOfFileText(name);
}

void CJobFileReader::ReadDevices(const QString& kind, std::vector<CJobDeviceEntry>& out) {
  out.clear();
  // One section per device id at most: a file cannot make the list grow without bound.
  constexpr unsigned kMaxEntries = 256;
  for (unsigned n = 1; n <= kMaxEntries; ++n) {
    const QString section = QStringLiteral("Device.%1.%2").arg(kind).arg(n);
    CJobDeviceEntry e;
    if (m_ini.GetInt(section, QStringLiteral("Id"), e.id) == ZV_INI_MISSING) break;
    m_ini.GetBool(section, QStringLiteral("Enabled"), e.enabled);
    out.push_back(e);
  }
}

bool CJobFileReader::ReadDataFile(QString& path, CDataFileDefinition& definition) {
  const QString s = QStringLiteral("File");
  bool used = false;
  m_ini.GetBool(s, QStringLiteral("Used"), used);
  if (!used) return false;
  // A key the job does not hold takes the default of its data-file type, not of a bare
  // layout (a csv without its delimiters would read every line as one field).
  CDataFileDefinition probe;
  probe.Load(m_ini, s, QStringLiteral("Format."));
  QString type;
  const bool typed = m_ini.GetString(s, QStringLiteral("Format.FileType"), type) == 0 && !type.isEmpty();
  definition = typed ? CFileDataTypeSettings::BuiltInLayout(probe.FileType) : CDataFileDefinition();
  definition.Load(m_ini, s, QStringLiteral("Format."));
  path.clear();
  m_ini.GetString(s, QStringLiteral("DataFile"), path);
  return true;
}
