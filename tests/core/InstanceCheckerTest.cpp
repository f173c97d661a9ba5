// The single-instance name: held while an instance has published itself, free again
// when it goes, and no answer when nobody listens.
#include <gtest/gtest.h>

#include <QUuid>

#include "core/InstanceChecker.h"

TEST(InstanceCheckerTest, PublishedInstanceIsFoundUntilItGoes) {
  const QString key = "zvtest-" + QUuid::createUuid().toString(QUuid::Id128);
  CInstanceChecker later(key);
  EXPECT_FALSE(later.FindPreviousInstance());
  EXPECT_FALSE(later.BringPreviousToFront(200));
  {
    CInstanceChecker first(key);
    ASSERT_TRUE(first.PublishMainWindow([] {}));
    EXPECT_TRUE(first.IsPublished());
    EXPECT_TRUE(later.FindPreviousInstance());
    CInstanceChecker third(key);
    EXPECT_FALSE(third.PublishMainWindow([] {}));
  }
  EXPECT_FALSE(later.FindPreviousInstance());
  CInstanceChecker again(key);
  EXPECT_TRUE(again.PublishMainWindow([] {}));
}

TEST(InstanceCheckerTest, MappingNameIsMadeFromTheTitle) {
  const QString name = CInstanceChecker::MakeMappingName("Orlun Zentrova");
  EXPECT_TRUE(name.startsWith("CInstanceChecker_MMF_Orlun_Zentrova_"));
}
