#include "RheDlgOmrThreshold.h"

#include <QRadioButton>
#include <algorithm>
#include <cmath>

#include "RheDlgMeasure.h"
#include "RheToolPageOmrBarCode.h"
#include "core/AppCore.h"
#include "inspection/BlobReader.h"
#include "inspection/ToolKinds.h"
#include "ui/framework/CameraDrawing.h"
#include "ui/framework/PropertySpinEdit.h"
#include "vision/CameraImage.h"
#include "vision/ProBlob.h"

namespace {

// A coordinate kept within what the image window can draw (a damaged length in the job
// must not overflow the points).
int Coordinate(long long v) { return int(std::clamp<long long>(v, -(1LL << 20), 1LL << 20)); }

bool Inside(const CRect& r, const QPoint& p) {
  return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}

}  // namespace

RheDlgOmrThreshold::RheDlgOmrThreshold(RheToolPageOmrBarCode* page, CCameraImage* image, QWidget* parent)
    : CThresholdDialog(kTemplateId, tr("OMR Threshold"), tr("Fixed"), image, parent), m_page(page) {
  // The image window holds a reference of its own: the one handed over is given back.
  if (image) image->Release();
  m_hasMeasureButton = true;
  if (m_page) m_searchRect = ToolSearchRect(m_page->GetTool());
}

RheDlgOmrThreshold::~RheDlgOmrThreshold() = default;

RheDlgOmrThreshold::BlobLimits RheDlgOmrThreshold::LimitsFor(int direction, int barHeightMin, int barHeightMax,
                                                             int barWidthMin, int barWidthMax) {
  if (direction == 1 || direction == 3) return {barHeightMin, barHeightMax, barWidthMin, barWidthMax};
  return {barWidthMin, barWidthMax, barHeightMin, barHeightMax};
}

int RheDlgOmrThreshold::FirstMark(int direction, const std::vector<QPointF>& centroids) {
  if (centroids.empty()) return -1;
  int best = 0;
  for (int i = 1; i < int(centroids.size()); ++i) {
    const QPointF& c = centroids[size_t(i)];
    const QPointF& b = centroids[size_t(best)];
    bool better = false;
    switch (direction) {
      case 0: better = c.y() < b.y(); break;
      case 1: better = c.x() < b.x(); break;
      case 2: better = c.y() > b.y(); break;
      default: better = c.x() > b.x(); break;
    }
    if (better) best = i;
  }
  return best;
}

std::vector<COmrMarkGuide> RheDlgOmrThreshold::PlaceMarks(int direction, const QPointF& first, int length,
                                                          double errorFraction, const CRect& markRect) {
  std::vector<COmrMarkGuide> guides;
  const long long x0 = static_cast<long long>(first.x() + 0.5);
  const long long y0 = static_cast<long long>(first.y() + 0.5);
  COmrMarkGuide head;
  head.centre = QPoint(Coordinate(x0), Coordinate(y0));
  head.first = true;
  head.end1 = head.end2 = head.centre;
  head.inside = Inside(markRect, head.centre);
  guides.push_back(head);

  const double spacing = double(length) / 13.0;
  const double window = spacing * errorFraction;
  const bool alongY = direction == 0 || direction == 2;
  // Down or right the positions lie ahead of the first mark, up or left behind it; both
  // ways the same distance, rounded half up.
  const bool backwards = direction == 2 || direction == 3;
  for (int k = 1; k < kMarkCount; ++k) {
    const long long step = static_cast<long long>(k * spacing + 0.5);
    const long long d = backwards ? -step : step;
    const double x = double(alongY ? x0 : x0 + d);
    const double y = double(alongY ? y0 + d : y0);
    COmrMarkGuide g;
    g.centre = QPoint(Coordinate((long long)x), Coordinate((long long)y));
    if (alongY) {
      g.end1 = QPoint(g.centre.x(), Coordinate(static_cast<long long>(y - window / 2 + 1)));
      g.end2 = QPoint(g.centre.x(), Coordinate(static_cast<long long>(window / 2 + y - 1)));
    } else {
      g.end1 = QPoint(Coordinate(static_cast<long long>(x - window / 2 + 1)), g.centre.y());
      g.end2 = QPoint(Coordinate(static_cast<long long>(window / 2 + x - 1)), g.centre.y());
    }
    g.inside = Inside(markRect, g.end1) && Inside(markRect, g.end2);
    guides.push_back(g);
  }
  return guides;
}

int RheDlgOmrThreshold::MeasuredLength(const QPoint& start, const QPoint& end) {
  const double distance = std::hypot(double(end.x() - start.x()), double(end.y() - start.y()));
  return int(static_cast<long>(distance + 0.5));
}

void RheDlgOmrThreshold::LoadFromPage() {
  GetKindRadio(m_page ? m_page->m_thresholdType : kKindFixed)->setChecked(true);
  GetValueBox()->SetValue(m_page ? m_page->m_threshold : 128);
}

void RheDlgOmrThreshold::WriteToPage(int kind, int value, bool applyNow) {
  if (!m_page) return;
  m_page->m_thresholdType = kind;
  m_page->m_threshold = value;
  m_page->OnThresholdChanged(applyNow);
}

