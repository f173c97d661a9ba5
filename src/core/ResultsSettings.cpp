#include "ResultsSettings.h"

#include "IniFile.h"

namespace {
const QString kSerial = QStringLiteral("SerialResults");
const QString kTcp = QStringLiteral("TCPResults");
QString L(const char* s) { return QString::fromLatin1(s); }
constexpr int kMaxResultCameras = 10;
}  // namespace

void CSerialResultsSettings::Load(CIniFile& ini) {
  *this = CSerialResultsSettings();
  if (ini.GetBool(kSerial, L("Enable"), Enable) == 2) m_missingEnable = true;
  ini.GetBool(kSerial, L("DisableRunTab"), DisableRunTab);
  ini.GetBool(kSerial, L("LogConfig"), LogConfig);

  for (int n = 1;; ++n) {
    QString name;
    if (ini.GetString(kSerial, QStringLiteral("ComPort.%1.Port").arg(n), name) != 0) break;
    QString config;  // absent: decodes as an empty text (300 baud, 8, N, 1, N)
    ini.GetString(kSerial, QStringLiteral("ComPort.%1.Config").arg(n), config);
    const CSerialConfig c = DecodeSerialConfig(config, false);
    Ports.push_back({name, c.baudRate, c.dataBits, c.parity, c.stopBits, c.handshake});
  }

  for (int n = 1; n <= kMaxResultCameras; ++n) {
    QString port;
    if (ini.GetString(kSerial, QStringLiteral("Camera.%1.ComPort").arg(n), port) != 0) continue;
    CSerialResultCamera cam{n, port, L(kDefaultPassTemplate), L(kDefaultFailTemplate), true};
    ini.GetString(kSerial, QStringLiteral("Camera.%1.PassResult").arg(n), cam.passTemplate);
    ini.GetString(kSerial, QStringLiteral("Camera.%1.FailResult").arg(n), cam.failTemplate);
    ini.GetBool(kSerial, QStringLiteral("Camera.%1.ExternalDecodesOnly").arg(n), cam.externalDecodesOnly);
    Cameras.push_back(cam);
  }
  // Keys of an older file layout: they have no effect; camera 1's format key marks the
  // section so that the saver removes them.
  int format = 1;
  if (GetIniIntInRange(ini, kSerial, L("Camera.1.BarCodeReadFormat"), 1, 2, format) == 0) m_obsoleteKeys = true;
}

void CSerialResultsSettings::Save(CIniFile& ini) const {
  if (m_missingEnable) {
    ini.SetString(kSerial, L("Enable"), L("0"));
    ini.SetString(kSerial, L("LogConfig"), L("1"));
    ini.SetString(kSerial, L("DisableRunTab"), L("1"));
    ini.SetString(kSerial, L("ComPort.1.Port"), L("COM1"));
    ini.SetString(kSerial, L("ComPort.1.Config"), L("115200,8,N,1,N"));
    ini.SetString(kSerial, L("Camera.1.ComPort"), L("COM1"));
    ini.SetString(kSerial, L("Camera.1.PassResult"), L(kDefaultPassTemplate));
    ini.SetString(kSerial, L("Camera.1.FailResult"), L(kDefaultFailTemplate));
    ini.SetString(kSerial, L("Camera.1.ExternalDecodesOnly"), L("1"));
  }
  if (m_obsoleteKeys) {
    for (int n = 1; n <= kMaxResultCameras; ++n) {
      ini.DeleteKey(kSerial, QStringLiteral("Camera.%1.BarCodeReadFormat").arg(n));
      ini.DeleteKey(kSerial, QStringLiteral("Camera.%1.BarCodeNumChars").arg(n));
    }
  }
}

const CSerialResultCamera* CSerialResultsSettings::FindCamera(int cameraNumber) const {
  for (const auto& c : Cameras)
    if (c.cameraNumber == cameraNumber) return &c;
  return nullptr;
}

void CTcpResultsSettings::Load(CIniFile& ini) {
  *this = CTcpResultsSettings();
  if (ini.GetBool(kTcp, L("Enable"), Enable) == 2) m_missingEnable = true;
  ini.GetBool(kTcp, L("DisableRunTab"), DisableRunTab);
  ini.GetBool(kTcp, L("LogConfig"), LogConfig);
  ini.GetString(kTcp, L("ServerPortNo"), ServerPortNo);
  for (int n = 1; n <= kMaxResultCameras; ++n) {
    QString pass;
    if (ini.GetString(kTcp, QStringLiteral("Camera.%1.PassResult").arg(n), pass) != 0) continue;
    CTcpResultCamera cam{n, pass, L(kDefaultFailTemplate), true};
    ini.GetString(kTcp, QStringLiteral("Camera.%1.FailResult").arg(n), cam.failTemplate);
    ini.GetBool(kTcp, QStringLiteral("Camera.%1.ExternalDecodesOnly").arg(n), cam.externalDecodesOnly);
    Cameras.push_back(cam);
  }
}

void CTcpResultsSettings::Save(CIniFile& ini) const {
  if (!m_missingEnable) return;
  ini.SetString(kTcp, L("Enable"), L("0"));
  ini.SetString(kTcp, L("LogConfig"), L("1"));
  ini.SetString(kTcp, L("DisableRunTab"), L("1"));
  ini.SetString(kTcp, L("ServerPortNo"), L("5500"));
  ini.SetString(kTcp, L("Camera.1.PassResult"), L(kDefaultPassTemplate));
  ini.SetString(kTcp, L("Camera.1.FailResult"), L(kDefaultFailTemplate));
  ini.SetString(kTcp, L("Camera.1.ExternalDecodesOnly"), L("1"));
}

int CTcpResultsSettings::ServerPortNumber() const {
  int i = 0;
  while (i < ServerPortNo.size() && ServerPortNo[i].isSpace()) ++i;
  long v = 0;
  while (i < ServerPortNo.size() && ServerPortNo[i] >= u'0' && ServerPortNo[i] <= u'9') {
    v = v * 10 + (ServerPortNo[i++].unicode() - u'0');
    if (v > 65535) return 0;  // not a port: let the system choose rather than wrap
  }
  return int(v);
}
