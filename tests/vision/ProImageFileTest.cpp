// Image files: a saved image loads back pixel for pixel, and a save that cannot be done
// reports why and leaves the file that was there untouched.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "vision/ProImage.h"

namespace {

CProImage Gradient() {
  CProImage image;
  EXPECT_TRUE(image.Create(37, 21));
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 37; ++x) image.Mat().at<unsigned char>(y, x) = static_cast<unsigned char>(x * 7 + y * 3);
  return image;
}

TEST(ProImageFile, SavedImageLoadsBackUnchanged) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const CProImage image = Gradient();
  for (const char* name : {"a.png", "a.bmp"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.filePath(name).toStdString();
    ASSERT_TRUE(image.Save(path)) << CProManager::GetLastErrorString();
    CProImage loaded;
    ASSERT_TRUE(loaded.Load(path));
    ASSERT_EQ(loaded.GetWidth(), 37);
    ASSERT_EQ(loaded.GetHeight(), 21);
    EXPECT_EQ(cv::norm(loaded.Mat(), image.Mat(), cv::NORM_INF), 0.0);
  }
}

TEST(ProImageFile, FailedSaveKeepsTheOldFileAndSaysWhy) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString target = dir.filePath("keep.png");
  {
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old content");
  }
  const struct {
    const char* name;
    std::string path;
    bool empty;
  } cases[] = {
      {"no extension", dir.filePath("keep").toStdString(), false},
      {"unknown type", dir.filePath("keep.nosuchtype").toStdString(), false},
      {"missing folder", dir.filePath("no/such/keep.png").toStdString(), false},
      {"empty image", target.toStdString(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CProManager::SetLastErrorString("");
    const CProImage image = c.empty ? CProImage() : Gradient();
    EXPECT_FALSE(image.Save(c.path));
    EXPECT_NE(CProManager::GetLastErrorString().find(c.path), std::string::npos) << CProManager::GetLastErrorString();
  }
  QFile f(target);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("old content"));
  // Nothing half-written is left beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.png"});
}

}  // namespace