int RheDlgOmrThreshold::EvaluationValue() const {
  // The fixed level is the box as it stands, not limited.
  int value = 0;
  return ReadBoxInt(GetValueBox()->GetText(), value) ? value : 0;
}

void RheDlgOmrThreshold::OnImageTaken() {
  if (m_page) m_searchRect = ToolSearchRect(m_page->GetTool());
}

CThresholdReading RheDlgOmrThreshold::RunThreshold(const CProImage& image, int kind, int value) {
  CThresholdReading reading;
  m_engine = std::make_unique<CProBlob>(1024, 1024);
  CProBlob& engine = *m_engine;
  ConfigureBlobEngine(engine, kind, value);
  if (m_page) {
    const BlobLimits limits = LimitsFor(m_page->m_direction, m_page->m_barHeightMin, m_page->m_barHeightMax,
                                        m_page->m_barWidthMin, m_page->m_barWidthMax);
    engine.SetMinHeight(limits.minHeight);
    engine.SetMaxHeight(limits.maxHeight);
    engine.SetMinWidth(limits.minWidth);
    engine.SetMaxWidth(limits.maxWidth);
  }
  m_engineRan = RunBlobEngine(engine, image, m_searchRect, kind, reading);
  m_markRect = reading.rect;
  return reading;
}

void RheDlgOmrThreshold::OnEvaluated(bool hasImage) {
  m_guides.clear();
  m_blobCount = 0;
  if (!hasImage || !m_engine || !m_engineRan) return;
  const CProBlob& engine = *m_engine;
  m_blobCount = engine.GetNumBlobs();
  std::vector<QPointF> centroids;
  for (int i = 0; i < m_blobCount; ++i) {
    // A blob's box holds its last pixel as right and bottom: the frame goes one past it.
    CImageOverlay* overlay = GetImageWnd().AddOverlay();
    overlay->rectangle = CRect(engine.GetBBoxTopLeftX(i), engine.GetBBoxTopLeftY(i), engine.GetBBoxBottomRightX(i) + 1,
                               engine.GetBBoxBottomRightY(i) + 1);
    overlay->showRectangle = 1;
    overlay->frameColour = CameraDrawing::kBlobOutlineColour;
    overlay->frameWidth = 1;
    centroids.emplace_back(engine.GetCentroidX(i), engine.GetCentroidY(i));
  }
  if (centroids.empty() || !m_page) return;

  double fraction = 0.33;
  if (KovAppCore* app = GetAppCore()) fraction = ToolKindDefaults(app->GetSettings(), TOOL_OMR).ErrorCenterFraction;
  if (!(fraction > 0)) fraction = 0.33;
  const int direction = m_page->m_direction;
  const QPointF first = centroids[size_t(FirstMark(direction, centroids))];
  m_guides = PlaceMarks(direction, first, m_page->m_length, fraction, m_markRect);
  const bool alongY = direction == 0 || direction == 2;
  for (const COmrMarkGuide& g : m_guides) {
    const QPoint& c = g.centre;
    if (g.first) {
      AddLine(c + QPoint(-kCrossHalf, -kCrossHalf), c + QPoint(kCrossHalf, kCrossHalf), kMarkColour);
      AddLine(c + QPoint(-kCrossHalf, kCrossHalf), c + QPoint(kCrossHalf, -kCrossHalf), kMarkColour);
      continue;
    }
    const QColor colour = g.inside ? kMarkColour : kOutsideColour;
    // A bar across the track at each end of the window, joined along the track.
    const QPoint across = alongY ? QPoint(kCrossHalf, 0) : QPoint(0, kCrossHalf);
    AddLine(g.end1 - across, g.end1 + across, colour);
    AddLine(g.end1, g.end2, colour);
    AddLine(g.end2 - across, g.end2 + across, colour);
  }
}

void RheDlgOmrThreshold::AddLine(const QPoint& a, const QPoint& b, const QColor& colour) {
  CImageOverlay* overlay = GetImageWnd().AddOverlay();
  overlay->showRectangle = 0;
  overlay->showLine = true;
  overlay->lineStart = a;
  overlay->lineEnd = b;
  overlay->lineColour = colour;
}

void RheDlgOmrThreshold::OnLineDrawn(const QPoint& start, const QPoint& end) {
  if (!IsMeasureMode()) {
    CThresholdDialog::OnLineDrawn(start, end);
    return;
  }
  SetMeasureMode(false);
  GetImageWnd().UpdateView(false);
  RheDlgMeasure measure(this);
  measure.m_length = MeasuredLength(start, end);
  measure.exec();
}

QString RheDlgOmrThreshold::DescribeImage() const {
  QStringList parts;
  const QString threshold = CThresholdDialog::DescribeImage();
  if (!threshold.isEmpty()) parts << threshold;
  parts << tr("%1 blobs").arg(m_blobCount);
  if (!m_guides.empty()) {
    const auto outside = std::count_if(m_guides.begin(), m_guides.end(), [](const COmrMarkGuide& g) { return !g.inside; });
    parts << tr("%1 marks, %2 outside").arg(m_guides.size()).arg(outside);
  }
  return parts.join(QStringLiteral(", "));
}
