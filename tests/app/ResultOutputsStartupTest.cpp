// The start-up steps of the result outputs take their values from the loaded settings:
// the TCP server starts on the settings' port text, serial results switch TCP off, and
// shut-down closes the server.
#include <gtest/gtest.h>

#include "app/AppSubsystems.h"
#include "core/AppCore.h"
#include "support/TestSupport.h"

namespace {

TEST(ResultOutputsStartup, SettingsDecideWhichOutputStarts) {
  struct Case {
    const char* name;
    bool serial, tcp;
    bool serverRuns;
  };
  const Case cases[] = {
      {"neither", false, false, false},
      {"TCP only", false, true, true},
      {"both: serial wins", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KovAppCore app;
    app.SetStage(30);
    CSettings& settings = app.GetSettings();
    settings.SerialResults.Enable = c.serial;
    settings.SerialResults.Ports.clear();
    settings.SerialResults.Cameras.clear();
    settings.TcpResults.Enable = c.tcp;
    settings.TcpResults.ServerPortNo = "0";
    CAppSubsystems subsystems;
    subsystems.SetupSerialResults();
    subsystems.SetupTcpResults();
    const CResultOutputs& outputs = subsystems.GetResultOutputs();
    EXPECT_EQ(outputs.GetServer().ListeningPort() != 0, c.serverRuns);
    EXPECT_EQ(outputs.IsTcpResultsEnabled(), c.tcp && !c.serial);
    EXPECT_TRUE(outputs.GetServer().ListeningPort() == 0 ||
                outputs.GetServer().listenSocket->serverAddress().isLoopback());
    subsystems.DeleteResultOutputs();
    EXPECT_EQ(outputs.GetServer().ListeningPort(), 0);
  }
}

}  // namespace
