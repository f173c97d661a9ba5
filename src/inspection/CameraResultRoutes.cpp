#include "CameraResultRoutes.h"

#include "ResultOutputs.h"
#include "core/AppCore.h"
#include "core/StringTable.h"

namespace {
constexpr int kStageRoutesBound = 30;
bool StageAllowsBinding() {
  const KovAppCore* app = GetAppCore();
  return app && app->GetStage() >= kStageRoutesBound;
}
void LogPartError(int id, int part, int number) {
  QString format, text;
  LoadResStringPart(format, id, part);
  FormatString(text, format, number);
  if (KovAppCore* app = GetAppCore()) app->LogTyped(LOG_ERROR, text);
}
}  // namespace

void CCameraResultRoutes::BindSerialResultRoute(const CResultOutputs& outputs, bool report) {
  if (!outputs.IsSerialResultsEnabled() || !StageAllowsBinding()) return;
  m_serialRoute = nullptr;
  for (const auto& route : outputs.GetSerialRoutes()) {
    if (route->cameraNumber == m_cameraNumber) {
      m_serialRoute = route.get();
      return;
    }
  }
  if (report && outputs.GetSerialSettings().FindCamera(m_cameraNumber))
    LogPartError(40037, 7, m_cameraNumber);  // "Camera %d.  Serial port error."
}

void CCameraResultRoutes::BindTcpResultRoute(const CResultOutputs& outputs, bool report) {
  if (!outputs.IsTcpResultsEnabled() || !StageAllowsBinding()) return;
  m_tcpRoute = nullptr;
  for (const auto& route : outputs.GetTcpRoutes()) {
    if (route->cameraNumber == m_cameraNumber) {
      m_tcpRoute = route.get();
      return;
    }
  }
  if (report && outputs.FindTcpCamera(m_cameraNumber))
    LogPartError(40065, 7, m_cameraNumber);  // "TCP server port error. Unable to start server."
}

QByteArray CCameraResultRoutes::ExpandResultTemplate(const ResultTemplate& pieces, const QString& toolName,
                                                     const QString& readText) const {
  return ::ExpandResultTemplate(pieces, m_cameraNumber, toolName, readText);
}
