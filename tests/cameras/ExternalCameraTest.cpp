// The external camera's serial side on pseudo-terminal pairs: lines posted to the view,
// the receive log, serial errors of opening, the overlong line, and the judging of each
// line (trim, fail code, fixed length) with its log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

#include "ExternalCamera.h"
#include "ViewRecorder.h"
#include "inspection/LogCapture.h"
#include "peers/PtyPair.h"
#include "support/TestSupport.h"

namespace {

class ExternalCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.IsValid());
    settings.PortName = pty.SlavePath();
    settings.TrimChars = QString::fromLatin1(" \n\r");
    settings.FailCode = "NOREAD";
  }
  QStringList LineTexts() const {
    QStringList out;
    for (const auto& l : view.lines) out << l.text;
    return out;
  }

  zvtest::PtyPair pty;
  KovAppCore app;
  zvtest::LogCapture log{app};
  zvtest::ViewRecorder view{app};
  CExternalCameraDefaults settings;
};

TEST_F(ExternalCameraTest, LinesReachTheViewWithTheCameraNumber) {
  CExternalCameraReader reader(3, &settings);
  reader.m_logReceives = false;
  ASSERT_FALSE(reader.OpenPort());
  ASSERT_TRUE(reader.HasPort());
  ASSERT_TRUE(pty.Write(QByteArray("\x31\x32\x00\x33\x0A", 5)));
  ASSERT_TRUE(pty.Write("AB"));
  ASSERT_TRUE(pty.Write("C\nrest"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return view.lines.size() >= 2; }));
  EXPECT_EQ(LineTexts(), QStringList({"12@3\n", "ABC\n"}));
  EXPECT_EQ(view.lines[0].camera, 3);
  EXPECT_TRUE(view.traces.empty());
  EXPECT_TRUE(log.Texts().isEmpty());
}

TEST_F(ExternalCameraTest, ReceiveLogCoversEveryByte) {
  CExternalCameraReader reader(5, &settings);
  ASSERT_FALSE(reader.OpenPort());
  const QByteArray bytes("ABCDEFGHIJ\x01KL", 13);
  ASSERT_TRUE(pty.Write(bytes));
  int seen = 0;
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    seen = 0;
    for (const auto& t : view.traces) {
      int n = 0;
      if (!t.error && sscanf(t.text.toLatin1().constData(), "Camera 5: %d bytes received", &n) == 1) seen += n;
    }
    return seen >= 13;
  }));
  EXPECT_EQ(seen, 13);
  if (view.traces.size() == 1) {  // the usual case: the 13 bytes came as one chunk
    EXPECT_EQ(view.traces[0].text, QString("Camera 5: 13 bytes received\n[ABCDEFGHIJ] 41 42 43 44 45 46 47 48 49 4A "
                                           "\n[.KL       ] 01 4B 4C "));
  }
}

TEST_F(ExternalCameraTest, OverlongLineIsReportedOnceAndTheNextLineIsWhole) {
  CExternalCameraReader reader(1, &settings);
  reader.m_logReceives = false;
  ASSERT_FALSE(reader.OpenPort());
  const QByteArray junk(CExternalLineBuffer::kMaxLineLength + 5000, 'z');
  for (int i = 0; i < junk.size(); i += 4096) ASSERT_TRUE(pty.Write(junk.mid(i, 4096)));
  ASSERT_TRUE(pty.Write("\nGOOD\n"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !view.lines.empty(); }));
  EXPECT_EQ(LineTexts(), QStringList({"GOOD\n"}));
  ASSERT_EQ(view.traces.size(), 1u);
  EXPECT_TRUE(view.traces[0].error);
  EXPECT_EQ(view.traces[0].text,
            QString("Camera 1: line longer than 65536 bytes without its delimiter; dropped up to the next delimiter."));
}

TEST_F(ExternalCameraTest, DelimiterComesFromTheSettings) {
  settings.LineDelimiter = '\r';
  CExternalCameraReader reader(2, &settings);
  reader.m_logReceives = false;
  ASSERT_FALSE(reader.OpenPort());
  ASSERT_TRUE(pty.Write("A\nB\rC"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !view.lines.empty(); }));
  settings.LineDelimiter = 'C';
  reader.RefreshLineDelimiter();
  ASSERT_TRUE(pty.Write("DC"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return view.lines.size() >= 2; }));
  EXPECT_EQ(LineTexts(), QStringList({"A\nB\r", "CDC"}));
}

TEST_F(ExternalCameraTest, PortThatDoesNotOpenLogsItsErrorAndLeavesNoPort) {
  settings.PortName = "/nonexistent/zv-reader";
  CExternalCameraReader reader(4, &settings);
  EXPECT_TRUE(reader.OpenPort());
  EXPECT_FALSE(reader.HasPort());
  EXPECT_EQ(log.TextsOfType(LOG_ERROR), QStringList({"External Camera: Error opening serial port.", "   Camera: 4"}));
}

