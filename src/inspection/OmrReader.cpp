#include "OmrReader.h"

#include <cmath>

#include "BlobReader.h"
#include "vision/ProBlob.h"

namespace {

struct Mark {
  CRect box;  // right and bottom are the last pixel's coordinates
  QPoint centre;
};

Mark MarkOf(const CProBlob& e, int i) {
  Mark m;
  m.box = CRect(e.GetBBoxTopLeftX(i), e.GetBBoxTopLeftY(i), e.GetBBoxBottomRightX(i), e.GetBBoxBottomRightY(i));
  m.centre = QPoint(int(e.GetCentroidX(i) + 0.5f), int(e.GetCentroidY(i) + 0.5f));
  return m;
}

void AddCross(COutlineGroup& group, const QPoint& c) {
  group.push_back({c + QPoint(-3, -3), c + QPoint(3, 3)});
  group.push_back({c + QPoint(3, -3), c + QPoint(-3, 3)});
}

}  // namespace

COmrReader::COmrReader(bool on) : CToolReader(on) {
  clipToImage = true;
  if (enabled) engine = std::make_unique<CProBlob>(1024, 1024);
}

COmrReader::~COmrReader() = default;

void COmrReader::Configure() {
  if (!enabled || !engine) return;
  CProBlob& e = *engine;
  e.SetImageType(2);
  e.SetBackgroundValue(0xffff);
  ConfigureBlobThreshold(e, thresholdType, threshold);
  e.SetThresholdOffsetMethod(1);
  e.SetFeaturesToCompute(1);
  e.SetIntermediateResultsMode(0);
  e.SetBackgroundLight();
  if (direction == 1 || direction == 3) {
    e.SetMinHeight(barHeightMin);
    e.SetMaxHeight(barHeightMax);
    e.SetMinWidth(barWidthMin);
    e.SetMaxWidth(barWidthMax);
  } else {
    e.SetMinHeight(barWidthMin);
    e.SetMaxHeight(barWidthMax);
    e.SetMinWidth(barHeightMin);
    e.SetMaxWidth(barHeightMax);
  }
}

