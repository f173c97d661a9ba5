#include "RheDlgLineIntensityGraph.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ImageToolDialog.h"
#include "LineGraphWnd.h"

RheDlgLineIntensityGraph::RheDlgLineIntensityGraph(const CGraphThreshold* threshold, CImageToolDialog* owner)
    : CResizableDialog(kTemplateId, owner), m_owner(owner), m_graph(new CLineGraphWnd(owner, threshold, this)) {
  setWindowTitle(tr("Line Intensity Graph"));
  // Modeless and owned: it stays above its owner and is destroyed with it; closing it
  // (Escape, the close box) deletes it.
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  m_graph->setAccessibleName(tr("Line Intensity Graph"));
}

RheDlgLineIntensityGraph::~RheDlgLineIntensityGraph() = default;

bool RheDlgLineIntensityGraph::OnInitControls() {
  auto* layout = new QVBoxLayout(this);
  auto* placeholder = new QLabel(tr("Line Intensity Graph"), this);
  placeholder->setObjectName(QString::number(kPlaceholderId));
  placeholder->setMinimumSize(400, 250);
  layout->addWidget(placeholder, 1);
  m_graph->CreateOverControl(placeholder);
  m_graph->setMinimumSize(400, 250);
  m_graph->show();
  m_layout.CreateGripper();
  return true;
}
