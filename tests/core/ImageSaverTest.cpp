// The background image saver on temporary folders: file names and their character rule,
// run folders and the file count, errors that keep the image waiting, the exit that
// writes everything queued, and a saved JPEG that decodes back to the frame.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <cstdio>
#include <ctime>
#include <jpeglib.h>

#include "core/ImageSaver.h"
#include "support/TestSupport.h"

namespace {

std::shared_ptr<CSaverFrame> Frame(int width, int height, int sequence) {
  auto f = std::make_shared<CSaverFrame>();
  f->width = width;
  f->height = height;
  f->sequenceNumber = sequence;
  f->pixels.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) f->pixels[size_t(y * width + x)] = std::uint8_t((x * 4 + y * 2) & 0xFF);
  return f;
}

CSaveImageCommand* Save(int sequence, std::int64_t time, const QString& text = "OK", bool noTools = false) {
  auto* c = new CSaveImageCommand();
  c->frame = Frame(32, 24, sequence);
  c->cameraNumber = 2;
  c->cameraHasNoTools = noTools;
  c->readText = text;
  c->time = time;
  return c;
}

// Errors the saver reports, kept for the test.
struct Reports {
  void Add(int type, const QString& text) {
    QMutexLocker l(&mutex);
    lines << QStringLiteral("%1 %2").arg(type).arg(text);
  }
  QStringList Lines() {
    QMutexLocker l(&mutex);
    return lines;
  }
  QMutex mutex;
  QStringList lines;
};

struct SaverRig {
  explicit SaverRig(int fileCount = 1000) {
    saver.SetReporter([this](int type, const QString& text) { reports.Add(type, text); });
    saver.SetPauseAfterSave(0);
    CImageSaver::Options o;
    o.fileCount = fileCount;
    saver.SetOptions(o);
    saver.SetImageFolder(folder.Path());
  }
  // Every file below the image folder, relative, sorted.
  QStringList Files() const {
    QStringList out;
    QDir root(folder.Path());
    for (const QString& run : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
      for (const QString& f : QDir(root.filePath(run)).entryList(QDir::Files, QDir::Name)) out << run + "/" + f;
    return out;
  }
  void StopAndWait() {
    saver.PostStop();
    ASSERT_TRUE(zvtest::WaitUntil([this] { return !saver.IsRunning(); }));
    saver.Join();
  }
  zvtest::TempProgramFolder folder;
  Reports reports;
  CImageSaver saver;
};

const std::int64_t kTime = 1700000000;  // a fixed moment; names use local time

TEST(ImageSaver, FileNames) {
  const QString t = CImageSaver::FormatTime(kTime);
  struct Case {
    const char* name;
    bool noTools;
    bool resultInName;
    QString text;
    QString file;
  };
  const Case cases[] = {
      {"camera without tools", true, true, "abc", t + "-7 C 2.jpg"},
      {"empty read", false, true, "", t + "-7 T 2 X.jpg"},
      {"read in the name", false, true, "A1/b:c", t + "-7 T 2 P A1_b_c.jpg"},
      {"kept characters", false, true, "^&'@{}[],$=!-#()%.+~_", t + "-7 T 2 P ^&'@{}[],$=!-#()%.+~_.jpg"},
      {"characters above 127", false, true, QString::fromUtf8("Zü\xE2\x82\xAC"), t + "-7 T 2 P Z__.jpg"},
      {"read not in the name", false, false, "A1/b", t + "-7 T 2 P.jpg"},
      {"empty read not in the name", false, false, "", t + "-7 T 2 X.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CSaveImageCommand> cmd(Save(7, kTime, c.text, c.noTools));
    EXPECT_EQ(CImageSaver::MakeFileName("/run", *cmd, c.resultInName), "/run/" + c.file);
  }
  std::tm local{};
  const std::time_t tt = kTime;
  localtime_r(&tt, &local);
  char expected[64];
  std::strftime(expected, sizeof expected, "%y-%m-%d %H.%M.%S", &local);
  EXPECT_EQ(t, QString::fromLatin1(expected));
}

// FileCount 2: five images go to three run folders of 2, 2 and 1 files.
TEST(ImageSaver, RunFoldersFollowTheFileCount) {
  SaverRig rig(2);
  ASSERT_TRUE(rig.saver.Start());
  for (int i = 0; i < 5; ++i) rig.saver.Post(Save(i, kTime + 10 * i), false);
  rig.StopAndWait();
  const QString t0 = CImageSaver::FormatTime(kTime), t2 = CImageSaver::FormatTime(kTime + 20),
                t4 = CImageSaver::FormatTime(kTime + 40);
  EXPECT_EQ(rig.Files(), (QStringList{t0 + "/" + t0 + "-0 T 2 P OK.jpg", t0 + "/" + CImageSaver::FormatTime(kTime + 10) + "-1 T 2 P OK.jpg",
                                      t2 + "/" + t2 + "-2 T 2 P OK.jpg", t2 + "/" + CImageSaver::FormatTime(kTime + 30) + "-3 T 2 P OK.jpg",
                                      t4 + "/" + t4 + "-4 T 2 P OK.jpg"}));
  EXPECT_TRUE(rig.reports.Lines().isEmpty());
}

// A run started in the same second as an earlier one reuses its folder.
TEST(ImageSaver, SameSecondReusesTheRunFolder) {
  SaverRig rig(1);
  ASSERT_TRUE(rig.saver.Start());
  rig.saver.Post(Save(1, kTime), false);
  rig.saver.Post(Save(2, kTime), false);
  rig.StopAndWait();
  EXPECT_EQ(rig.Files().size(), 2);
  EXPECT_EQ(QDir(rig.folder.Path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

// A folder that does not exist: every save reports the folder error and nothing is
// written; choosing an existing folder saves the waiting images there. The stop that
// finds an error pending ends the saver and discards what is left.
TEST(ImageSaver, MissingFolderKeepsImagesUntilAFolderIsChosen) {
  SaverRig rig;
  const QString missing = rig.folder.File("no/such");
  rig.saver.SetImageFolder(missing);
  ASSERT_TRUE(rig.saver.Start());
  rig.saver.Post(Save(1, kTime), false);
  rig.saver.Post(Save(2, kTime + 1), false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.saver.IsErrorPending(); }));
  const QString runFolder = missing + "/" + CImageSaver::FormatTime(kTime);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !rig.reports.Lines().isEmpty(); }));
  EXPECT_EQ(rig.reports.Lines().front(), "3 Error creating image folder:\n   \"" + runFolder + "\"");
  // The failed image waits at the head of the images.
  EXPECT_TRUE(zvtest::WaitUntil([&] { return rig.saver.QueuedCount() == 2 && rig.saver.IsErrorPending(); }));

