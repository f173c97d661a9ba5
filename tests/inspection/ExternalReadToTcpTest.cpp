// The road from an external code reader to an outside system: a line written to the
// reader's serial port is judged by the external camera, expanded from its pass or fail
// template by the result output and received by a TCP client. The test's view does the
// view's small part of that road: it hands the line back to the camera and sends the
// verdict through the camera's routes.
#include <gtest/gtest.h>

#include <QTcpSocket>

#include "CameraResultRoutes.h"
#include "LogCapture.h"
#include "ResultOutputs.h"
#include "cameras/ExternalCamera.h"
#include "peers/PtyPair.h"
#include "support/TestSupport.h"

namespace {

class ExternalView : public QObject {
 public:
  ExternalView(KovAppCore& app, CExternalCameraReader& reader, CCameraResultRoutes& routes, CResultOutputs& outputs)
      : m_app(app), m_reader(reader), m_routes(routes), m_outputs(outputs) {
    m_app.PublishView(this);
  }
  ~ExternalView() override { m_app.WithdrawView(this); }
  bool event(QEvent* e) override {
    if (e->type() != WM_CAM_DECODE_RESULT_NOIMAGE) return QObject::event(e);
    auto* msg = static_cast<CTextMsg*>(e);
    if (msg->number != m_routes.GetCameraNumber()) return true;
    bool pass = false;
    QString trimmed;
    m_reader.HandleSerialRead(msg->text, pass, trimmed);
    // An external reader's camera runs in external trigger mode: its reads count as
    // externally triggered.
    m_outputs.SendToolResult(m_routes, true, pass, "External Tool", trimmed);
    return true;
  }

 private:
  KovAppCore& m_app;
  CExternalCameraReader& m_reader;
  CCameraResultRoutes& m_routes;
  CResultOutputs& m_outputs;
};

TEST(ExternalReadToTcp, ReaderLineArrivesAtATcpClientAsThePassText) {
  zvtest::PtyPair pty;
  ASSERT_TRUE(pty.IsValid());
  KovAppCore app;
  zvtest::LogCapture log(app);
  app.SetStage(30);

  CSerialResultsSettings serial;
  CTcpResultsSettings tcp;
  tcp.Enable = true;
  tcp.ServerPortNo = "0";
  tcp.Cameras.push_back({1, kDefaultPassTemplate, kDefaultFailTemplate, true});
  CResultOutputs outputs;
  outputs.SetSettings(serial, tcp);
  outputs.InitSerialResults();
  outputs.InitTcpResults();
  CCameraResultRoutes routes(1);
  routes.BindSerialResultRoute(outputs, true);
  routes.BindTcpResultRoute(outputs, true);
  ASSERT_NE(routes.GetTcpRoute(), nullptr);

  CExternalCameraDefaults readerSettings;
  readerSettings.PortName = pty.SlavePath();
  readerSettings.FailCode = "NOREAD";
  CExternalCameraReader reader(1, &readerSettings);
  reader.m_logReceives = false;
  ASSERT_FALSE(reader.OpenPort());
  ExternalView view(app, reader, routes, outputs);

  EXPECT_FALSE(outputs.IsResultRouteReady(routes));
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, outputs.GetServer().ListeningPort());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return outputs.GetServer().ConnectedCount() == 1; }));
  EXPECT_TRUE(outputs.IsResultRouteReady(routes));

  ASSERT_TRUE(pty.Write(" ABC123\r\nNOREAD\r\n"));
  const QByteArray expected("1:P:ABC123\r1:F:\r");
  QByteArray got;
  zvtest::WaitUntil([&] {
    got += client.readAll();
    return got.size() >= expected.size();
  });
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(log.TextsOfType(LOG_ERROR).isEmpty()) << log.Texts().join("\n").toStdString();
}

}  // namespace
