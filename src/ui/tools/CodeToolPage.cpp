#include "CodeToolPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "cameras/Camera.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "ui/framework/WindowHelpers.h"
#include "ToolPageHost.h"

namespace {
constexpr int IDS_THRESHOLD_TEXTS = 40014;  // parts 1 to 3: the threshold's text
}  // namespace

CCodeToolPage::CCodeToolPage(IToolPageHost* view, int templateId, const QString& caption, CTool& tool,
                             QWidget* parent)
    : CToolPage(templateId, caption, tool, parent), m_view(view) {}

QString CCodeToolPage::ThresholdText(int kind, int value) {
  QString text;
  switch (kind) {
    case 1: LoadResStringPart(text, IDS_THRESHOLD_TEXTS, 1); return text;
    case 2: LoadResStringPart(text, IDS_THRESHOLD_TEXTS, 2); return text;
    default: {
      QString format;
      LoadResStringPart(format, IDS_THRESHOLD_TEXTS, 3);
      FormatString(text, format, value);
      return text;
    }
  }
}

QCheckBox* CCodeToolPage::MakeBox(const QString& caption, int id, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setAccessibleName(caption);
  SetControlId(box, id);
  return box;
}

QGroupBox* CCodeToolPage::BuildLightDarkGroup() {
  auto* lightDark = new QGroupBox(QStringLiteral("Light on dark"), this);
  m_autoBox = MakeBox(QStringLiteral("Calculate light on dark"), 1037, lightDark);
  m_darkOnLight = new QRadioButton(QStringLiteral("Dark on light"), lightDark);
  m_darkOnLight->setAccessibleName(m_darkOnLight->text());
  SetControlId(m_darkOnLight, 1038);
  m_lightOnDarkRadio = new QRadioButton(QStringLiteral("Light on dark"), lightDark);
  m_lightOnDarkRadio->setAccessibleName(m_lightOnDarkRadio->text());
  SetControlId(m_lightOnDarkRadio, 1039);
  auto* radios = new QButtonGroup(this);
  radios->addButton(m_darkOnLight, 0);
  radios->addButton(m_lightOnDarkRadio, 1);
  auto* lightDarkLayout = new QVBoxLayout(lightDark);
  lightDarkLayout->addWidget(m_autoBox);
  lightDarkLayout->addWidget(m_darkOnLight);
  lightDarkLayout->addWidget(m_lightOnDarkRadio);
  // Toggled, not clicked: assistive technology toggles the box without a click.
  connect(m_autoBox, &QCheckBox::toggled, this, [this] { EnableLightDark(); });
  return lightDark;
}

QGroupBox* CCodeToolPage::BuildThresholdGroup() {
  auto* threshold = new QGroupBox(QStringLiteral("Threshold"), this);
  m_thresholdText = new QLabel(threshold);
  m_thresholdText->setAccessibleDescription(QStringLiteral("Threshold"));
  SetControlId(m_thresholdText, 1056);
  m_thresholdButton = new QPushButton(QStringLiteral("Threshold ..."), threshold);
  m_thresholdButton->setAccessibleName(QStringLiteral("Threshold ..."));
  SetControlId(m_thresholdButton, 1048);
  auto* thresholdLayout = new QVBoxLayout(threshold);
  thresholdLayout->addWidget(m_thresholdButton);
  thresholdLayout->addWidget(m_thresholdText);
  connect(m_thresholdButton, &QPushButton::clicked, this, &CCodeToolPage::OnThreshold);
  return threshold;
}

void CCodeToolPage::BuildReadBoxes() {
  m_logBox = MakeBox(QStringLiteral("Log reads"), 1029, this);
  m_outlineBox = MakeBox(QStringLiteral("Outline read"), 1066, this);
  m_imageBox = MakeBox(QStringLiteral("Show threshold image"), 1065, this);
}

void CCodeToolPage::LayOutPage(QGridLayout* fields, QWidget* left, bool stretchLeft, QWidget* threshold,
                               QCheckBox* first) {
  fields->setColumnStretch(1, 1);
  auto* middle = new QHBoxLayout;
  middle->addWidget(left, stretchLeft ? 1 : 0);
  middle->addWidget(threshold);
  auto* boxes = new QVBoxLayout;
  if (first) boxes->addWidget(first);
  for (QCheckBox* box : {LogReadsBox(), OutlineBox(), ThresholdImageBox()}) boxes->addWidget(box);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(middle);
  layout->addLayout(boxes);
  layout->addStretch(1);
}

bool CCodeToolPage::OnInitDialog() {
  CToolPage::OnInitDialog();
  EnableLightDark();
  ShowThreshold();
  return true;
}

void CCodeToolPage::DdxLightDark(bool save) {
  if (!m_autoBox) return;
  DdxCheck(save, m_autoBox, m_autoLightDark);
  DdxRadio(save, {m_darkOnLight, m_lightOnDarkRadio}, m_lightOnDark);
}

void CCodeToolPage::DdxReadBoxes(bool save) {
  DdxCheck(save, m_logBox, m_logReads);
  DdxCheck(save, m_outlineBox, m_outlineRead);
  DdxCheck(save, m_imageBox, m_thresholdImage);
}

void CCodeToolPage::EnableLightDark() {
  if (!m_autoBox) return;
  const bool fixed = !m_autoBox->isChecked();
  m_darkOnLight->setEnabled(fixed);
  m_lightOnDarkRadio->setEnabled(fixed);
}

void CCodeToolPage::ShowThreshold() { m_thresholdText->setText(ThresholdText(m_thresholdType, m_threshold)); }

void CCodeToolPage::OnThresholdChanged(bool apply) {
  ShowThreshold();
  if (apply && m_view) ApplyToView();
}

bool CCodeToolPage::OnApply() {
  PrepareApply();
  if (m_view) ApplyToView();
  return CToolPage::OnApply();
}

void CCodeToolPage::OnThreshold() {
  if (!UpdateData(true)) return;
  CCamera* camera = m_view ? m_view->GetSelectedCamera() : nullptr;
  CCameraImage* image = camera ? camera->GetCurrentImage() : nullptr;
  if (!image) {
    ZvMessageBox(NoImageMessage(), QString(), ZV_MB_OK);
    return;
  }
  OpenThresholdDialog(*camera, image);
}
