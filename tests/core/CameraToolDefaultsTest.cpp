// Camera and tool default sections: their correction rules and what each flag writes.
#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "core/CameraToolDefaults.h"
#include "core/ResultsSettings.h"

TEST(CameraDefaults, ExposureUnitsAndSleepLimits) {
  struct Case {
    const char* text;
    int exposure;
    int sleep;
    bool dirty;
  } cases[] = {
      {"[Camera.Default]\nExposureIsInMicroSeconds=1\nExposure=300\nOrientation=0\nEnableLED=1\n", 300, 50, false},
      {"[Camera.Default]\nExposure=300\nOrientation=0\nEnableLED=1\n", 8551, 50, true},
      {"[Camera.Default]\nExposureIsInMicroSeconds=0\nExposure=20\nOrientation=0\nEnableLED=1\n", 571, 50, false},
      {"[Camera.Default]\nExposureIsInMicroSeconds=1\nOrientation=0\nEnableLED=1\nInternalImageSleep=600\n", 20, 50,
       false},
      {"[Camera.Default]\nExposureIsInMicroSeconds=1\nOrientation=0\nEnableLED=1\nInternalImageSleep=0\n", 20, 0, false},
      {"[Camera.Default]\nExposureIsInMicroSeconds=1\nOrientation=0\nEnableLED=1\nInternalImageSleep=500\n", 20, 500,
       false},
      {"[Camera.Default]\nExposureIsInMicroSeconds=1\nOrientation=0\nEnableLED=1\nInternalImageSleep=-1\n", 20, 50,
       false},
      {"[Camera.Default]\nExposureIsInMicroSeconds=1\nOrientation=4\nEnableLED=1\n", 20, 50, true},
      {"[Camera.Default]\nExposureIsInMicroSeconds=1\nOrientation=3 (270)\n", 20, 50, true},
  };
  for (const Case& c : cases) {
    IniFixture f(c.text);
    CCameraDefaults d;
    d.Load(f.Ini());
    EXPECT_EQ(d.Exposure, c.exposure) << c.text;
    EXPECT_EQ(d.InternalImageSleep, c.sleep) << c.text;
    EXPECT_EQ(d.IsDirty(), c.dirty) << c.text;
  }
}

TEST(CameraDefaults, MissingUnitWritesUnitCompandingAndReference) {
  IniFixture f("[Camera.Default]\nExposure=300\nCompanding=1\nOrientation=9\nEnableLED=0\n");
  CCameraDefaults d;
  d.Load(f.Ini());
  EXPECT_EQ(d.Orientation, 0);
  d.Save(f.Ini());
  EXPECT_EQ(f.Saved(), CrlfText("[Camera.Default]\nExposure=300\nCompanding=0\n"
                                "Orientation=0 (0-0 degrees, 1-90, 2-180, 3-270)\nEnableLED=0\n"
                                "ExposureIsInMicroSeconds=0\nVRefADC=4\n"));
}

TEST(LineScanDefaults, StartPixelIsZeroBasedAndDistanceNeverZero) {
  IniFixture f("[Camera.GigE.LS2K.Default]\nImage.NumScanLines=900\nImage.StartPixel=5\nDistanceToSensor=0\n");
  CLineScanDefaults d;
  d.Load(f.Ini());
  EXPECT_EQ(d.NumScanLines, 900);
  EXPECT_EQ(d.StartPixel, 4);
  EXPECT_EQ(d.DistanceToSensor, 1);
  EXPECT_FALSE(d.IsDirty());

  IniFixture g("[Camera.GigE.LS2K.Default]\nImage.NumScanLines=lots\nExposure=33\n");
  d.Load(g.Ini());
  EXPECT_EQ(d.StartPixel, 0);
  EXPECT_TRUE(d.IsDirty());
  d.Save(g.Ini());
  EXPECT_EQ(g.Saved(), CrlfText("[Camera.GigE.LS2K.Default]\nImage.NumScanLines=1800\nExposure=33\n"
                                "Image.StartPixel=1\nImage.ScanLineWidth=2048\nDistanceToSensor=1\n"
                                "EnableHardwareCalibration=1\nEncoderMultplier=1\nInvertSensor=0\nStrobeDelay=0\n"
                                "StrobeLength=0\nBlackWrap=240\n"));
}