TEST_F(ExternalCameraTest, BadHandshakeCodeLogsItsErrorAndLeavesNoPort) {
  CExternalCameraReader reader(4, &settings);
  reader.m_handshake = 3;
  EXPECT_TRUE(reader.OpenPort());
  EXPECT_FALSE(reader.HasPort());
  EXPECT_EQ(log.TextsOfType(LOG_ERROR),
            QStringList({"External Camera: Error setting up serial handshake.", "   Camera: 4"}));
}

TEST_F(ExternalCameraTest, ReopeningReplacesThePort) {
  CExternalCameraReader reader(6, &settings);
  reader.m_logReceives = false;
  ASSERT_FALSE(reader.OpenPort());
  ASSERT_FALSE(reader.OpenPort());
  ASSERT_TRUE(pty.Write("X\n"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !view.lines.empty(); }));
  EXPECT_EQ(LineTexts(), QStringList({"X\n"}));
}

TEST_F(ExternalCameraTest, ClosingWhileTheReaderFloodsTheLineReturns) {
  CExternalCameraReader reader(7, &settings);
  reader.m_logReceives = false;
  ASSERT_FALSE(reader.OpenPort());
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    const QByteArray burst = QByteArray("0123456789\n").repeated(400);
    while (!stop.load()) {
      if (::write(pty.MasterFd(), burst.constData(), size_t(burst.size())) < 0) std::this_thread::yield();
    }
  });
  ASSERT_TRUE(zvtest::WaitUntil([&] { return view.lines.size() > 100; }));
  reader.ClosePort();
  EXPECT_FALSE(reader.HasPort());
  stop.store(true);
  flood.join();
  for (size_t i = 0; i < 100; ++i) ASSERT_EQ(view.lines[i].text, QString("0123456789\n")) << i;
}

struct JudgeCase {
  const char* name;
  QByteArray line;
  int fixedLength;  // -1: no fixed-length tool
  bool pass;
  const char* trimmed;
};

TEST_F(ExternalCameraTest, JudgesTrimmedLinesAgainstFailCodeAndFixedLength) {
  const JudgeCase cases[] = {
      {"blank, digits, CR LF", " 123\r\n", -1, true, "123"},
      {"fail code with CR LF", "NOREAD\r\n", -1, false, "NOREAD"},
      {"fail code and a digit", "NOREAD1\r\n", -1, true, "NOREAD1"},
      {"fail code differs in case", "noread\n", -1, true, "noread"},
      {"inner blanks stay", "  A B \n", -1, true, "A B"},
      {"only trim characters", " \r\n", -1, true, ""},
      {"fixed length, four of five", "1234\n", 5, false, "1234"},
      {"fixed length, five of five", "12345\n", 5, true, "12345"},
      {"fixed length, six of five", "123456\n", 5, false, "123456"},
      {"fail code with a fixed-length tool", "NOREAD\n", 6, false, "NOREAD"},
  };
  for (const JudgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CExternalCameraReader reader(1, &settings);
    reader.m_logReceives = false;
    if (c.fixedLength >= 0)
      reader.SetFixedLengthRule([&c](int& length) {
        length = c.fixedLength;
        return true;
      });
    bool pass = !c.pass;
    QString trimmed = "unset";
    reader.HandleSerialRead(QString::fromLatin1(c.line), pass, trimmed);
    EXPECT_EQ(pass, c.pass);
    EXPECT_EQ(trimmed, QString(c.trimmed));
  }
  EXPECT_TRUE(log.Texts().isEmpty());
}

// The fail code is the settings file's text (code page 1252); the reader's line is its
// bytes: a line fails when it holds the bytes the fail code is written as.
TEST_F(ExternalCameraTest, FailCodeIsComparedAsTheBytesItIsWrittenAs) {
  settings.FailCode = QString::fromUtf16(u"NO\u20ACREAD \u00E9");
  const struct {
    const char* line;
    bool pass;
  } cases[] = {
      {"NO\x80READ \xE9\r\n", false},
      {"NO\xE2\x82\xAC" "READ \xC3\xA9\r\n", true},  // the same characters in UTF-8 are other bytes
      {"NO?READ \xE9\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CExternalCameraReader reader(1, &settings);
    reader.m_logReceives = false;
    bool pass = !c.pass;
    QString trimmed;
    reader.HandleSerialRead(QString::fromLatin1(c.line), pass, trimmed);
    EXPECT_EQ(pass, c.pass);
  }
}

TEST_F(ExternalCameraTest, ReadLogShowsHexDumpsAndTheFixedLengthFailure) {
  CExternalCameraReader reader(2, &settings);
  reader.SetFixedLengthRule([](int& length) {
    length = 5;
    return true;
  });
  bool pass = true;
  QString trimmed;
  reader.HandleSerialRead(" 12@4\r\n", pass, trimmed);
  EXPECT_FALSE(pass);
  EXPECT_EQ(log.TextsOfType(LOG_NOTICE),
            QStringList({"Camera 2 serial read", "   Data: 20 31 32 40 34 0D 0A ", "   Trimmed: 31 32 40 34 ",
                         "   FAILED DUE TO FIXED LENGTH"}));
  EXPECT_EQ(log.Texts().size(), 4);
}

}  // namespace
