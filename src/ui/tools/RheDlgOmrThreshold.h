#pragma once
// "OMR Threshold": the threshold of an OMR tool tried on the tool's image. The image is
// thresholded and its marks found as blobs the way the OMR reader does it, within the bar
// limits of the OMR page; every blob found is framed, and from the first mark along the
// reading direction the 14 positions of the track are drawn where the reader expects
// them: the first as a cross, the other 13 as bars as long as the window a mark's centre
// may stray, green while the window lies inside the searched rectangle, red where it
// leaves it.
//
// "Measure" arms a measurement: the next line drawn on the image opens the measure dialog
// with its length, whose buttons write it into the OMR page's size fields.
//
// The dialog works on the OMR page's fields, never on the tool: it writes the threshold
// kind and value; "*Apply Now*" also has the page push its fields into the tool at once.
// The image reference handed to the constructor belongs to the dialog.
#include <QColor>
#include <QPoint>
#include <memory>
#include <vector>

#include "ThresholdDialog.h"
#include "ToolImageWnd.h"

class CProBlob;
class RheToolPageOmrBarCode;

// One expected mark position of the track as the dialog draws it.
struct COmrMarkGuide {
  QPoint centre;
  bool first = false;      // the first mark: a cross
  QPoint end1, end2;       // the window along the track (positions 1 to 13)
  bool inside = true;      // both ends inside the mark rectangle
};

class RheDlgOmrThreshold : public CThresholdDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 1331;
  static constexpr int kMarkCount = 14;
  static constexpr int kCrossHalf = 4;
  static inline const QColor kMarkColour{0, 192, 0};
  static inline const QColor kOutsideColour{192, 0, 0};

  RheDlgOmrThreshold(RheToolPageOmrBarCode* page, CCameraImage* image, QWidget* parent = nullptr);
  ~RheDlgOmrThreshold() override;

  // The blob limits of the engine for a direction: the page's bar limits, with heights
  // and widths swapped for a track that runs down or up (directions 0 and 2).
  struct BlobLimits {
    int minHeight, maxHeight, minWidth, maxWidth;
  };
  static BlobLimits LimitsFor(int direction, int barHeightMin, int barHeightMax, int barWidthMin, int barWidthMax);
  // The index of the first mark along the direction among the centroids (the first one
  // wins ties); -1 without centroids.
  static int FirstMark(int direction, const std::vector<QPointF>& centroids);
  // The 14 guides of a track from the first mark's centroid: spacing length / 13, window
  // spacing x errorFraction; a window is inside when both its ends lie in markRect (left
  // and top edge included, right and bottom excluded).
  static std::vector<COmrMarkGuide> PlaceMarks(int direction, const QPointF& first, int length,
                                               double errorFraction, const CRect& markRect);

  // In measure mode the line's length opens the measure dialog; otherwise the image is
  // evaluated again.
  void OnLineDrawn(const QPoint& start, const QPoint& end) override;
  // The measured length the measure dialog opens with: the distance rounded half up.
  static int MeasuredLength(const QPoint& start, const QPoint& end);

  RheToolPageOmrBarCode* GetPage() const { return m_page; }
  const COptionalRect& GetSearchRect() const { return m_searchRect; }
  const std::vector<COmrMarkGuide>& GetGuides() const { return m_guides; }
  int GetBlobCount() const { return m_blobCount; }
  QString DescribeImage() const override;

 protected:
  CThresholdReading RunThreshold(const CProImage& image, int kind, int value) override;
  void LoadFromPage() override;
  void WriteToPage(int kind, int value, bool applyNow) override;
  int EvaluationValue() const override;
  void OnEvaluated(bool hasImage) override;
  void OnImageTaken() override;

 private:
  void AddLine(const QPoint& a, const QPoint& b, const QColor& colour);

  RheToolPageOmrBarCode* m_page;
  COptionalRect m_searchRect;
  std::unique_ptr<CProBlob> m_engine;
  bool m_engineRan = false;
  CRect m_markRect;
  std::vector<COmrMarkGuide> m_guides;
  int m_blobCount = 0;
};