TEST(ExternalCameraDefaults, TrimListsAndPortRule) {
  struct Case {
    const char* text;
    const char* trim;
    int baud;
    int handshake;
    bool dirty;
  } cases[] = {
      {"[Camera.External.Default]\nSerial.Port=COM2\nDataTrim=32,x,13\n", " ", 115200, 0, false},
      {"[Camera.External.Default]\nSerial.Port=COM2\nDataTrim=9,44\n", "\t,", 115200, 0, false},
      {"[Camera.External.Default]\nSerial.Port=COM2\nDataTrim=x\n", " \r\n", 115200, 0, false},
      {"[Camera.External.Default]\nSerial.Port=COM2\nDataTrim=\nSerial.Config=9600,8,N,1,S\n", " \r\n", 9600, 2, false},
      // Without a port every other key is ignored.
      {"[Camera.External.Default]\nSerial.Port=\nDataTrim=9\nSerial.Config=9600,8,N,1,H\n", " \r\n", 115200, 0, true},
  };
  for (const Case& c : cases) {
    IniFixture f(c.text);
    CExternalCameraDefaults d;
    d.Load(f.Ini());
    EXPECT_EQ(d.TrimChars, QString::fromLatin1(c.trim)) << c.text;
    EXPECT_EQ(d.BaudRate, c.baud) << c.text;
    EXPECT_EQ(d.Handshake, c.handshake) << c.text;
    EXPECT_EQ(d.IsDirty(), c.dirty) << c.text;
  }
  IniFixture f("[Camera.External.Default]\nSerial.Port=\nDelimiter=13\n");
  CExternalCameraDefaults d;
  d.Load(f.Ini());
  EXPECT_EQ(d.LineDelimiter, '\n');
  d.Save(f.Ini());
  EXPECT_EQ(f.Saved(), CrlfText("[Camera.External.Default]\nSerial.Port=COM1\nDelimiter=10\n"
                                "Serial.Config=115200,8,N,1,N\nDataTrim=32,10,13\nFailCode=\n"));
}

TEST(ToolKindDefaults, CorrectionsAndRangeChecks) {
  IniFixture f("[Default.Linear]\nBarCodeType=16\n[Default.AddressBlock]\nLineNumber=0\n"
               "[Default.OMR]\nErrorCenterPercent=-4\nDirection=2 (x)\n[Default.OCR]\nBlobMethod=2 (None)\n"
               "BlobCharSpacingMult=0.8\n");
  CToolKindDefaults linear(ZvToolKind::Linear), address(ZvToolKind::AddressBlock), omr(ZvToolKind::OMR),
      ocr(ZvToolKind::OCR);
  linear.Load(f.Ini());
  address.Load(f.Ini());
  omr.Load(f.Ini());
  ocr.Load(f.Ini());
  EXPECT_EQ(linear.BarCodeType, 0);
  EXPECT_EQ(address.LineNumber, 1);
  EXPECT_EQ(address.Threshold, 75);
  EXPECT_DOUBLE_EQ(omr.ErrorCenterFraction, 0.33);
  EXPECT_EQ(omr.Direction, 2);
  EXPECT_EQ(omr.Length, 260);
  EXPECT_EQ(ocr.BlobMethod, 2);
  EXPECT_EQ(ocr.Threshold, 128);
  EXPECT_DOUBLE_EQ(ocr.BlobCharSpacingMult, 0.8);
}

