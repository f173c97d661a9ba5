#pragma once
// The whole line around the real program: a temporary program folder with the line's
// files (Settings.ini, IoSetup.ini, a job with an external code reader and a csv data
// file, the result-output settings), a simulated I/O controller and a simulated printer
// on loopback addresses of their own (127.0.20.x), the reader on a pseudo-terminal and a
// client of the TCP result output. The program is started as a user starts it, driven
// through its controller, printer and reader, and its files are read back.
//
// Line layout (6 slots, every slot shifts on sensor 1):
//   slot 1  the piece enters and is read
//   slot 3  printer 1 (id 401) prints on sensor 12
//   slot 4  diverter 1 (id 1, output 2) diverts on sensor 14
//   slot 5  done on sensor 15
//   slot 6  removed on sensor 16
//
// A line may also have a camera: a simulated USB camera (reached through ZV_USB_SIM) or a
// simulated network area-scan camera (on 127.0.20.<10n+3>, found by discovery on a port
// of its own given by ZV_GIGE_PORT). It is camera 2, triggered by the controller's output
// 0x2008 when the piece is at slot 2, and its picture of the piece's printed code is
// decoded by the job's Data Matrix tool "Code". Its tool is then the job's master tool
// (its read is the record key) and the reader's tool must match it.
//
// Runs are seeded: every random choice of a case (what the reader sends, the garbage it
// injects, where a fault happens) comes from a generator made from Seed(), which is
// ZV_LINE_SEED when set, so a failing run is replayed by setting it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <algorithm>
#include <functional>
#include <optional>
#include <random>

#include "peers/PtyPair.h"
#include "peers/SimController.h"
#include "peers/SimNetworkCamera.h"
#include "peers/SimPrinter.h"
#include "peers/SimUsbCamera.h"
#include "support/TestSupport.h"
#include "vision/SymbolRenderer.h"

namespace zvline {

inline QString ProgramPath() { return QCoreApplication::applicationDirPath() + "/../zentrova"; }

// A test of the whole program: skipped where the program is not built.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QFileInfo::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  }
};

inline unsigned Seed(unsigned fallback) {
  const QByteArray s = qgetenv("ZV_LINE_SEED");
  return s.isEmpty() ? fallback : unsigned(s.toULong());
}

// A port nothing listens on now, chosen by the system.
using zvtest::FreeTcpPort;

// The program's sensor roles on this line. kBarrier is an input no slot uses: the
// controller's frames are handled one after the other, so once the program has traced
// that event, every event sent before it has been handled whole.
enum Sensor { kShift = 1, kPrint = 12, kDivert = 14, kDone = 15, kRemove = 16, kBarrier = 99 };

// How long the harness waits for something the program does at once (a piece entering, a
// read arriving, an acknowledgement): far beyond what a busy machine or a sanitizer build
// needs, so that only a fault runs into it.
constexpr int kLimitMs = 60000;

class LineProgram {
 public:
  // n picks this run's addresses (127.0.20.<10n+1> controller, <10n+2> printer, <10n+3>
  // network camera for n up to 24; 127.0.22.<10(n-25)+1...> from 25 to 49, 127.0.23.<...>
  // from 50 to 74), so the cases of
  // one test program never share a peer address. Each test uses a number of its own.
  explicit LineProgram(int n)
      : controller(Address(n, 1)), printer(Address(n, 2), 0), m_cameraAddress(Address(n, 3)) {
    printer.SetStatusOnConnect(1);
    m_resultPort = FreeTcpPort();
  }
  ~LineProgram() { Kill(); }

  // The address of line n's peer k (1 controller, 2 printer, 3 network camera).
  static QString Address(int n, int k) {
    if (n < 25) return QString("127.0.20.%1").arg(10 * n + k);
    return QString("127.0.%1.%2").arg(n < 50 ? 22 : 23).arg(10 * ((n - 25) % 25) + k);
  }

