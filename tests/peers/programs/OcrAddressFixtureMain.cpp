// Fixtures of the OCR address scenarios, made with the program's own OCR:
//   ocr_address_fixture FOLDER FONT BLOCK [BLOCK ...]
// trains a binary address-block font on the test charset (upper-case letters and digits
// drawn with OpenCV's built-in font, no font files) and saves it as FOLDER/FONT; then
// writes each BLOCK (its lines separated by '|') as FOLDER/address<N>.raw, a 640 x 480
// 8-bit picture of dark text on paper (rows top first, 307,200 bytes) that the simulated
// USB camera shows with "picture STAMP FILE". Exit status 0 when everything was written.
//   ocr_address_fixture --labels FONT
// prints the label of each entry of the font file, one a line (what a training stored);
// exit status 1 when the file is not a font.
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "vision/OcrTestImages.h"
#include "vision/ProOcr.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--labels") == 0) {
    CProOcrBinary2 font;
    if (!font.LoadFont(argv[2], false)) {
      std::fprintf(stderr, "cannot load the font %s\n", argv[2]);
      return 1;
    }
    for (int i = 0; i < font.GetFontNumEntries(); ++i) std::printf("%s\n", font.GetFontLabel(i).c_str());
    return 0;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: ocr_address_fixture FOLDER FONT BLOCK [BLOCK ...] | --labels FONT\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  CProOcrBinary2 trainer;
  trainer.SetThreshType(0);
  trainer.SetThreshValue(128);
  trainer.SetTimeout(0);
  if (!ocrtest::TrainCharset(trainer, 1.0)) {
    std::fprintf(stderr, "training the charset failed\n");
    return 1;
  }
  const QString font = folder.filePath(QString::fromLocal8Bit(argv[2]));
  if (!trainer.SaveFont(font.toStdString())) {
    std::fprintf(stderr, "cannot save the font %s\n", qUtf8Printable(font));
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    cv::Mat m(480, 640, CV_8UC1, cv::Scalar(ocrtest::kPaper));
    const QStringList lines = QString::fromLocal8Bit(argv[i]).split(QLatin1Char('|'));
    for (int k = 0; k < lines.size(); ++k)
      ocrtest::DrawText(m, lines[k].toStdString(), cv::Point(60, 150 + 70 * k), 1.0);
    const QString name = folder.filePath(QStringLiteral("address%1.raw").arg(i - 2));
    QFile out(name);
    if (!m.isContinuous() || !out.open(QIODevice::WriteOnly) ||
        out.write(reinterpret_cast<const char*>(m.data), qint64(m.total())) != qint64(m.total())) {
      std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(name));
      return 1;
    }
    std::printf("%s\n", qUtf8Printable(name));
  }
  return 0;
}
