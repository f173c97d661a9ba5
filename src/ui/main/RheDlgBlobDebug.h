#pragma once
// The Blob window: a test bench for the program's own bar detector (CBarDetector). The
// Debug dialog's "Dbg1" runs the 65-bar test over chosen image files; every run traces
// its figures and shows the image with the blobs, the bars and their letters.
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

#include "BarDetector.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class CProImage;

class RheDlgBlobDebug : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 196;
  static constexpr int kMaxMargin = 400;

  explicit RheDlgBlobDebug(QWidget* parent = nullptr);

  // Runs the whole detection on the image (8-bit grey) and repaints the picture.
  void RunBarDetector(const CProImage& image);
  // The 65-bar test over the files, in order; the list is emptied. Messages go to the
  // application log, figures to the debugger trace.
  struct TestSummary {
    int images = 0;
    int with65Bars = 0;
    int matching = 0;
  };
  TestSummary RunBarTest(QStringList& files);

  const std::vector<CBarRect>& GetCandidates() const { return m_candidates; }
  const std::vector<CBarResult>& GetBars() const { return m_bars; }
  std::string GetLetters() const { return CBarDetector::Letters(m_bars); }
  int GetThreshold() const { return m_threshold; }
  int GetMargin() const { return m_margin; }
  QLineEdit* GetThresholdEdit() const { return m_thresholdEdit; }
  QLineEdit* GetMinHeightEdit() const { return m_minHeightEdit; }
  QCheckBox* GetRoiBox() const { return m_roiBox; }
  QSpinBox* GetSpin() const { return m_spin; }
  // The picture as drawn (image, ROI frame, blobs, bars).
  QImage RenderPicture() const;

 private:
  class Picture;
  void Repaint();
  void OnRoi(bool on);

  std::vector<CBarRect> m_candidates;
  std::vector<CBarResult> m_bars;
  QCheckBox* m_showBlobs;
  QCheckBox* m_showBars;
  QCheckBox* m_debugBars;
  QCheckBox* m_roiBox;
  QSpinBox* m_spin;
  QLineEdit* m_thresholdEdit;
  QLineEdit* m_minHeightEdit;
  Picture* m_picture;
  QImage m_image;  // the image last run
  int m_threshold = 75;
  int m_minBarHeight = 5;
  bool m_roiOn = false;
  int m_margin = 0;
};