  // The cameras' serial numbers, the controller output id that triggers the camera and
  // the controller ticks between its triggers (also the interval the camera measures).
  static constexpr int kUsbSerial = 2020;
  static constexpr int kNetworkSerial = 2021;
  static constexpr int kNetworkWidth = 752;
  static constexpr int kCameraTriggerId = 30;
  static constexpr int kCameraTickStep = 100;

  // Puts the simulated USB camera on the line (before WriteFiles).
  bool AddUsbCamera() {
    if (!m_usbFolder.isValid()) return Fail("no folder for the USB camera");
    usbCamera = std::make_unique<zvtest::SimUsbCamera>(m_usbFolder.path(), QStringLiteral("line"), kUsbSerial);
    if (!usbCamera->IsListening()) return Fail("the USB camera does not listen");
    // Every code of the data file has the same length, so one search rectangle fits all.
    zvtest::RenderedSymbol sample;
    if (!RenderCode("K001", sample)) return false;
    m_searchRect = sample.searchRect;
    return true;
  }

  // Puts the simulated network camera on the line (before WriteFiles): an area-scan
  // camera with 752 x 480 pictures that sends one for each trigger.
  bool AddNetworkCamera() {
    zvtest::SimNetworkCameraConfig config;
    config.address = m_cameraAddress;
    config.discoveryPort = zvtest::SimNetworkCamera::FreePort();
    config.kind = '2';
    config.serial = kNetworkSerial;
    config.width = kNetworkWidth;
    config.height = 480;
    config.framesOnTrigger = true;
    if (config.discoveryPort == 0) return Fail("no discovery port");
    networkCamera = std::make_unique<zvtest::SimNetworkCamera>(config);
    if (!networkCamera->Start()) return Fail("the network camera did not start");
    zvtest::RenderedSymbol sample;
    if (!RenderCode("K001", sample)) return false;
    m_searchRect = sample.searchRect;
    return true;
  }
  bool HasCamera() const { return usbCamera || networkCamera; }

  // The data file: its records "K001", "K002" ... (four digits from 1000 records on),
  // after a header row unless that is switched off (set before WriteFiles).
  int dataRecords = 20;
  bool dataHeader = true;
  // Text written after each record's third field ("Town 001" ...).
  QByteArray dataTownSuffix;
  // The folder of the program's trace (set before WriteFiles; empty: the line's folder).
  QString traceFolder;

