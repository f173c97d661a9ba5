// The vision layer's file loaders (font files of the OCR and logo tools, geometry
// calibration files, image files) read only a regular file of a bounded size: a FIFO at
// the path would hold the open for ever, a link to /dev/zero would be read without end
// until the machine's memory ran out, a huge file would be read whole. Each is refused at
// once, by its kind or its size, with the reason in the error text.
//
// Every load runs in a child process under a memory and a time bound, so that a loader
// that regressed fails the test instead of eating the machine's memory or hanging.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <string>

#include "support/TestSupport.h"
#include "vision/OcrFont.h"
#include "vision/ProCalib.h"
#include "vision/ProImage.h"

namespace {

struct Loader {
  const char* name;
  std::function<bool(const std::string& path, std::string& why)> load;
};

std::vector<Loader> Loaders() {
  return {
      {"binary OCR font",
       [](const std::string& path, std::string& why) { return CProOcrFont(PRO_FONT_BINARY).Load(path, &why); }},
      {"logo font", [](const std::string& path, std::string& why) { return CProOcrFont(PRO_FONT_GREY).Load(path, &why); }},
      {"geometry calibration", [](const std::string& path, std::string& why) { return CProCalib().Load(path, &why); }},
      {"image",
       [](const std::string& path, std::string& why) {
         CProImage image;
         const bool loaded = image.Load(path);
         if (!loaded) why = CProManager::GetLastErrorString();
         return loaded;
       }},
  };
}

constexpr qint64 kMaxChildResident = 1024LL * 1024 * 1024;

TEST(HostileFileLoad, EveryLoaderRefusesWhatIsNoRegularFileOfASensibleSize) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("special");
  for (const zvtest::SpecialFile& kind : zvtest::SpecialFiles()) {
    ASSERT_TRUE(zvtest::MakeSpecialFile(kind, path)) << kind.name;
    // The size refusal names the loader's own bound; the kinds are refused alike.
    const QString expected = QString::fromLatin1(kind.name) == "300 MB file"
                                 ? QStringLiteral("\" is 300 MB, more than the ")
                                 : QStringLiteral("\" ") + kind.reason;
    for (const Loader& loader : Loaders()) {
      SCOPED_TRACE(std::string(loader.name) + " from a " + kind.name);
      const zvtest::BoundedChildResult r = zvtest::RunBoundedChild(
          [&](QByteArray& out) {
            std::string why;
            out = loader.load(path.toStdString(), why) ? QByteArray("loaded") : QByteArray::fromStdString(why);
          },
          kMaxChildResident);
      ASSERT_EQ(r.outcome.toStdString(), "ended");
      const QString why = QString::fromUtf8(r.out);
      EXPECT_TRUE(why.contains(path)) << why.toStdString();
      EXPECT_TRUE(why.contains(expected)) << why.toStdString();
    }
  }
}

}  // namespace