TEST(ToolKindDefaults, MissingDecodeTimeoutWritesTheKindsDefaultSet) {
  IniFixture f("[Default.OMR]\nLength=500\n\n[Default.AddressBlock]\nThreshold=90\n\n[Default.DataMatrix]\nX=1\n");
  CToolKindDefaults omr(ZvToolKind::OMR), address(ZvToolKind::AddressBlock), dm(ZvToolKind::DataMatrix);
  omr.Load(f.Ini());
  address.Load(f.Ini());
  dm.Load(f.Ini());
  EXPECT_EQ(omr.Length, 500);
  EXPECT_TRUE(omr.m_missingDecodeTimeout);
  EXPECT_FALSE(dm.m_missingDecodeTimeout);  // DataMatrix has no such flag
  EXPECT_TRUE(dm.IsDirty());                // but lacks Tool.FixedLengthReads
  omr.Save(f.Ini());
  address.Save(f.Ini());
  dm.Save(f.Ini());
  EXPECT_EQ(f.Saved(),
            CrlfText("[Default.OMR]\nLength=230\nTool.DecodeTimeout=50\nTool.OutlineRead=1\nTool.LogReads=1\n"
                     "Direction=0 (0-Top to bottom, 1-Left to right, 2-Bottom to top, 3-Right to left)\n"
                     "MinHeight=40\nMaxHeight=60\nMinWidth=1\nMaxWidth=10\nShowThresholdImage=0\n"
                     "Tool.FixedLengthReads=0\n\n"
                     "[Default.AddressBlock]\nThreshold=90\nTool.DecodeTimeout=50\nTool.OutlineRead=1\n"
                     "Tool.LogReads=1\nLineNumber=1\nMinimumScore=50\nMaxIntraCharacterVerticalGap=0\n"
                     "MaxIntraCharacterHorizontalGap=0\nMinScaleFactor=0.800000\nMaxScaleFactor=1.500000\n"
                     "AspectRatioTolerance=50.000000\nTool.FixedLengthReads=0\n\n"
                     "[Default.DataMatrix]\nX=1\nTool.FixedLengthReads=0\n"));
  EXPECT_EQ(omr.Length, 500);  // in use until the next start
}

TEST(ToolCommonDefaults, MaskAndCommonFlags) {
  IniFixture f("[Default.Blob]\nTool.ForceSequential=1\n[Default.AddressBlock]\nTool.ForceSequential=0\n"
               "[Default.Logo]\nTool.Mask=###\nTool.ForceSequential=x\nTool.MaxMultiFeeds=7\n");
  CToolCommonDefaults blob(ZvToolKind::Blob), address(ZvToolKind::AddressBlock), logo(ZvToolKind::Logo);
  blob.Load(f.Ini());
  address.Load(f.Ini());
  logo.Load(f.Ini());
  EXPECT_TRUE(blob.m_missingMask);
  EXPECT_FALSE(blob.m_missingCommon);
  EXPECT_FALSE(address.IsDirty());  // the address block has no mask
  EXPECT_TRUE(logo.m_missingCommon);
  blob.Save(f.Ini());
  address.Save(f.Ini());
  logo.Save(f.Ini());
  EXPECT_EQ(f.Saved(), CrlfText("[Default.Blob]\nTool.ForceSequential=1\nTool.Mask=\n"
                                "[Default.AddressBlock]\nTool.ForceSequential=0\n"
                                "[Default.Logo]\nTool.Mask=###\nTool.ForceSequential=0\nTool.MaxMultiFeeds=7\n"
                                "Tool.SequentialAdder=0\nTool.AllowEmptySlots=0\nTool.DivertMultiFeeds=0\n"
                                "Tool.MisreadStopCount=0\nTool.MismatchStops=0\nTool.MisreadsPass=0\n"
                                "Tool.Rule.Index=0\nTool.Rule.Value=\n"));
}

TEST(MasterToolDefaults, NegativeKeyFieldBecomesOneAndFailureMarks) {
  struct Case {
    const char* text;
    int key;
    bool dirty;
  } cases[] = {
      {"[Default.MasterToolProperties]\nKeyFieldNum=3\n", 3, false},
      {"[Default.MasterToolProperties]\nKeyFieldNum=-2\n", 1, false},
      {"[Default.MasterToolProperties]\nKeyFieldNum=\n", 1, true},
      {"[Default.MasterToolProperties]\nKeyFieldNum=2x\n", 1, true},
  };
  for (const Case& c : cases) {
    IniFixture f(c.text);
    CMasterToolDefaults d;
    d.Load(f.Ini());
    EXPECT_EQ(d.KeyFieldNum, c.key) << c.text;
    EXPECT_EQ(d.IsDirty(), c.dirty) << c.text;
  }
}