  // Writes the line's files. Extra [System] lines and extra lines of the job's master
  // tool section (the key-field settings, e.g. "CheckDups=1") may be given.
  bool WriteFiles(const QByteArray& systemExtra = {}, const QByteArray& masterExtra = {}) {
    if (!pty.IsValid() || m_resultPort == 0) return Fail("no pseudo-terminal or result port");
    if (!controller.IsListening() && !controller.Listen()) return Fail("the controller cannot listen");
    if (printer.Port() == 0 && !printer.Listen()) return Fail("the printer cannot listen");
    const QByteArray dir = folder.Path().toUtf8();
    QByteArray s = "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=" + controller.Address().toLatin1() +
                   "\r\n[System]\r\nNum Slots=6\r\nAllow Print Pends=1\r\n" + systemExtra +
                   "[Debug]\r\nEnabled=1\r\nShow Timestamps=0\r\nDebug Filename=trace.txt\r\nDebug Folder=" +
                   (traceFolder.isEmpty() ? dir : traceFolder.toUtf8()) +
                   "/\r\n";
    if (HasCamera()) s += "[Camera 2]\r\nTrigger Id=" + QByteArray::number(kCameraTriggerId) + "\r\n";
    for (int n = 1; n <= 6; ++n) {
      s += "[Slot " + QByteArray::number(n) + "]\r\nShift Sensor=1\r\n";
      if (n == 3) s += "Print Sensor=12\r\nPrinter Id=401\r\nSlot Name=Printer\r\n";
      if (n == 4) s += "Divert Sensor=14\r\nDiverter Id=1\r\nSlot Name=Diverter\r\n";
      if (n == 5) s += "Done Sensor=15\r\n";
      if (n == 6) s += "Remove Sensor=16\r\n";
    }
    QByteArray io = "[Printer 1]\r\nid=401\r\nIP Address=" + printer.Address().toLatin1() +
                          "\r\nPort Number=" + QByteArray::number(printer.Port()) +
                          "\r\nRecord Mode=0\r\nMax Print Q Len=0\r\n"
                          "[Diverter 1]\r\nid=1\r\ncontroller=1\r\noutput=2\r\nEstop limbos=0\r\n";
    // Without addresses: the first network camera that answers is written in.
    if (networkCamera) io += "[GigE Cameras]\r\n";
    const QByteArray cfg = "[TCPResults]\r\nEnable=1\r\nLogConfig=0\r\nServerPortNo=" +
                           QByteArray::number(m_resultPort) +
                           "\r\nCamera.1.PassResult=[CameraNum]:P:[ReadResult][x0d]\r\n"
                           "Camera.1.FailResult=[CameraNum]:F:[x0d]\r\nCamera.1.ExternalDecodesOnly=1\r\n"
                           "[Camera.External.Default]\r\nSerial.Port=COM1\r\nFailCode=NOREAD\r\n";
    QByteArray data = dataHeader ? "Key,Name,Town\r\n" : "";
    for (int i = 1; i <= dataRecords; ++i)
      data += QString("K%1,Name %1,Town %1").arg(i, dataRecords > 999 ? 4 : 3, 10, QChar('0')).toLatin1() +
              dataTownSuffix + "\r\n";
    QByteArray job = "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=" +
                     QByteArray(HasCamera() ? "2" : "1") + "\r\n[File]\r\nUsed=1\r\n"
                     "Format.FileType=CSV\r\nDataFile=" + folder.File("data.csv").toUtf8() +
                     "\r\n[Camera.0]\r\nType=4\r\nNumber=1\r\nTrigger=1\r\nDet.Serial.ComPort=" +
                     pty.SlavePath().toUtf8() +
                     "\r\nDet.Serial.Baud=115200\r\nDet.Serial.LogRcvs=0\r\nNumTools=1\r\n[Camera.0.Tool.0]\r\n"
                     "Tool.Type=7\r\nTool.Name=Reader\r\n";
    if (HasCamera()) {
      // Camera 2 reads at slot 2 (index 1) on the controller's trigger; its Data Matrix
      // read is the key, and the reader's read must match it. The tool's time-out is far
      // beyond a read of these clear codes: a busy machine must not fail a piece.
      const cv::Rect& r = m_searchRect;
      job += "Tool.MatchToolName=Code\r\nTool.MismatchStops=0\r\n[Camera.1]\r\n" +
             (usbCamera ? "Type=0\r\nSerial=" + QByteArray::number(kUsbSerial)
                        : "Type=2\r\nImageSize=1\r\nSerial=" + QByteArray::number(kNetworkSerial)) +
             "\r\nNumber=2\r\nTrigger=1\r\nDecode=1\r\nSlotNum=1\r\nSearchRectInTools=1\r\nNumTools=1\r\n"
             "[Camera.1.Tool.0]\r\n"
             "Tool.Type=0\r\nTool.Name=Code\r\nTool.DecodeTimeout=60000\r\nTool.SearchRectActive=1\r\n"
             "Tool.SearchRect=" + QByteArray::number(r.x) + "," + QByteArray::number(r.y) + "," +
             QByteArray::number(r.width) + "," + QByteArray::number(r.height) + "\r\nDM.AutoLightDark=1\r\n";
    }
    // The key is field 1 of the data file.
    job += "[MasterTool]\r\nMasterToolName=" + QByteArray(HasCamera() ? "Code" : "Reader") + "\r\nKeyFieldNum=1\r\n" +
           masterExtra;
    return folder.Write("Settings.ini", s) && folder.Write("IoSetup.ini", io) &&
           folder.Write("ZentrovaSettings.cfg", cfg) && folder.Write("data.csv", data) &&
           folder.Write("line.cjb", job);
  }

