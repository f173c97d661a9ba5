#include "RheToolPageBlob.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "RheDlgBlobParameters.h"
#include "cameras/Camera.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "inspection/ToolKinds.h"
#include "vision/CameraImage.h"
#include "ui/framework/WindowHelpers.h"
#include "ToolPageHost.h"

RheToolPageBlob::RheToolPageBlob(IToolPageHost* view, CTool& tool, QWidget* parent)
    : CToolPage(kTemplateId, QStringLiteral("Blob"), tool, parent), m_view(view) {
  const auto box = [this](const QString& caption, int id) {
    auto* b = new QCheckBox(caption, this);
    b->setAccessibleName(caption);
    SetControlId(b, id);
    return b;
  };
  m_logBox = box(QStringLiteral("Log reads"), 1029);
  m_outlineBox = box(QStringLiteral("Outline read"), 1066);
  m_imageBox = box(QStringLiteral("Show threshold image"), 1065);
  m_parametersButton = new QPushButton(QStringLiteral("Blob parameters"), this);
  m_parametersButton->setAccessibleName(m_parametersButton->text());
  SetControlId(m_parametersButton, kBlobParametersId);
  connect(m_parametersButton, &QPushButton::clicked, this, &RheToolPageBlob::OnBlobParameters);
  auto* grid = new QGridLayout;
  AddCommonFields(grid, 0);
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(m_parametersButton);
  buttonRow->addStretch(1);
  layout->addLayout(buttonRow);
  for (QCheckBox* b : {m_logBox, m_outlineBox, m_imageBox}) layout->addWidget(b);
  layout->addStretch(1);
}

void RheToolPageBlob::LoadFromTool(const CBlobTool& tool) {
  m_thresholdType = tool.thresholdType;
  m_threshold = tool.threshold;
  m_limits = {tool.minBlobWidth,  tool.maxBlobWidth,  tool.minBlobHeight, tool.maxBlobHeight, tool.maxBlobSpacing,
              tool.minBlobsLine,  tool.maxBlobsLine,  tool.minNumLines,   tool.maxNumLines};
  m_logReads = tool.logReads ? 1 : 0;
  m_outlineRead = tool.outlineRead ? 1 : 0;
  m_thresholdImage = tool.thresholdImage ? 1 : 0;
}

bool RheToolPageBlob::DoDataExchange(bool save) {
  if (!CToolPage::DoDataExchange(save)) return false;
  DdxCheck(save, m_logBox, m_logReads);
  DdxCheck(save, m_outlineBox, m_outlineRead);
  DdxCheck(save, m_imageBox, m_thresholdImage);
  return true;
}

void RheToolPageBlob::OnBlobParametersChanged(bool apply) {
  if (apply && m_view) m_view->ApplyBlobPage(*this);
}

void RheToolPageBlob::OnBlobParameters() {
  if (!UpdateData(true)) return;
  CCamera* camera = m_view ? m_view->GetSelectedCamera() : nullptr;
  CCameraImage* image = camera ? camera->GetCurrentImage() : nullptr;
  if (!image) {
    QString text;
    LoadResStringPart(text, kNoImageString, 0);
    ZvMessageBox(text, QString(), ZV_MB_OK);
    return;
  }
  // The dialog's image window holds its own reference for as long as it shows the image.
  RheDlgBlobParameters dialog(this, image, this);
  dialog.exec();
}

bool RheToolPageBlob::OnApply() {
  PrepareApply();
  if (m_view) m_view->ApplyBlobPage(*this);
  return CToolPage::OnApply();
}
