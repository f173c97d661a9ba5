#pragma once
// The [SerialResults] and [TCPResults] sections of the settings file: whether each
// result output is on, its ports or server port, and each camera's pass and fail
// templates. The outputs themselves are built from these at start-up.
#include <QString>
#include <vector>

#include "SettingsTypes.h"

class CIniFile;

struct CSerialResultPortConfig {
  QString portName;  // "COM1"
  int baudRate = 300;
  int dataBits = 8;
  int parity = 0;
  int stopBits = 0;
  int handshake = 0;
};

struct CSerialResultCamera {
  int cameraNumber = 0;  // 1..10
  QString portName;
  QString passTemplate;
  QString failTemplate;
  bool externalDecodesOnly = true;
};

struct CTcpResultCamera {
  int cameraNumber = 0;
  QString passTemplate;
  QString failTemplate;
  bool externalDecodesOnly = true;
};

class CSerialResultsSettings {
 public:
  void Load(CIniFile& ini);
  void Save(CIniFile& ini) const;
  bool IsDirty() const { return m_missingEnable || m_obsoleteKeys; }
  // The camera entry with that number, or null.
  const CSerialResultCamera* FindCamera(int cameraNumber) const;

  bool Enable = false;
  bool DisableRunTab = true;
  bool LogConfig = true;
  std::vector<CSerialResultPortConfig> Ports;
  std::vector<CSerialResultCamera> Cameras;

  bool m_missingEnable = false;
  bool m_obsoleteKeys = false;
};

class CTcpResultsSettings {
 public:
  void Load(CIniFile& ini);
  void Save(CIniFile& ini) const;
  bool IsDirty() const { return m_missingEnable; }
  // The leading decimal number of the server port text; 0 when there is none.
  int ServerPortNumber() const;

  bool Enable = false;
  bool DisableRunTab = true;
  bool LogConfig = true;
  QString ServerPortNo;
  std::vector<CTcpResultCamera> Cameras;

  bool m_missingEnable = false;
};

// Default templates of a camera entry.
inline const char* const kDefaultPassTemplate = "[CameraNum]:P:[ReadResult][x0d]";
inline const char* const kDefaultFailTemplate = "[CameraNum]:F:[x0d]";