TEST(ResultsSettings, SerialPortsCamerasAndObsoleteKeys) {
  IniFixture f("[SerialResults]\nEnable=1\nComPort.1.Port=COM3\nComPort.1.Config=9600,7,E,2,H\n"
               "ComPort.2.Port=COM4\nComPort.3.Port=COM5\nCamera.2.ComPort=COM3\nCamera.2.PassResult=[ReadResult]\n"
               "Camera.2.ExternalDecodesOnly=0\nCamera.1.BarCodeReadFormat=2\nCamera.1.BarCodeNumChars=5\n"
               "Camera.4.BarCodeNumChars=6\nCamera.12.ComPort=COM3\n");
  CSerialResultsSettings s;
  s.Load(f.Ini());
  ASSERT_EQ(s.Ports.size(), 3u);
  EXPECT_EQ(s.Ports[0].baudRate, 9600);
  EXPECT_EQ(s.Ports[0].parity, 2);
  EXPECT_EQ(s.Ports[0].handshake, 1);
  EXPECT_EQ(s.Ports[1].baudRate, 300);  // no configuration
  ASSERT_EQ(s.Cameras.size(), 1u);      // camera 12 is beyond the ten cameras
  const CSerialResultCamera* cam = s.FindCamera(2);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->passTemplate, QStringLiteral("[ReadResult]"));
  EXPECT_EQ(cam->failTemplate, QStringLiteral("[CameraNum]:F:[x0d]"));
  EXPECT_FALSE(cam->externalDecodesOnly);
  EXPECT_EQ(s.FindCamera(1), nullptr);
  EXPECT_TRUE(s.IsDirty());
  s.Save(f.Ini());
  const QByteArray out = f.Saved();
  EXPECT_FALSE(out.contains("BarCode"));
  EXPECT_TRUE(out.contains("Camera.12.ComPort=COM3"));
}

TEST(ResultsSettings, MissingEnableWritesTheDefaultSets) {
  IniFixture f("[Other]\n");
  CSerialResultsSettings serial;
  CTcpResultsSettings tcp;
  serial.Load(f.Ini());
  tcp.Load(f.Ini());
  EXPECT_EQ(tcp.ServerPortNumber(), 0);
  serial.Save(f.Ini());
  tcp.Save(f.Ini());
  EXPECT_EQ(f.Saved(), CrlfText("[Other]\n[SerialResults]\nEnable=0\nLogConfig=1\nDisableRunTab=1\n"
                                "ComPort.1.Port=COM1\nComPort.1.Config=115200,8,N,1,N\nCamera.1.ComPort=COM1\n"
                                "Camera.1.PassResult=[CameraNum]:P:[ReadResult][x0d]\n"
                                "Camera.1.FailResult=[CameraNum]:F:[x0d]\nCamera.1.ExternalDecodesOnly=1\n"
                                "[TCPResults]\nEnable=0\nLogConfig=1\nDisableRunTab=1\nServerPortNo=5500\n"
                                "Camera.1.PassResult=[CameraNum]:P:[ReadResult][x0d]\n"
                                "Camera.1.FailResult=[CameraNum]:F:[x0d]\nCamera.1.ExternalDecodesOnly=1\n"));
}

TEST(ResultsSettings, TcpServerPortAndCameras) {
  struct Case {
    const char* port;
    int number;
  } cases[] = {{"5500", 5500}, {" 6000 (results)", 6000}, {"abc", 0}, {"70000", 0}, {"", 0}};
  for (const Case& c : cases) {
    IniFixture f((QByteArray("[TCPResults]\nEnable=1\nCamera.3.PassResult=P\nServerPortNo=") + c.port + "\n").constData());
    CTcpResultsSettings t;
    t.Load(f.Ini());
    EXPECT_EQ(t.ServerPortNumber(), c.number) << c.port;
    ASSERT_EQ(t.Cameras.size(), 1u);
    EXPECT_EQ(t.Cameras[0].cameraNumber, 3);
    EXPECT_FALSE(t.IsDirty());
  }
}
