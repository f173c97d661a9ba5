#pragma once
// The values the result outputs are set up from: the [SerialResults] and [TCPResults]
// sections of the settings file (ports, server port, and each camera's pass and fail
// templates). The outputs keep their own copy for the whole run, so that switching the
// TCP output off at start-up (only one output works at a time) never reaches the
// settings file.
#include <QString>
#include <vector>

struct CResultOutputSettings {
  // One serial port of the serial output. Codes: parity 0 none, 1 odd, 2 even, 3 mark,
  // 4 space; stop bits 0 one, 1 one and a half, 2 two; handshake 0 none, 1 hardware,
  // 2 XON/XOFF.
  struct Port {
    QString portName;  // "COM1" or a device path
    int baudRate = 300;
    int dataBits = 8;
    int parity = 0;
    int stopBits = 0;
    int handshake = 0;
  };
  // One camera entry of either output (the port name only for the serial output).
  struct Camera {
    int cameraNumber = 0;  // 1..10
    QString portName;
    QString passTemplate = QStringLiteral("[CameraNum]:P:[ReadResult][x0d]");
    QString failTemplate = QStringLiteral("[CameraNum]:F:[x0d]");
    bool externalDecodesOnly = true;
  };

  // [SerialResults]
  bool serialEnable = false;
  bool serialLogConfig = true;
  std::vector<Port> serialPorts;
  std::vector<Camera> serialCameras;

  // [TCPResults]
  bool tcpEnable = false;
  bool tcpLogConfig = true;
  QString serverPortNo;  // text; its leading decimal number is the port (0: any free port)
  std::vector<Camera> tcpCameras;

  // The serial camera entry with that number, or null.
  const Camera* FindSerialCamera(int cameraNumber) const;
  const Camera* FindTcpCamera(int cameraNumber) const;
  // The leading decimal number of the server port text; 0 when there is none.
  int ServerPortNumber() const;
};
