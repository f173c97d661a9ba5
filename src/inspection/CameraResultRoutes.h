#pragma once
// A job camera's routes to the result outputs: its serial route and its TCP route (null
// when none). A camera object holds one of these and binds it at start-up, at job load
// and when the camera is added; the view sends each tool result through it.
#include <QByteArray>
#include <QString>

#include "ResultTemplate.h"

class CResultOutputs;
struct CResultRoute;
struct CSerialResultRoute;
struct CTcpResultRoute;

class CCameraResultRoutes {
 public:
  explicit CCameraResultRoutes(int cameraNumber = 0) : m_cameraNumber(cameraNumber) {}

  int GetCameraNumber() const { return m_cameraNumber; }
  void SetCameraNumber(int number) { m_cameraNumber = number; }

  // With the serial output enabled and start-up at stage 30 or later: the serial route
  // becomes the first serial route of this camera's number. With none, and report set,
  // a camera that has a serial entry gets the error "Camera %d.  Serial port error.".
  void BindSerialResultRoute(const CResultOutputs& outputs, bool report);
  // The same over the TCP routes, with the TCP output enabled; the error is "TCP server
  // port error. Unable to start server.".
  void BindTcpResultRoute(const CResultOutputs& outputs, bool report);

  const CSerialResultRoute* GetSerialRoute() const { return m_serialRoute; }
  const CTcpResultRoute* GetTcpRoute() const { return m_tcpRoute; }

  // The text of one read from a template (see ::ExpandResultTemplate).
  QByteArray ExpandResultTemplate(const ResultTemplate& pieces, const QString& toolName,
                                  const QString& readText) const;

 private:
  int m_cameraNumber;
  const CSerialResultRoute* m_serialRoute = nullptr;
  const CTcpResultRoute* m_tcpRoute = nullptr;
};
