// A letter beyond ASCII trained into an OCR font and read by the OCR tool's and the OCR
// address tool's readers reaches the key lookup, the logs and the printers as the data
// file's byte for that letter, as a code reader's read of that byte would: "é" is 0xE9 in
// a 1252 file and 0x82 in an 850 one, "Ж" is 0xC6 in a 1251 file. A letter the file's page has no byte for finds
// no record (never the record of the byte of its value: "é" is not the 0xE9 that is "й"
// in 1251) and is written "*".
#include <gtest/gtest.h>

#include "JobTestSupport.h"
#include "app/AppZentrovaHost.h"
#include "core/FileDataTypeSettings.h"
#include "inspection/OcrAddressReader.h"
#include "inspection/OcrEnginePool.h"
#include "inspection/OcrReader.h"
#include "inspection/ReaderTestSupport.h"
#include "tracking/PrinterProtocol.h"
#include "vision/OcrTestImages.h"
#include "vision/ProOcr.h"

namespace {

// "ZV42" printed, and a font of the engine's kind that reads it as the trained text.
cv::Mat Printed() {
  cv::Mat m(480, 640, CV_8UC1, cv::Scalar(ocrtest::kPaper));
  ocrtest::DrawText(m, "ZV42", cv::Point(100, 200), 1.0);
  return m;
}

template <class Engine>
bool TrainFont(Engine& engine, const QString& text, const QString& path) {
  cv::Mat m = Printed();
  CProImage image = ocrtest::View(m);
  engine.SetTimeout(0);
  return engine.Read(image) && engine.GetResultNumChars(0) == 4 && engine.Train(text.toStdString()) &&
         engine.SaveFont(path.toStdString());
}

TEST(OcrLettersInTheDataFilesPage, ReachTheKeyLookupTheLogsAndThePrintersAsTheFilesBytes) {
  COcrEnginePool::Create();
  struct Case {
    const char* name;
    int codePage;
    QString trained;
    QByteArray fileKey;  // the data file's key bytes, record 1 (record 0 is "K0")
    bool found;
    QByteArray written;  // the read as the logs and the printers take it
  };
  const QString eAcute = QStringLiteral("ZV\u00e92");
  const QString zhe = QStringLiteral("ZV4\u0416");
  const std::vector<Case> cases = {
      {"1252, e acute", 1252, eAcute, "ZV\xe9" "2", true, "ZV\xe9" "2"},
      {"850, e acute", 850, eAcute, "ZV\x82" "2", true, "ZV\x82" "2"},
      {"1251, zhe", 1251, zhe, "ZV4\xc6", true, "ZV4\xc6"},
      {"1251 has no e acute: not the record of 0xE9", 1251, eAcute, "ZV\xe9" "2", false, "ZV*2"},
      {"1252 has no zhe", 1252, zhe, "ZV4*", false, "ZV4*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jobtest::JobRig rig;
    const QString ocrFont = rig.folder.File("letters.cfb");
    const QString addressFont = rig.folder.File("letters.cfb2");
    {
      CProOcrBinary ocr;
      ocrtest::SetupDarkText(ocr);
      ASSERT_TRUE(TrainFont(ocr, c.trained, ocrFont)) << CProManager::GetLastErrorString();
      CProOcrBinary2 address;
      address.SetThreshType(0);
      address.SetThreshValue(128);
      ASSERT_TRUE(TrainFont(address, c.trained, addressFont)) << CProManager::GetLastErrorString();
    }
    rig.folder.Write("data.csv", "K0,first\r\n" + c.fileKey + ",second\r\n");
    CDataFileDefinition definition = CFileDataTypeSettings::BuiltInLayout(CDataFileDefinition::CSV);
    definition.CodePage = c.codePage;
    ASSERT_TRUE(rig.subsystems.OpenDataFile(rig.folder.File("data.csv"), definition, false));

    readertest::HeldImage image(Printed());
    COcrReader ocr(true);
    ocr.name = "OCR";
    ocr.region = CRect(0, 0, 640, 480);
    ocr.timeout = readertest::kPatientTimeoutMs;
    ocr.threshold = 128;
    ocr.fontFile = ocrFont;
    ocr.Configure();
    auto read = readertest::Run(ocr, image.Get());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->pass);

    COcrAddressReader address;
    address.region = CRect(0, 0, 640, 480);
    address.setup.timeout = readertest::kPatientTimeoutMs;
    address.setup.threshold = 128;
    address.setup.fontFile = addressFont;
    address.minScore = 50;
    address.Configure();
    auto line = readertest::Run(address, image.Get());
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->pass);
    EXPECT_EQ(line->text, read->text);

    CAppZentrovaHost host(rig.subsystems);
    EXPECT_EQ(host.FindRecordByKey(read->text), c.found ? 1 : -1);
    EXPECT_EQ(CRecordText::Loaded().LogBytes(read->text), c.written);
    QByteArray printed;
    for (const char b : c.written) printed.append(b).append('\0');
    EXPECT_EQ(CPrinterProtocol::EncodeText(read->text), printed);
    // Shown, the read is the trained letter wherever the page holds it.
    if (c.found) {
      EXPECT_EQ(CRecordText::Loaded().ToChars(QStringView(read->text)), c.trained);
    }
    rig.subsystems.ReleaseDataFile(false);
  }
}

}  // namespace
