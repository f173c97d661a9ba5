#include "CameraDrawing.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

#include "cameras/Camera.h"
#include "core/StringTable.h"
#include "datafile/RecordText.h"
#include "inspection/GreyBitmap.h"
#include "inspection/Tool.h"
#include "vision/CameraImage.h"

namespace CameraDrawing {

void DrawFrame(QPainter& p, const QRect& r, int thickness, const QColor& colour) {
  if (r.width() <= 0 || r.height() <= 0) return;
  const int t = std::min({thickness, r.width(), r.height()});
  p.fillRect(QRect(r.left(), r.top(), r.width(), t), colour);
  p.fillRect(QRect(r.left(), r.bottom() - t + 1, r.width(), t), colour);
  p.fillRect(QRect(r.left(), r.top(), t, r.height()), colour);
  p.fillRect(QRect(r.right() - t + 1, r.top(), t, r.height()), colour);
}

void DrawTextFromRight(QPainter& p, const QSize& client, const QString& text, int right, int bottom, int top) {
  const QFontMetrics fm(p.font());
  const int width = fm.horizontalAdvance(text);
  const int x = client.width() - right - width;
  const int y = top >= 0 ? top + fm.ascent() : client.height() - bottom - fm.descent();
  p.drawText(QPoint(x, y), text);
}

QImage WrapCameraImage(CCameraImage& image) {
  if (!image.HasPixels() || image.GetBitDepth() != 8) return QImage();
  return QImage(image.GetPixels(), image.GetWidth(), image.GetHeight(), image.GetStride(), QImage::Format_Grayscale8);
}

QImage CopyProImage(const CProImage* image) {
  if (!image || image->IsEmpty()) return QImage();
  const cv::Mat& m = image->Mat();
  if (m.type() != CV_8UC1) return QImage();
  return QImage(m.data, m.cols, m.rows, int(m.step), QImage::Format_Grayscale8).copy();
}

QImage GreyBitmapImage(const CGreyBitmap& bitmap) {
  const int w = bitmap.Width();
  const int h = std::abs(bitmap.Height());
  if (bitmap.IsEmpty() || w <= 0 || h <= 0) return QImage();
  QImage out(w, h, QImage::Format_Grayscale8);
  const bool bottomUp = bitmap.Height() > 0;
  for (int y = 0; y < h; ++y)
    std::copy_n(bitmap.StoredRow(bottomUp ? h - 1 - y : y), size_t(w), out.scanLine(y));
  return out;
}

void DrawResultPolygons(QPainter& p, const CToolDisplayResult& result, const CImageMapping& mapping, int penWidth,
                        bool markFirst) {
  for (const CToolPolygon& polygon : result.polygons) {
    if (polygon.points.empty()) continue;
    const QColor colour = polygon.pass ? kPassColour : kFailColour;
    if (markFirst && polygon.scanLine) {
      const QPoint first = mapping.Map(polygon.points.front());
      p.fillRect(QRect(first - QPoint(2, 2), QSize(5, 5)), colour);
    }
    if (polygon.points.size() < 2) continue;
    QPolygon mapped;
    for (const QPoint& pt : polygon.points) mapped << mapping.Map(pt);
    p.setPen(QPen(colour, penWidth));
    p.drawPolyline(mapped);
  }
}

void DrawResultOutlines(QPainter& p, const CToolDisplayResult& result, const CImageMapping& mapping) {
  p.setPen(QPen(kBlobOutlineColour, 1));
  for (const COutlineGroup& group : result.outlineGroups)
    for (const CPolyline& line : group) {
      if (line.size() < 2) continue;
      QPolygon mapped;
      for (const QPoint& pt : line) mapped << mapping.Map(pt);
      p.drawPolyline(mapped);
    }
}

QString ExternalReadText(const CToolDisplayResult& result) {
  if (!result.pass && result.text.isEmpty()) return QStringLiteral("Read: FAIL");
  // A read is 8-bit text made wide: it shows as the loaded data file's characters, as the
  // run grid shows it (a Data Matrix read's byte 0x80 is the euro sign of a 1252 file).
  return QStringLiteral("Read: \"") + CRecordText::Loaded().ToChars(QStringView(result.text)) + QLatin1Char('"');
}

QString NoDeviceText(const CCamera& camera) {
  if (camera.GetKind() == CCamera::KIND_EXTERNAL) return camera.IsConnected() ? QString() : QStringLiteral("NOT OPEN");
  if (camera.GetDevice()) return QString();
  if (camera.IsEmulator()) {
    QString text;
    LoadResStringPart(text, 40002, 0);  // "Emulator"
    return text;
  }
  return QStringLiteral("Camera Not Connected");
}

}  // namespace CameraDrawing
