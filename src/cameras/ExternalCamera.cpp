#include "ExternalCamera.h"

#include "core/AppCore.h"
#include "core/PostedMsg.h"
#include "core/TextUtil.h"

namespace {
void PostWorkerLog(int cameraNumber, bool error, const QString& text) {
  KovAppCore* app = GetAppCore();
  if (!app) return;
  auto* msg = new CSerialTextMsg();
  msg->cameraNumber = cameraNumber;
  msg->error = error;
  msg->text = text;
  app->PostToView(WM_WORKER_LOG, msg);
}
}  // namespace

// --- Port -----------------------------------------------------------------------------------

CExternalCameraPort::CExternalCameraPort(int cameraNumber, bool logReceives, char delimiter)
    : m_cameraNumber(cameraNumber), m_logReceives(logReceives), m_delimiter(uint8_t(delimiter)) {}

CExternalCameraPort::~CExternalCameraPort() {
  // The listener calls OnSerialEvent of this class: stop it while this part still exists.
  m_closing.store(true);
  Close();
}

void CExternalCameraPort::OnSerialEvent(uint32_t /*events*/, uint32_t errors) {
  if (errors != 0)
    PostWorkerLog(m_cameraNumber, true,
                  QString::asprintf("Camera %d serial error. (%u, %x)", m_cameraNumber, errors, errors));
  uint8_t chunk[kChunkSize];
  while (!m_closing.load()) {
    uint32_t count = 0;
    Read(chunk, kChunkSize, &count, INFINITE);
    if (count == 0) break;
    if (m_logReceives) PostWorkerLog(m_cameraNumber, false, FormatReceiveLog(m_cameraNumber, chunk, int(count)));
    QStringList lines;
    int overlong = 0;
    // A delimiter of 0 never ends a line: NUL bytes are stored as '@' before the test.
    m_buffer.Add(chunk, int(count), m_delimiter.load(), lines, overlong);
    if (overlong > 0)
      PostWorkerLog(m_cameraNumber, true,
                    QString::asprintf("Camera %d: line longer than %d bytes without its delimiter; "
                                      "dropped up to the next delimiter.",
                                      m_cameraNumber, CExternalLineBuffer::kMaxLineLength));
    for (const QString& line : lines) {
      KovAppCore* app = GetAppCore();
      if (!app) continue;
      auto* msg = new CTextMsg(WM_CAM_DECODE_RESULT_NOIMAGE);
      msg->number = m_cameraNumber;
      msg->text = line;
      app->PostToView(WM_CAM_DECODE_RESULT_NOIMAGE, msg);
    }
  }
}

// --- Reader ---------------------------------------------------------------------------------

CExternalCameraReader::CExternalCameraReader(int cameraNumber, const CExternalCameraDefaults* settings)
    : m_cameraNumber(cameraNumber), m_settings(settings) {
  if (m_settings) {
    m_portName = m_settings->PortName;
    m_baudRate = m_settings->BaudRate;
    m_dataBits = m_settings->DataBits;
    m_parity = m_settings->Parity;
    m_stopBits = m_settings->StopBits;
    m_handshake = m_settings->Handshake;
  }
}

CExternalCameraReader::~CExternalCameraReader() { ClosePort(); }

void CExternalCameraReader::ClosePort() { m_port.reset(); }

void CExternalCameraReader::RefreshLineDelimiter() {
  if (m_port && m_settings) m_port->SetLineDelimiter(m_settings->LineDelimiter);
}

bool CExternalCameraReader::OpenPort() {
  ClosePort();
  KovAppCore* app = GetAppCore();
  auto port = std::make_unique<CExternalCameraPort>(m_cameraNumber, m_logReceives,
                                                    m_settings ? m_settings->LineDelimiter : char(10));
  if (port->Open(m_portName, nullptr, 0, 0) != 0) {
    if (app) app->LogErrorF("External Camera: Error opening serial port.\n   Camera: %d", m_cameraNumber);
    return true;
  }
  if (port->Configure(m_baudRate, m_dataBits, m_parity, m_stopBits) != 0) {
    if (app) app->LogErrorF("External Camera: Error setting up serial port.\n   Camera: %d", m_cameraNumber);
    return true;
  }
  if (port->SetFlowControl(m_handshake) != 0) {
    if (app) app->LogErrorF("External Camera: Error setting up serial handshake.\n   Camera: %d", m_cameraNumber);
    return true;
  }
  const int actual = port->GetBaudRate();
  if (actual != m_baudRate && app)
    app->LogWarningF("External camera: Baudrate mismatch.\n   Camera: %d\n   Expected baud: %d, Actual baud: %d",
                     m_cameraNumber, m_baudRate, actual);
  m_port = std::move(port);
  return false;
}

void CExternalCameraReader::HandleSerialRead(const QString& line, bool& pass, QString& trimmed) const {
  const QString trimSet = m_settings ? m_settings->TrimChars : QString();
  qsizetype end = line.size();
  while (end > 0 && trimSet.contains(line.at(end - 1))) --end;
  qsizetype start = 0;
  while (start < end && trimSet.contains(line.at(start))) ++start;
  trimmed = line.mid(start, end - start);

  KovAppCore* app = GetAppCore();
  if (m_logReceives && app) {
    app->LogNoticeF("Camera %d serial read", m_cameraNumber);
    app->LogNoticeF("   Data: %s\n   Trimmed: %s", qPrintable(HexDump(line)), qPrintable(HexDump(trimmed)));
  }

  // The line is the reader's bytes made wide; the fail code is the settings file's text,
  // compared as the bytes it is written as.
  pass = trimmed != (m_settings ? BytesOfFileText(m_settings->FailCode) : QString());
  int maskLength = 0;
  if (pass && m_fixedLengthRule && m_fixedLengthRule(maskLength)) {
    pass = trimmed.size() == maskLength;
    if (!pass && m_logReceives && app) app->LogNoticeF("   FAILED DUE TO FIXED LENGTH");
  }
}
