#pragma once
// "Geometry Calibration": shows a new geometry calibration before it is accepted. The
// pattern image is drawn with the grid the calibration found over it: every pair of
// neighbouring valid grid nodes is joined by a green line, along the rows and along the
// columns; a node without a valid neighbour draws nothing. "Accept Calibration" closes
// with OK and Cancel with Cancel; what acceptance does with the calibration is the
// caller's business.
//
// Use: construct with the pattern image, SetCalibration, exec. The dialog keeps a
// reference of its own to the image while it lives; the caller keeps and gives back its
// own. The calibration is not owned and must outlive the dialog's run.
#include <QColor>
#include <QLine>
#include <vector>

#include "ImageToolDialog.h"

class CProCalib;
class CProFPointImage;
struct CProFPoint;
class QLabel;

class RheDlgGeometryCalibration : public CImageToolDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 1325;
  static constexpr int kTextId = 1328;
  static inline const QColor kGridColour{0, 255, 0};

  explicit RheDlgGeometryCalibration(CCameraImage* image, QWidget* parent = nullptr);
  ~RheDlgGeometryCalibration() override;

  // The calibration to show; set before the dialog runs.
  void SetCalibration(CProCalib* calibration) { m_calibration = calibration; }
  CProCalib* GetCalibration() const { return m_calibration; }

  // A node's position rounded to the nearest pixel (x + 0.5 and y + 0.5 truncated, so 10.5
  // gives 11 and 10.49 gives 10).
  static QPoint RoundNode(const CProFPoint& node);
  // The grid's lines: along each row, then along each column, one line per pair of
  // neighbouring valid nodes.
  static std::vector<QLine> GridLines(const CProFPointImage& grid);

  // Valid nodes of the grid shown.
  int GetNodeCount() const { return m_nodes; }
  QString DescribeImage() const override;

  QLabel* GetText() const { return m_text; }
  QPushButton* GetAcceptButton() const { return m_accept; }
  QPushButton* GetCancelButton() const { return m_cancel; }

 protected:
  bool OnInitControls() override;

 private:
  void AddGridOverlays();

  CProCalib* m_calibration = nullptr;
  int m_nodes = 0;
  QLabel* m_text = nullptr;
  QPushButton* m_accept = nullptr;
  QPushButton* m_cancel = nullptr;
};