  QDir(rig.folder.Path()).mkdir("good");
  rig.saver.Post(new CSetImageFolderCommand(rig.folder.File("good")), true);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.saver.QueuedCount() == 0 && !rig.saver.IsErrorPending(); }));
  rig.StopAndWait();
  const QString t = CImageSaver::FormatTime(kTime);
  EXPECT_EQ(QDir(rig.folder.File("good/" + t)).entryList(QDir::Files).size(), 2);
}

TEST(ImageSaver, StopAfterAFailedSaveDiscardsTheRest) {
  SaverRig rig;
  rig.saver.SetImageFolder(rig.folder.File("missing"));
  ASSERT_TRUE(rig.saver.Start());
  rig.saver.Post(Save(1, kTime), false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.saver.IsErrorPending(); }));
  rig.saver.Post(Save(2, kTime), false);
  rig.StopAndWait();  // the waiting image is tried once more, fails, and the saver ends
  // Two or three tries, as the wake of the second image and the stop fall: never more,
  // and nothing is left queued or written.
  const QStringList reports = rig.reports.Lines();
  EXPECT_GE(reports.size(), 2);
  EXPECT_LE(reports.size(), 3);
  for (const QString& r : reports) EXPECT_TRUE(r.startsWith("3 Error creating image folder:")) << r.toStdString();
  EXPECT_EQ(rig.saver.QueuedCount(), 0);
  EXPECT_TRUE(rig.Files().isEmpty());
}

// A folder that cannot take the images while they keep coming: the queue stays within
// its bound by dropping the oldest images, the log gets the failure and one line about
// the dropping (not a line per image), and no image is tried again before the pause
// after the failure has passed. A folder that works saves the newest images kept.
TEST(ImageSaver, AFolderThatCannotBeWrittenNeitherEatsTheMemoryNorFloodsTheLog) {
  SaverRig rig;
  rig.saver.SetImageFolder(rig.folder.File("no/such"));
  const qint64 frameBytes = 32 * 24;
  rig.saver.SetQueueLimit(50 * frameBytes, 1000);
  rig.saver.SetRetryPauses(3600 * 1000, 3600 * 1000);
  ASSERT_TRUE(rig.saver.Start());
  rig.saver.Post(Save(0, kTime), false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.saver.IsErrorPending(); }));
  for (int i = 1; i <= 2000; ++i) rig.saver.Post(Save(i, kTime), false);
  EXPECT_EQ(rig.saver.QueuedCount(), 50);
  EXPECT_EQ(rig.saver.GetDroppedCount(), 2001 - 50);
  const QStringList reports = rig.reports.Lines();
  ASSERT_EQ(reports.size(), 2) << reports.join("\n").toStdString();
  EXPECT_TRUE(reports[0].startsWith("3 Error creating image folder:")) << reports[0].toStdString();
  EXPECT_TRUE(reports[1].startsWith("3 The queue of images to save is full: the oldest images waiting are dropped"))
      << reports[1].toStdString();

  QDir(rig.folder.Path()).mkdir("good");
  rig.saver.Post(new CSetImageFolderCommand(rig.folder.File("good")), true);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.saver.QueuedCount() == 0 && !rig.saver.IsErrorPending(); }, 20000));
  rig.StopAndWait();
  const QStringList saved = QDir(rig.folder.File("good/" + CImageSaver::FormatTime(kTime))).entryList(QDir::Files);
  ASSERT_EQ(saved.size(), 50);
  for (int i = 1951; i <= 2000; ++i)
    EXPECT_TRUE(saved.contains(CImageSaver::FormatTime(kTime) + QString("-%1 T 2 P OK.jpg").arg(i))) << i;
  const QStringList after = rig.reports.Lines();
  ASSERT_EQ(after.size(), 3) << after.join("\n").toStdString();
  EXPECT_EQ(after[2], "3 Images are saved again; 1951 images were dropped from the full queue.");
}

