#include "RheToolPageExternal.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QVBoxLayout>

#include "inspection/Tool.h"
#include "ui/framework/WindowHelpers.h"
#include "ToolPageHost.h"

RheToolPageExternal::RheToolPageExternal(IToolPageHost* view, CTool& tool, QWidget* parent)
    : CToolPage(kTemplateId, QStringLiteral("External"), tool, parent), m_view(view) {
  m_logBox = new QCheckBox(QStringLiteral("Log reads"), this);
  m_logBox->setAccessibleName(m_logBox->text());
  SetControlId(m_logBox, 1029);
  auto* grid = new QGridLayout;
  AddCommonFields(grid, 0);
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(m_logBox);
  layout->addStretch(1);
}

void RheToolPageExternal::LoadFromTool(const CTool& tool) { m_logReads = tool.logReads ? 1 : 0; }

bool RheToolPageExternal::DoDataExchange(bool save) {
  if (!CToolPage::DoDataExchange(save)) return false;
  DdxCheck(save, m_logBox, m_logReads);
  return true;
}

bool RheToolPageExternal::OnApply() {
  PrepareApply();
  if (m_view) m_view->ApplyExternalPage(*this);
  return CToolPage::OnApply();
}
