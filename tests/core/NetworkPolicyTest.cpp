#include <gtest/gtest.h>

#include "core/NetworkPolicy.h"
#include "core/MessageBoxService.h"
#include "support/TestSupport.h"

TEST(NetworkPolicy, LoopbackOnlyAllowsOnlyLoopbackAddresses) {
  ASSERT_TRUE(ZvNetwork::LoopbackOnly());  // every test program runs with ZV_NETWORK=loopback
  struct Case { const char* address; bool allowed; } cases[] = {
      {"127.0.0.1", true}, {"127.0.0.3", true}, {"localhost", true}, {"::1", true},
      {"192.168.0.10", false}, {"10.0.0.1", false}, {"8.8.8.8", false}, {"", false}, {"garbage", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ZvNetwork::IsAllowed(QString::fromLatin1(c.address)), c.allowed) << c.address;
  EXPECT_EQ(ZvNetwork::DiscoveryBroadcast().toString(), QStringLiteral("127.255.255.255"));
}

TEST(MessageBoxService, ScriptedAnswersInOrderThenDefault) {
  zvtest::ScriptedMessageBox box(ZV_IDCANCEL);
  box.Answer(ZV_IDYES);
  EXPECT_EQ(ZvMessageBox("first", "cap", ZV_MB_YESNO), ZV_IDYES);
  EXPECT_EQ(ZvMessageBox("second"), ZV_IDCANCEL);
  EXPECT_EQ(box.Texts(), (QStringList{"first", "second"}));
}

TEST(MessageBoxService, WithoutServiceWritesDebugOutputAndAnswersDefault) {
  zvtest::DebugOutputRecorder rec;
  EXPECT_EQ(ZvMessageBox("no display here", "Zentrova", ZV_MB_YESNO), ZV_IDYES);
  EXPECT_TRUE(rec.Contains("no display here"));
}
