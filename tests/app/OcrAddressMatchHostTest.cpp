// The application's side of OCR address reads: the engine's form of a camera read carries
// the address record of an OCR address-block tool as its marker, and the engine's host
// matches a read against a record with the rules of the camera's one OCR address tool,
// refusing (with a notice) a camera that is not in the job or whose tools are not exactly
// one OCR address tool.
#include <gtest/gtest.h>

#include "JobTestSupport.h"
#include "app/AppDecodeResultHost.h"
#include "app/AppZentrovaHost.h"
#include "cameras/CameraKinds.h"
#include "core/FileDataTypeSettings.h"
#include "core/IniFile.h"
#include "inspection/ToolKinds.h"
#include "inspection/ToolMatchSettings.h"
#include "tracking/Piece.h"
#include "ui/main/DecodeResultRouter.h"

namespace {

TEST(OcrAddressMatchHost, TheAddressReadIsTheCameraReadsMarker) {
  CToolMatchSettings address, other;
  CEngineCameraRead read;
  read.cameraIndex = 1;
  read.cameraNumber = 2;
  read.toolReads = {{"JOHNDOE", &address, true}};
  CCameraRead out;
  MakeEngineCameraRead(read, out);
  ASSERT_EQ(out.m_toolReads.size(), 1);
  ASSERT_NE(out.m_toolReads[0].m_ocrAddress, nullptr);
  EXPECT_EQ(out.m_toolReads[0].m_ocrAddress->m_cameraNumber, 2);
  EXPECT_EQ(out.m_toolReads[0].m_ocrAddress->m_readText, "JOHNDOE");
  EXPECT_EQ(out.m_toolReads[0].m_ocrAddress->m_recordIndex, -1);
  EXPECT_FALSE(out.m_toolReads[0].m_ocrAddress->m_match);
  EXPECT_EQ(out.m_marker.get(), out.m_toolReads[0].m_ocrAddress.get());

  // Reads of other tools carry none, and a reused read loses the marker it had.
  read.toolReads = {{"KEY", &other, false}};
  MakeEngineCameraRead(read, out);
  EXPECT_EQ(out.m_toolReads[0].m_ocrAddress, nullptr);
  EXPECT_EQ(out.m_marker, nullptr);
}

class MatchHost : public ::testing::Test {
 public:
  // A job camera with the number and tools: 'A' an OCR address tool reading fields 2 and
  // 3 of the record, 'E' an external tool.
  void Camera(int number, const char* tools) {
    auto* camera = new CUsbCamera(rig.app.GetSettings());
    camera->number = number;
    int n = 0;
    for (const char* t = tools; *t; ++t, ++n) {
      CIniFile ini(QString{});
      if (*t == 'A') {
        auto tool = std::make_unique<COcrAddressTool>(ini, QString("Tool.%1").arg(n), number, rig.app.GetSettings());
        tool->dataFields = {1, 2};
        camera->tools.push_back(std::move(tool));
      } else {
        camera->tools.push_back(std::make_unique<CExternalTool>(number, "EXT1", rig.app.GetSettings()));
      }
    }
    rig.subsystems.GetJobCameras().push_back(camera);
  }
  jobtest::JobRig rig;
};

TEST_F(MatchHost, MatchesWithTheCamerasToolOrRefusesWithANotice) {
  Camera(1, "A");
  Camera(3, "E");
  Camera(4, "AE");
  CAppZentrovaHost host(rig.subsystems);
  const QStringList record{"K1", "JOHN DOE", "12 MAIN ST"};
  const struct {
    int camera;
    const char* read;
    bool match;
    const char* notice;  // "" none
  } cases[] = {
      {1, "JOHNDOE12MAINST", true, ""},
      {1, "JOHNDOE12MAINSX", false, ""},
      {1, "J0HNDOE12MAINST", true, ""},  // a zero for the letter O is a look-alike
      {1, "", false, ""},
      {2, "JOHNDOE12MAINST", false, "MatchRead: invalid camera num"},
      {3, "JOHNDOE12MAINST", false, "MatchRead: tool mismatch"},
      {4, "JOHNDOE12MAINST", false, "MatchRead: tool mismatch"},
  };
  for (const auto& c : cases) {
    rig.log.lines.clear();
    EXPECT_EQ(host.MatchOcrAddressRead(c.camera, c.read, record), c.match) << c.camera << " " << c.read;
    if (*c.notice)
      EXPECT_TRUE(rig.log.Contains(c.notice)) << c.camera;
    else
      EXPECT_FALSE(rig.log.Contains("MatchRead:")) << c.camera;
  }
}

// On a file of another page the match compares the file's bytes: a read holding the page's
// letters as characters (a read corrected by hand) is its bytes in the page, never "?",
// which the match takes for any character; the reader's reads, bytes made wide, are as
// they are. A character the page cannot hold matches nothing.
TEST_F(MatchHost, AReadIsMatchedInTheDataFilesPage) {
  Camera(1, "A");
  CAppZentrovaHost host(rig.subsystems);
  auto& tool = static_cast<COcrAddressTool&>(*rig.subsystems.GetJobCameras().front()->tools.front());
  struct Case {
    const char* name;
    int codePage;
    QByteArray street;  // field 3 of the record, the file's bytes
    QString read;
    int passRate;
    bool match;
  };
  const QString lodz = QStringLiteral("\u0141\u00f3d\u017a");  // 1250: A3 F3 64 9F
  const QString moskva = QStringLiteral("\u041c\u043e\u0441\u043a\u0432\u0430");  // 1251: CC EE F1 EA E2 E0
  const std::vector<Case> cases = {
      {"1250 letters as characters", 1250, "\xa3\xf3" "d\x9f", lodz, 100, true},
      {"1250 the reader's bytes made wide", 1250, "\xa3\xf3" "d\x9f", QString::fromLatin1("\xa3\xf3" "d\x9f"), 100,
       true},
      // "\u017b" is not "\u0141": no wildcard stands in for them.
      {"1250 another letter", 1250, "\xa3\xf3" "d\x9f", QStringLiteral("\u017b\u00f3d\u017c"), 50, false},
      {"1251 letters as characters", 1251, "\xcc\xee\xf1\xea\xe2\xe0", moskva, 100, true},
      {"1251 another letter", 1251, "\xcc\xee\xf1\xea\xe2\xe0", QStringLiteral("\u041b\u043e\u0441\u043a\u0432\u0430"), 0,
       false},
      {"1251 a letter the page cannot hold", 1251, "\xcc\xee\xf1\xea\xe2\xe0", QStringLiteral("\u0141\u043e\u0441\u043a\u0432\u0430"),
       0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.folder.Write("address.csv", QByteArray("K1,JOHN,") + c.street + "\r\n");
    CDataFileDefinition definition = CFileDataTypeSettings::BuiltInLayout(CDataFileDefinition::CSV);
    definition.CodePage = c.codePage;
    ASSERT_TRUE(rig.subsystems.OpenDataFile(rig.folder.File("address.csv"), definition, false));
    QStringList record;
    ASSERT_TRUE(rig.subsystems.GetRecordFields(0, record));
    tool.dataFields = {2};
    tool.rulePassRate = c.passRate;
    EXPECT_EQ(host.MatchOcrAddressRead(1, c.read, record), c.match);
  }
  rig.subsystems.ReleaseDataFile(false);
}

}  // namespace
