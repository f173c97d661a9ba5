#include "RheDlgGeometryCalibration.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ToolImageWnd.h"
#include "vision/ProCalib.h"

RheDlgGeometryCalibration::RheDlgGeometryCalibration(CCameraImage* image, QWidget* parent)
    : CImageToolDialog(kTemplateId, parent) {
  setWindowTitle(tr("Geometry Calibration"));
  GetImageWnd().SetImage(image);
}

RheDlgGeometryCalibration::~RheDlgGeometryCalibration() = default;

QPoint RheDlgGeometryCalibration::RoundNode(const CProFPoint& node) {
  return QPoint(int(long(double(node.x) + 0.5)), int(long(double(node.y) + 0.5)));
}

std::vector<QLine> RheDlgGeometryCalibration::GridLines(const CProFPointImage& grid) {
  std::vector<QLine> lines;
  const int w = grid.GetWidth(), h = grid.GetHeight();
  // One chain of nodes: each valid node joins the previous one when that was valid too.
  auto chain = [&](int count, auto nodeAt) {
    bool previousValid = false;
    QPoint previous;
    for (int i = 0; i < count; ++i) {
      const CProFPoint& node = nodeAt(i);
      if (!node.IsValid()) {
        previousValid = false;
        continue;
      }
      const QPoint at = RoundNode(node);
      if (previousValid) lines.emplace_back(previous, at);
      previous = at;
      previousValid = true;
    }
  };
  for (int r = 0; r < h; ++r) chain(w, [&](int c) -> const CProFPoint& { return grid.At(c, r); });
  for (int c = 0; c < w; ++c) chain(h, [&](int r) -> const CProFPoint& { return grid.At(c, r); });
  return lines;
}

bool RheDlgGeometryCalibration::OnInitControls() {
  CImageToolDialog::OnInitControls();
  m_text = new QLabel(tr("Check that the green grid follows the dots of the calibration pattern."), this);
  m_text->setObjectName(QString::number(kTextId));
  m_text->setWordWrap(true);
  GetBottomLayout()->addWidget(m_text);
  auto* buttons = new QHBoxLayout;
  m_accept = new QPushButton(tr("Accept Calibration"), this);
  m_accept->setDefault(true);
  m_cancel = new QPushButton(tr("Cancel"), this);
  connect(m_accept, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(m_accept);
  buttons->addStretch(1);
  buttons->addWidget(m_cancel);
  GetBottomLayout()->addLayout(buttons);
  AddGridOverlays();
  InitZoomButton();
  // The pattern keeps a useful part of the dialog, which opens at its natural size (within
  // the screen): the operator checks the whole grid.
  GetImageWnd().setMinimumSize(320, 200);
  OpenAtNaturalSize();
  return true;
}

void RheDlgGeometryCalibration::AddGridOverlays() {
  CToolImageWnd& wnd = GetImageWnd();
  wnd.m_lineMode = false;
  m_nodes = 0;
  if (!m_calibration) return;
  CProFPointImage grid;
  // Whatever grid the calibration gives is drawn; one without valid nodes leaves the bare
  // pattern image.
  m_calibration->GetImageGrid(grid);
  m_nodes = grid.CountValid();
  for (const QLine& line : GridLines(grid)) {
    CImageOverlay* overlay = wnd.AddOverlay();
    overlay->showRectangle = 0;
    overlay->showLine = true;
    overlay->lineStart = line.p1();
    overlay->lineEnd = line.p2();
    overlay->lineColour = kGridColour;
  }
}

QString RheDlgGeometryCalibration::DescribeImage() const { return tr("%1 nodes").arg(m_nodes); }
