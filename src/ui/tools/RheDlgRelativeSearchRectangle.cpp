#include "RheDlgRelativeSearchRectangle.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "cameras/Camera.h"
#include "core/MessageBoxService.h"
#include "inspection/Tool.h"

RheDlgRelativeSearchRectangle::RheDlgRelativeSearchRectangle(CCamera* camera, QWidget* parent)
    : QDialog(parent), m_camera(camera) {
  setWindowTitle(tr("Relative Search Rectangle"));
  m_anchorCombo = new QComboBox(this);
  m_anchorCombo->setAccessibleName(tr("Anchor tool:"));
  m_relativeCombo = new QComboBox(this);
  m_relativeCombo->setAccessibleName(tr("Relative tool:"));
  for (QComboBox* combo : {m_anchorCombo, m_relativeCombo}) {
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setMinimumWidth(QFontMetrics(combo->font()).horizontalAdvance(QStringLiteral("Tool name long")) + 40);
  }
  auto* form = new QFormLayout;
  form->addRow(tr("&Anchor tool:"), m_anchorCombo);
  form->addRow(tr("&Relative tool:"), m_relativeCombo);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &RheDlgRelativeSearchRectangle::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &RheDlgRelativeSearchRectangle::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void RheDlgRelativeSearchRectangle::showEvent(QShowEvent* event) {
  if (!m_initialised) OnInitDialog();
  QDialog::showEvent(event);
}

void RheDlgRelativeSearchRectangle::OnInitDialog() {
  m_initialised = true;
  FillCombo(m_anchorCombo, m_anchorName);
  FillCombo(m_relativeCombo, m_relativeName);
}

void RheDlgRelativeSearchRectangle::FillCombo(QComboBox* combo, const QString& preset) {
  combo->clear();
  if (!m_camera) return;
  int selected = -1;
  for (const auto& tool : m_camera->tools) {
    if (selected < 0 && tool->GetName() == preset) selected = combo->count();
    combo->addItem(tool->GetName());
  }
  // A preset that no tool has leaves the combo without a choice.
  combo->setCurrentIndex(selected);
}

const CTool* RheDlgRelativeSearchRectangle::FindLoop(const CCamera& camera, const CTool* relative,
                                                     const CTool* anchor) {
  // The anchor a tool would have: the proposed one for the relative tool, its own link for
  // every other tool whose rectangle is relative and whose anchor is on the camera.
  auto next = [&](const CTool* tool) -> const CTool* {
    if (tool == relative) return anchor;
    if (!tool->isRelSearchRect) return nullptr;
    int index = -1;
    return camera.FindToolByName(tool->relAnchorTool, index);
  };
  for (const auto& start : camera.tools) {
    std::vector<const CTool*> visited{start.get()};
    for (const CTool* at = next(start.get()); at; at = next(at)) {
      if (std::find(visited.begin(), visited.end(), at) != visited.end()) return start.get();
      visited.push_back(at);
    }
  }
  return nullptr;
}

QString RheDlgRelativeSearchRectangle::Check(const CCamera* camera, const QString& anchorName,
                                             const QString& relativeName, CTool*& anchor, CTool*& relative,
                                             bool anchorChosen, bool relativeChosen) {
  int index = -1;
  anchor = camera && anchorChosen ? camera->FindToolByName(anchorName, index) : nullptr;
  relative = camera && relativeChosen ? camera->FindToolByName(relativeName, index) : nullptr;
  if (!anchor) return QStringLiteral("Invalid anchor tool.");
  if (!relative) return QStringLiteral("Invalid relative tool.");
  if (anchor == relative) return QStringLiteral("The anchor and relative tool cannot be the same.");
  if (!anchor->lastResult.hasResult || !anchor->lastResult.positionValid)
    return QStringLiteral("The anchor point has not been set.\n\nPlease decode again to set the anchor point.");
  if (const CTool* first = FindLoop(*camera, relative, anchor))
    return QStringLiteral("Unable to set relative search rectangle.\nA loop has been detected.\nTool name: \"%1\"")
        .arg(first->GetName());
  return QString();
}

void RheDlgRelativeSearchRectangle::accept() {
  if (!m_initialised) OnInitDialog();
  m_anchorName = m_anchorCombo->currentText();
  m_relativeName = m_relativeCombo->currentText();
  CTool* anchor = nullptr;
  CTool* relative = nullptr;
  const QString refusal = Check(m_camera, m_anchorName, m_relativeName, anchor, relative,
                                m_anchorCombo->currentIndex() >= 0, m_relativeCombo->currentIndex() >= 0);
  if (!refusal.isEmpty()) {
    m_anchorTool = m_relativeTool = nullptr;
    ZvMessageBox(refusal, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  m_anchorTool = anchor;
  m_relativeTool = relative;
  QDialog::accept();
}