std::unique_ptr<CToolResult> COmrReader::Execute(const CQueuedImage& image, const CInspectionResult& work) {
  CProImage pro;
  std::unique_ptr<CToolResult> result;
  if (!engine || !BeginExecute(this, image, work, pro, result)) return nullptr;
  const bool ran = engine->Execute(pro);
  result->hasGrade = false;
  result->text.clear();
  const int n = ran ? engine->GetNumBlobs() : 0;
  if (!ran || n == 0) return result;
  if (showThresholdImage) {
    if (const CProImage* t = engine->GetThresholdImage()) {
      auto bitmap = std::make_shared<CGreyBitmap>();
      CreateBitmapFromProImage(*t, true, *bitmap);
      result->thresholdBitmap = bitmap;
    }
  }

  bool bits[14] = {true};
  const float pitch = float(length) / 13.f;
  const float tolerance = float(pitch * errorCenter);
  bool positionValid = false;
  QPoint position;
  bool error = false;
  COutlineGroup& group = result->AddOutlineGroup();

  auto drawMark = [&](const Mark& m, bool accepted) {
    result->AddPolygon(ClosedRect(m.box), accepted);
    result->AddPolygon({m.centre + QPoint(-3, -3), m.centre + QPoint(3, 3)}, accepted);
    result->AddPolygon({m.centre + QPoint(3, -3), m.centre + QPoint(-3, 3)}, accepted);
    if (accepted) {
      if (!positionValid) {
        position = m.box.TopLeft();
        positionValid = true;
      } else {
        position.setX(std::min(position.x(), m.box.left));
        position.setY(std::min(position.y(), m.box.top));
      }
    }
  };

  // Reference: the first mark along the reading direction.
  int refIndex = 0;
  Mark ref = MarkOf(*engine, 0);
  for (int i = 1; i < n; ++i) {
    const Mark m = MarkOf(*engine, i);
    bool better = false;
    switch (direction) {
      case 0: better = m.centre.y() < ref.centre.y(); break;
      case 1: better = m.centre.x() < ref.centre.x(); break;
      case 2: better = m.centre.y() > ref.centre.y(); break;
      default: better = m.centre.x() > ref.centre.x(); break;
    }
    if (better) {
      refIndex = i;
      ref = m;
    }
  }
  drawMark(ref, true);
  const QPoint reference = ref.centre;

  const bool vertical = direction == 0 || direction == 2;
  for (int i = 0; i < n; ++i) {
    if (i == refIndex) continue;
    const Mark m = MarkOf(*engine, i);
    const int midX = (m.box.left + m.box.right) / 2;
    const int midY = (m.box.top + m.box.bottom) / 2;
    if (vertical && m.box.right < ref.box.left) {
      group.push_back(ClosedRect(m.box));
      group.push_back({QPoint(m.box.right, midY), QPoint(m.box.right + 5, midY)});
      continue;
    }
    if (vertical && m.box.left > ref.box.right) {
      group.push_back(ClosedRect(m.box));
      group.push_back({QPoint(m.box.left - 5, midY), QPoint(m.box.left, midY)});
      continue;
    }
    if (!vertical && m.box.bottom < ref.box.top) {
      group.push_back(ClosedRect(m.box));
      group.push_back({QPoint(midX, m.box.bottom), QPoint(midX, m.box.bottom + 5)});
      continue;
    }
    if (!vertical && m.box.top > ref.box.bottom) {
      group.push_back(ClosedRect(m.box));
      group.push_back({QPoint(midX, m.box.top - 5), QPoint(midX, m.box.top)});
      continue;
    }
    // A track length that is not positive (a damaged job) gives no pitch to place marks
    // by: the mark is rejected rather than placed by a division by 0.
    if (!(pitch > 0.f)) {
      error = true;
      drawMark(m, false);
      continue;
    }
    const double dx = m.centre.x() - reference.x();
    const double dy = m.centre.y() - reference.y();
    const double d = std::sqrt(dx * dx + dy * dy);
    const long long pos = std::llround(d / pitch);
    if (pos >= 14) {
      group.push_back(ClosedRect(m.box));
      AddCross(group, m.centre);
    } else if (std::fabs(d - double(pos) * pitch) > tolerance) {
      error = true;
      drawMark(m, false);
    } else {
      drawMark(m, true);
      bits[pos] = true;
    }
  }

  // Does the whole track lie inside the searched region?
  const double end = 13.0 * pitch + tolerance / 2.0;
  const CRect& region = result->region;
  bool leaves = false;
  QPoint edge;
  QPoint offsets[3];
  switch (direction) {
    case 0:
      leaves = region.bottom <= reference.y() + end;
      edge = QPoint(reference.x(), region.bottom - 1);
      offsets[0] = QPoint(-7, -7), offsets[1] = QPoint(7, -7), offsets[2] = QPoint(0, -12);
      break;
    case 1:
      leaves = region.right <= reference.x() + end;
      edge = QPoint(region.right - 1, reference.y());
      offsets[0] = QPoint(-7, -7), offsets[1] = QPoint(-7, 7), offsets[2] = QPoint(-12, 0);
      break;
    case 2:
      leaves = region.top > reference.y() - end;
      edge = QPoint(reference.x(), region.top);
      offsets[0] = QPoint(-7, 7), offsets[1] = QPoint(7, 7), offsets[2] = QPoint(0, 12);
      break;
    default:
      leaves = region.left > reference.x() - end;
      edge = QPoint(region.left, reference.y());
      offsets[0] = QPoint(7, -7), offsets[1] = QPoint(7, 7), offsets[2] = QPoint(12, 0);
      break;
  }
  if (leaves)
    for (const QPoint& o : offsets) result->AddPolygon({edge, edge + o}, false);

  if (!error) {
    QString text;
    for (bool b : bits) text += b ? QLatin1Char('1') : QLatin1Char('0');
    result->text = text;
  }
  result->positionValid = positionValid;
  result->position = position;

  if (leaves || expectedLength == -1)
    result->pass = false;
  else if (expectedLength == 0)
    result->pass = !error;
  else
    result->pass = expectedLength == 14 && !error;
  return result;
}