// After a failed save the image is tried again by itself once the pause has passed: a
// folder that comes back is written without any new command.
TEST(ImageSaver, AFailedImageIsTriedAgainAfterAPause) {
  SaverRig rig;
  const QString later = rig.folder.File("later");
  rig.saver.SetImageFolder(later);
  rig.saver.SetRetryPauses(50, 200);
  ASSERT_TRUE(rig.saver.Start());
  rig.saver.Post(Save(1, kTime), false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.saver.IsErrorPending(); }));
  ASSERT_TRUE(QDir(rig.folder.Path()).mkdir("later"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.saver.QueuedCount() == 0 && !rig.saver.IsErrorPending(); }, 20000));
  rig.StopAndWait();
  EXPECT_EQ(QDir(later + "/" + CImageSaver::FormatTime(kTime)).entryList(QDir::Files).size(), 1);
}

// An image file that cannot be written (its name is taken by a folder) is reported with
// the file name and waits.
TEST(ImageSaver, UnwritableFileIsReported) {
  SaverRig rig;
  const QString t = CImageSaver::FormatTime(kTime);
  ASSERT_TRUE(QDir(rig.folder.Path()).mkpath(t + "/" + t + "-1 T 2 P OK.jpg"));
  ASSERT_TRUE(rig.saver.Start());
  rig.saver.Post(Save(1, kTime), false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.saver.IsErrorPending(); }));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !rig.reports.Lines().isEmpty(); }));
  EXPECT_EQ(rig.reports.Lines().front(),
            "3 Error saving image:\n   \"" + rig.folder.Path() + "/" + t + "/" + t + "-1 T 2 P OK.jpg\"");
  rig.StopAndWait();
}

// Shut-down posts the stop at the front: every image queued behind it is still written.
TEST(ImageSaver, ExitWritesEverythingQueued) {
  SaverRig rig;
  rig.saver.SetPauseAfterSave(5);
  for (int i = 0; i < 6; ++i) rig.saver.Post(Save(i, kTime), false);
  ASSERT_TRUE(rig.saver.Start());
  rig.StopAndWait();
  EXPECT_EQ(rig.Files().size(), 6);
}

TEST(ImageSaver, SavedJpegDecodesBackToTheFrame) {
  zvtest::TempProgramFolder folder;
  const auto frame = Frame(64, 48, 0);
  const QString path = folder.File("f.jpg");
  ASSERT_TRUE(CImageSaver::WriteJpeg(path, *frame, 100));

  // Decoded with the JPEG library itself.
  FILE* file = std::fopen(path.toLocal8Bit().constData(), "rb");
  ASSERT_NE(file, nullptr);
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
  jpeg_start_decompress(&info);
  ASSERT_EQ(int(info.output_width), 64);
  ASSERT_EQ(int(info.output_height), 48);
  ASSERT_EQ(info.output_components, 1);
  std::vector<std::uint8_t> pixels(64 * 48);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + info.output_scanline * 64;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  int worst = 0;
  for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(int(pixels[i]) - int(frame->pixels[i])));
  EXPECT_LE(worst, 4) << "quality 100 keeps every pixel within a few levels";
}

TEST(ImageSaver, WriteJpegRefusesAnEmptyFrame) {
  zvtest::TempProgramFolder folder;
  CSaverFrame empty;
  QString reason;
  EXPECT_FALSE(CImageSaver::WriteJpeg(folder.File("e.jpg"), empty, 90, &reason));
  EXPECT_FALSE(reason.isEmpty());
  EXPECT_FALSE(folder.Exists("e.jpg"));
}

}  // namespace
