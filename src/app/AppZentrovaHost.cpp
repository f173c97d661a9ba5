#include "AppZentrovaHost.h"

#include "AppSubsystems.h"
#include "cameras/Camera.h"
#include "core/AppCore.h"
#include "datafile/DataFileFront.h"

namespace {
// A reader of the loaded data file for one worker thread; the data file stays loaded
// while the missed-record report runs (its dialog is modal).
class CAppRecordReader : public IRecordReader {
 public:
  explicit CAppRecordReader(CDataSource* source) : m_source(source), m_reader(source->CreateReader()) {}
  ~CAppRecordReader() override { delete m_reader; }
  bool ReadRecord(int index, QStringList& fields) override {
    if (!m_reader || index < 0 || index >= m_source->GetRecordCount()) return false;
    QList<QByteArray> bytes;
    CDataFileFront::ReadRecordAsText(*m_source, *m_reader, index, bytes);
    fields.clear();
    for (const QByteArray& b : bytes) fields << QString::fromLatin1(b);
    return true;
  }

 private:
  CDataSource* m_source;
  CDataSourceReader* m_reader;
};
}  // namespace

CAppZentrovaHost::CAppZentrovaHost(CAppSubsystems& app) : m_app(app) {}
CAppZentrovaHost::~CAppZentrovaHost() = default;

QString CAppZentrovaHost::GetLineSettingsPath() const {
  KovAppCore* app = GetAppCore();
  if (app && !app->m_lineSettingsPath.isEmpty()) return app->m_lineSettingsPath;
  return app ? app->GetProgramFolder() + QStringLiteral("Settings.ini") : QStringLiteral("Settings.ini");
}

QString CAppZentrovaHost::GetIoSetupPath() const {
  KovAppCore* app = GetAppCore();
  if (app && !app->m_ioSetupPath.isEmpty()) return app->m_ioSetupPath;
  return app ? app->GetProgramFolder() + QStringLiteral("IoSetup.ini") : QStringLiteral("IoSetup.ini");
}

std::vector<CJobCameraInfo> CAppZentrovaHost::GetJobCameras() const {
  std::vector<CJobCameraInfo> out;
  for (const CCamera* camera : m_app.GetJobCameras()) {
    CJobCameraInfo info;
    info.number = camera->number;
    info.slotIndex = camera->slotNumber;
    info.triggerDelay = camera->triggerDelay;
    for (const auto& tool : camera->tools)
      if (tool && tool->matchSettings) info.tools.push_back(tool->matchSettings.get());
    out.push_back(info);
  }
  return out;
}

int CAppZentrovaHost::GetDataFileRecordCount() const {
  const CDataSource* source = m_app.GetDataSource();
  return source ? source->GetRecordCount() : 0;
}

bool CAppZentrovaHost::GetRecordFields(int index, QStringList& fields) const { return m_app.GetRecordFields(index, fields); }

void CAppZentrovaHost::CenterRecordInDataPane(int index) { m_app.CenterRecordInDataPane(index); }

bool CAppZentrovaHost::MatchOcrAddressRead(int cameraNumber, const QString& readText, const QStringList& fields) {
  // The read and the record's fields reach the engine as 8-bit text made wide; the match
  // compares that 8-bit text, the data file's bytes. A character beyond 255 among them is
  // its byte in the file's page: one the page cannot hold becomes "*", never the "?"
  // that the match takes for any character.
  const CRecordText text = m_app.GetDataFileFront().RecordText();
  COcrAddressMatch read;
  read.m_cameraNumber = cameraNumber;
  read.m_read = text.WideBytes(readText);
  QList<QByteArray> expected;
  expected.reserve(fields.size());
  for (const QString& field : fields) expected.append(text.WideBytes(field));
  return m_app.MatchRead(read, expected);
}

int CAppZentrovaHost::FindRecordByKey(const QString& key) {
  // The engine's keys are 8-bit text made wide, compared as the record texts hold them.
  return m_app.GetDataFileFront().FindRecordByReadKey(key);
}

std::unique_ptr<IRecordReader> CAppZentrovaHost::CreateRecordReader() {
  CDataSource* source = m_app.GetDataSource();
  if (!source) return nullptr;
  return std::make_unique<CAppRecordReader>(source);
}