  // Starts the peers (once) and the program on the job; waits until the controller is
  // set up, the printer linked and reporting that it prints, and the result output
  // carries reader lines.
  bool Start() {
    if (!controller.IsListening() && !controller.Listen()) return Fail("the controller cannot listen");
    if (printer.Port() == 0 && !printer.Listen()) return Fail("the printer cannot listen");
    const int printerLinks = printer.ConnectionCount();
    m_setupMark = controller.ReceivedCount();
    // Each run's trace on its own: the earlier one is kept for the failure messages.
    m_earlierTraces += ReadTrace();
    QFile::remove(TracePath());
    QProcessEnvironment env = zvtest::ProgramEnvironment(folder);
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) env.insert(it.key(), it.value());
    if (usbCamera) env.insert("ZV_USB_SIM", m_usbFolder.path());
    if (networkCamera) env.insert("ZV_GIGE_PORT", QString::number(networkCamera->Config().discoveryPort));
    program = std::make_unique<QProcess>();
    program->setProcessEnvironment(env);
    program->setProcessChannelMode(QProcess::SeparateChannels);
    program->start(ProgramPath(), {folder.File("line.cjb")});
    if (!program->waitForStarted(kLimitMs)) return Fail("the program did not start");
    if (!WaitControllerSetUp(1)) return Fail("the controller was not set up");
    if (!zvtest::WaitUntil([&] { return printer.ConnectionCount() > printerLinks && Traced("PrintStatus Msg: 1"); },
                           kLimitMs))
      return Fail("the printer was not linked");
    if (usbCamera && !zvtest::WaitUntil([&] { return usbCamera->IsArmed(); }, kLimitMs))
      return Fail("the USB camera was not armed for its trigger");
    if (networkCamera && !zvtest::WaitUntil([&] { return networkCamera->Acquiring(); }, kLimitMs))
      return Fail("the network camera was not started on triggers");
    return ConnectResults();
  }

  // The program sets a controller up a second after its power-up message: it asks for
  // the jumpers, sends the line's set-up and ends with a clear of the line. Waits until
  // the n-th set-up since this run started has ended with its clear.
  bool WaitControllerSetUp(int n) {
    return zvtest::WaitUntil([&] {
      const auto& frames = controller.Received();
      int setups = 0;
      bool inSetUp = false;
      for (size_t i = size_t(std::min<int>(m_setupMark, int(frames.size()))); i < frames.size(); ++i) {
        if (frames[i].Id() == 0x1001) inSetUp = true;
        if (frames[i].Id() == 0x101D && inSetUp) {
          inSetUp = false;
          ++setups;
        }
      }
      return setups >= n && controller.HasClient();
    }, kLimitMs);
  }

  // Connects the result-output client and waits until a reader line goes through. The
  // reader writes numbered warm-up lines until one comes back (the first ones may come
  // before the program reads its port, and are lost); the lines come back in the order
  // written, so once the last one written is back no other is still on its way.
  bool ConnectResults() {
    results.abort();
    if (!zvtest::WaitUntil([&] {
          errors += program->readAllStandardError();
          if (results.state() == QAbstractSocket::ConnectedState) return true;
          results.abort();
          results.connectToHost(QHostAddress::LocalHost, m_resultPort);
          return results.waitForConnected(200);
        }, kLimitMs))
      return Fail("the result output did not take a client");
    int written = 0;
    if (!zvtest::WaitUntil([&] {
          if (!pty.Write("WARM" + QByteArray::number(++written) + "\r\n")) return false;
          return zvtest::WaitUntil([&] {
            m_resultText += results.readAll();
            return m_resultText.contains("1:P:WARM");
          }, 500);
        }, kLimitMs))
      return Fail("no reader line reached the result output");
    const QByteArray last = "1:P:WARM" + QByteArray::number(written) + "\r";
    if (!zvtest::WaitUntil([&] {
          m_resultText += results.readAll();
          return m_resultText.contains(last);
        }, kLimitMs))
      return Fail("the last warm-up line did not reach the result output");
    m_resultText.clear();
    return true;
  }

  // One sensor event from the controller (not waited for).
  bool Sensor(int id) { return controller.SendMessage(0x2004, {id, 3, 1, 0, 40}) && controller.Flush(); }

  // One machine cycle: a piece enters (shift), the reader reads what is given, the
  // printer, diverter, done and remove sensors fire, each step once the program has
  // handled the one before. On a line with the USB camera, code is what is printed on the
  // entering piece (empty: nothing readable); the camera takes its picture at slot 2, in
  // the next cycle.
  bool Cycle(const QByteArray& readerLine, const QByteArray& code = {}) { return Enter(readerLine, code) && MoveOn(); }

  // The start of a cycle: a piece enters (shift) and is read (as Cycle).
  bool Enter(const QByteArray& readerLine, const QByteArray& code = {}) {
    const int entered = TraceCount("New Piece inserted in slot 1");
    if (!Sensor(kShift)) return false;
    if (!WaitWhileRunning([&] { return TraceCount("New Piece inserted in slot 1") > entered; }, kLimitMs))
      return Fail("the piece did not enter");
    if (!readerLine.isEmpty()) {
      // The read belongs to the piece that just entered: it must reach the engine before
      // the line moves on, as a reader's line does on a real line.
      const int reads = TracedTimes("Processing Cam1 read...");
      if (!pty.Write(readerLine)) return Fail("the reader write failed");
      if (!WaitTraced("Processing Cam1 read...", reads)) return Fail("the read did not reach the engine");
    }
    if (HasCamera()) {
      // The piece that entered in the cycle before is at the camera now.
      if (m_previousCode && !CameraRead(*m_previousCode)) return false;
      m_previousCode = code;
    }
    return true;
  }

  // The rest of a cycle once the piece is in: the print sensor, handled whole (what goes to
  // the printer for the piece there has been sent); then, once the printer has acknowledged
  // everything sent to it (on a line the piece takes far longer from the printer to the
  // diverter than the printer takes to acknowledge it), the diverter, done and remove
  // sensors.
  bool MoveOn() {
    if (!Sensors({kPrint})) return false;
    if (!WaitPrinterAcknowledged()) return false;
    return Sensors({kDivert, kDone, kRemove});
  }

  // Waits until the printer has acknowledged everything the program sent it (records,
  // keys and blanks), as traced by the program.
  bool WaitPrinterAcknowledged() {
    int sent = 0, acknowledged = 0;
    if (WaitWhileRunning([&] {
          const QString trace = Trace();
          sent = int(trace.count("SENT TO PRINTER"));
          acknowledged = int(trace.count("PrintAck rcvd") + trace.count("Printer Ack'd"));
          return acknowledged >= sent;
        }, kLimitMs))
      return true;
    return Fail(QString("the printer acknowledged %1 of the %2 prints sent to it").arg(acknowledged).arg(sent));
  }

  // Waits until cond() holds, or the program is no longer running (false then).
  bool WaitWhileRunning(const std::function<bool()>& cond, int timeoutMs) {
    return zvtest::WaitUntil([&] { return !IsRunning() || cond(); }, timeoutMs) && IsRunning();
  }

  // The camera's read of the piece at slot 2: the controller's trigger output fires, the
  // camera is triggered and sends its picture of the code; waits until the read has
  // reached the engine.
  bool CameraRead(const QByteArray& code) {
    QByteArray picture;
    zvtest::RenderedSymbol symbol;
    if (code.isEmpty()) picture = QByteArray(zvtest::SimUsbCamera::kFrameBytes, char(210));
    else if (RenderCode(code, symbol))
      picture = QByteArray(reinterpret_cast<const char*>(symbol.frame.data), zvtest::SimUsbCamera::kFrameBytes);
    else return false;
    ++m_cameraTriggers;
    const int triggers = TraceCount("Cam2 Triggered at");
    controller.SetTick(kCameraTickStep * m_cameraTriggers);
    if (!controller.SendMessage(0x2008, {1, kCameraTriggerId, m_cameraTriggers}) || !controller.Flush())
      return Fail("the camera trigger could not be sent");
    if (!zvtest::WaitUntil([&] { return TraceCount("Cam2 Triggered at") > triggers; }, kLimitMs))
      return Fail("the camera trigger was not taken");
    const int reads = TraceCount("Processing Cam2 read");
    if (usbCamera) {
      if (!zvtest::WaitUntil([&] { return usbCamera->IsArmed(); }, kLimitMs)) return Fail("the USB camera is not armed");
      usbCamera->SetFrames({picture});
      if (!usbCamera->FireTrigger(std::uint8_t(m_cameraTriggers), kCameraTickStep))
        return Fail("the USB camera could not be triggered");
    } else {
      // The network camera's wider picture holds the same frame at its left.
      QByteArray wide(kNetworkWidth * 480, picture.isEmpty() ? char(210) : picture[0]);
      for (int y = 0; y < 480; ++y) std::memcpy(wide.data() + y * kNetworkWidth, picture.constData() + y * 640, 640);
      networkCamera->Trigger(wide, kCameraTickStep);
    }
    if (!zvtest::WaitUntil([&] { return TraceCount("Processing Cam2 read") > reads; }, kLimitMs))
      return Fail("the camera's read did not reach the engine");
    return true;
  }

  // Sends sensor events and waits until the program has handled them all: the events are
  // followed by one on the barrier input, which the program traces only once it is done
  // with every event before it.
  bool Sensors(std::initializer_list<int> ids) {
    const QString barrier = QString("(id %1) Triggered").arg(kBarrier);
    const int before = TraceCount(barrier);
    for (int id : ids)
      if (!Sensor(id)) return Fail("a sensor event could not be sent");
    if (!Sensor(kBarrier)) return Fail("a sensor event could not be sent");
    if (!WaitWhileRunning([&] { return TraceCount(barrier) > before; }, kLimitMs))
      return Fail("the sensor events were not handled");
    return true;
  }

  // Waits until the result output has sent n texts (each ends in CR).
  bool WaitResults(int n) {
    return zvtest::WaitUntil([&] {
      m_resultText += results.readAll();
      return m_resultText.count('\r') >= n;
    }, kLimitMs);
  }

  // Ends the program with SIGTERM (its whole shut-down) and waits. Before, the printer
  // has acknowledged what was sent to it; after, the simulated printer has read all the
  // program sent before its link closed.
  bool Stop() {
    if (!program || program->state() == QProcess::NotRunning) return true;
    if (printer.HasClient() && !WaitPrinterAcknowledged()) return false;
    ::kill(pid_t(program->processId()), SIGTERM);
    const bool ended = program->waitForFinished(kLimitMs);
    errors += program->readAllStandardError();
    if (!zvtest::WaitUntil([&] { return !printer.HasClient(); }, kLimitMs))
      return Fail("the printer's link did not close with the program");
    return ended && program->exitStatus() == QProcess::NormalExit && program->exitCode() == 0;
  }
  bool IsRunning() const { return program && program->state() == QProcess::Running; }
  // Kills the program with SIGKILL: no shut-down at all.
  void Kill() {
    if (!program || program->state() == QProcess::NotRunning) return;
    ::kill(pid_t(program->processId()), SIGKILL);
    program->waitForFinished(kLimitMs);
  }

  QString Trace() const { return QString::fromUtf8(ReadTrace()); }
  // Where the program writes its trace: the line's folder, or traceFolder when set.
  QString TracePath() const { return (traceFolder.isEmpty() ? folder.Path() : traceFolder) + "/trace.txt"; }
  QByteArray ReadTrace() const {
    QFile f(TracePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // How many times the program traced a text: its lines, and the copies the trace left out
  // (it writes one text at most CDebugTrace::kRepeatsPerSecond times a second, and says how
  // many copies it left out in a line of its own once the second is over).
  int TracedTimes(const QString& text) const {
    const QString trace = Trace();
    const QString leftOut = QStringLiteral(" more copies of this line in one second were not written: ") + text;
    int times = int(trace.count(text));
    for (qsizetype at = trace.indexOf(leftOut); at >= 0; at = trace.indexOf(leftOut, at + 1)) {
      const qsizetype start = trace.lastIndexOf(QLatin1Char('('), at);
      times += trace.mid(start + 1, at - start - 1).toInt() - 1;  // the note itself holds the text once
    }
    return times;
  }
  // Waits until the program has traced the text more than `before` times. Where the trace
  // left copies out, it says so once the second is over and a later line is written: a
  // sensor event of the barrier input, sent each second the count stands still, writes one.
  bool WaitTraced(const QString& text, int before) {
    QElapsedTimer still;
    still.start();
    return WaitWhileRunning([&] {
      if (TracedTimes(text) > before) return true;
      if (still.elapsed() > 1100) {
        Sensor(kBarrier);
        still.restart();
      }
      return false;
    }, kLimitMs);
  }
  bool Traced(const QString& s) const { return Trace().contains(s); }
  int TraceCount(const QString& s) const { return int(Trace().count(s)); }
  QStringList TraceLinesWith(const QString& s) const {
    return Trace().split("\r\n", Qt::SkipEmptyParts).filter(s);
  }
  QByteArray ResultText() {
    m_resultText += results.readAll();
    return m_resultText;
  }

  // The run log's piece lines with their date and time masked (%DATE% %TIME%).
  QStringList RunLogPieceLines() const { return MaskTimes(LinesOf("line.log").filter("\tPIECE ")); }
  QStringList SuccessLogLines() const { return MaskTimes(LinesOf("line.oks")); }
  QStringList LinesOf(const QString& name) const {
    static const QRegularExpression lineEnd("\r*\n");
    return QString::fromUtf8(folder.Read(name)).split(lineEnd, Qt::SkipEmptyParts);
  }
  static QStringList MaskTimes(QStringList lines) {
    static const QRegularExpression stamp("^\\d{6}\\t\\d{6}\\t");
    for (QString& l : lines) l.replace(stamp, "%DATE%\t%TIME%\t");
    return lines;
  }

  // The job's processed-record map ("line.dup": the record count as "%08d\r\n", then
  // one bit per record, bit i % 8 of byte i / 8 for record i), decoded here on its own
  // as text: its header, its bitmap bytes in hex and the records whose bit is set, or
  // what is wrong with it.
  QString ProcessedRecordMapText() const {
    const QByteArray bytes = folder.Read("line.dup");
    if (bytes.isEmpty()) return "(no line.dup)\n";
    const QByteArray header = bytes.left(10);
    static const QRegularExpression form("^\\d{8}\r\n$");
    if (!form.match(QString::fromLatin1(header)).hasMatch())
      return "bad header: " + QString::fromLatin1(header.toHex(' ')) + "\n";
    const int count = header.left(8).toInt();
    const QByteArray bitmap = bytes.mid(10);
    QString text = "header " + QString::fromLatin1(header.left(8)) + "\nbitmap " +
                   QString::fromLatin1(bitmap.toHex(' ')) + "\nprocessed";
    if (bitmap.size() != (count + 7) / 8) text += QString(" (bitmap of %1 bytes for %2 records)").arg(bitmap.size()).arg(count);
    for (int i = 0; i < int(bitmap.size()) * 8; ++i)
      if (quint8(bitmap[i / 8]) & (1u << (i % 8))) text += QString(" %1").arg(i);
    return text + "\n";
  }

  // The print journal's lines ("line.sent" up to the room written ahead, zeros).
  QByteArray JournalText() const {
    const QByteArray stored = folder.Read("line.sent");
    const qsizetype zeros = stored.indexOf('\0');
    return zeros < 0 ? stored : stored.left(zeros);
  }
  // Waits until the journal's lines are text: a good piece's note is closed a moment after
  // the piece was logged, once its mark is on the disk.
  bool WaitJournalText(const QByteArray& text) {
    return WaitWhileRunning([&] { return JournalText() == text; }, kLimitMs);
  }
  // The line the program opens its journal's lines with: the id of the running boot of
  // the machine.
  static QByteArray BootLine() {
    QFile f("/proc/sys/kernel/random/boot_id");
    return "@" + (f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("unknown")) + "\n";
  }
  // The journal as a restart of the machine leaves it: its lines were written under
  // another boot (the program sees it as after a power cut). The rest of the file stays.
  bool RewriteJournalBoot() {
    QByteArray stored = folder.Read("line.sent");
    if (!stored.contains(BootLine())) return false;
    stored.replace(BootLine(), QByteArray("@0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0\n"));
    return folder.Write("line.sent", stored);
  }

  // Printer tags that went on paper more than once.
  bool NothingPrintedTwice() const {
    std::vector<int> t = printer.PrintedTags();
    std::sort(t.begin(), t.end());
    return std::adjacent_find(t.begin(), t.end()) == t.end();
  }

  QString Why() const { return m_why + "\n--- program's error output:\n" + QString::fromUtf8(errors); }

  zvtest::TempProgramFolder folder;
  // Variables the program is started with beside the line's own (set before Start).
  QMap<QString, QString> environment;
  // How the camera's codes are printed: the renderer's options but for the text and the
  // module size (set before a camera is added; a clear print unless a test asks for more).
  zvtest::SymbolRenderOptions codeLook;
  zvtest::SimController controller;
  zvtest::SimPrinter printer;
  zvtest::PtyPair pty;
  std::unique_ptr<zvtest::SimUsbCamera> usbCamera;
  std::unique_ptr<zvtest::SimNetworkCamera> networkCamera;
  QTcpSocket results;
  std::unique_ptr<QProcess> program;
  QByteArray errors;

 private:
  bool Fail(const QString& why) {
    m_why = why;
    if (program) errors += program->readAllStandardError();
    return false;
  }
  // The Data Matrix symbol of a code in a camera frame.
  bool RenderCode(const QByteArray& code, zvtest::RenderedSymbol& symbol) {
    zvtest::SymbolRenderOptions options = codeLook;
    options.text = code.toStdString();
    options.moduleSize = 5;
    if (!zvtest::RenderSymbol(options, symbol)) return Fail("the code could not be drawn: " + QString::fromStdString(symbol.error));
    if (symbol.frame.total() != size_t(zvtest::SimUsbCamera::kFrameBytes)) return Fail("the drawn frame has the wrong size");
    return true;
  }

  QString m_cameraAddress;
  QTemporaryDir m_usbFolder;
  cv::Rect m_searchRect;
  std::optional<QByteArray> m_previousCode;  // the code of the piece that entered last
  int m_cameraTriggers = 0;
  quint16 m_resultPort = 0;
  QByteArray m_resultText;
  QString m_why;
  QByteArray m_earlierTraces;
  int m_setupMark = 0;
};

}  // namespace zvline
