#include "RheToolPageLinearBarCode.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "RheDlgLinearBarCodeThreshold.h"
#include "RheToolPageDataMatrix.h"
#include "cameras/Camera.h"
#include "core/MessageBoxService.h"
#include "inspection/ToolKinds.h"
#include "ui/framework/WindowHelpers.h"
#include "ui/main/KovCameraView.h"

namespace {
constexpr int kCode93Type = 15;
constexpr int kCode93Index = 4;

QCheckBox* MakeBox(const QString& caption, int id, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setAccessibleName(caption);
  SetControlId(box, id);
  return box;
}
}  // namespace

RheToolPageLinearBarCode::RheToolPageLinearBarCode(KovCameraView* view, CTool& tool, QWidget* parent)
    : CToolPage(kTemplateId, QStringLiteral("Linear Bar Code"), tool, parent), m_view(view) {
  auto* typeLabel = new QLabel(QStringLiteral("&Bar code type:"), this);
  m_typeList = new QComboBox(this);
  m_typeList->addItems(TypeNames());
  m_typeList->setMaxVisibleItems(kTypeCount);
  m_typeList->setAccessibleName(QStringLiteral("Bar code type:"));
  typeLabel->setBuddy(m_typeList);
  SetControlId(m_typeList, 1213);
  m_checkSumBox = MakeBox(QStringLiteral("Checksum character"), 1208, this);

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

  m_logBox = MakeBox(QStringLiteral("Log reads"), 1029, this);
  m_outlineBox = MakeBox(QStringLiteral("Outline read"), 1066, this);
  m_imageBox = MakeBox(QStringLiteral("Show threshold image"), 1065, this);

  auto* grid = new QGridLayout;
  AddCommonFields(grid, 0);
  grid->addWidget(typeLabel, 2, 0);
  grid->addWidget(m_typeList, 2, 1);
  grid->addWidget(m_checkSumBox, 3, 1);
  grid->setColumnStretch(1, 1);
  auto* middle = new QHBoxLayout;
  middle->addWidget(lightDark);
  middle->addWidget(threshold);
  auto* boxes = new QVBoxLayout;
  for (QCheckBox* box : {m_logBox, m_outlineBox, m_imageBox}) boxes->addWidget(box);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(middle);
  layout->addLayout(boxes);
  layout->addStretch(1);

  connect(m_autoBox, &QCheckBox::clicked, this, [this] { EnableLightDark(); });
  connect(m_thresholdButton, &QPushButton::clicked, this, &RheToolPageLinearBarCode::OnThreshold);
  connect(m_typeList, &QComboBox::currentIndexChanged, this, [this] { EnableCheckSum(); });
}

const QStringList& RheToolPageLinearBarCode::TypeNames() {
  static const QStringList names{QStringLiteral("Code 39 (3 of 9)"),
                                 QStringLiteral("Code 128"),
                                 QStringLiteral("Interleaved 2 of 5 (I2of5)"),
                                 QStringLiteral("Codabar (NW-7)"),
                                 QStringLiteral("Code 93"),
                                 QStringLiteral("BC412"),
                                 QStringLiteral("UPC A"),
                                 QStringLiteral("UPC E"),
                                 QStringLiteral("EAN 8"),
                                 QStringLiteral("EAN 13"),
                                 QStringLiteral("Pharmacode standard"),
                                 QStringLiteral("Pharmacode wide space"),
                                 QStringLiteral("Pharmacode complementary"),
                                 QStringLiteral("Postnet"),
                                 QStringLiteral("Planet"),
                                 QStringLiteral("IMB")};
  return names;
}

int RheToolPageLinearBarCode::IndexOfType(int type) {
  if (type < 0 || type >= kTypeCount) return -1;
  if (type == kCode93Type) return kCode93Index;
  return type < kCode93Index ? type : type + 1;
}

int RheToolPageLinearBarCode::TypeOfIndex(int index) {
  if (index < 0 || index >= kTypeCount) return -1;
  if (index == kCode93Index) return kCode93Type;
  return index < kCode93Index ? index : index - 1;
}

bool RheToolPageLinearBarCode::CheckSumApplies(int index) { return index == 0 || index == 2 || index == kCode93Index; }

void RheToolPageLinearBarCode::LoadFromTool(const CLinearTool& tool) {
  m_typeIndex = IndexOfType(tool.barCodeType);
  m_checkSum = tool.checkSum ? 1 : 0;
  m_autoLightDark = tool.autoLightDark ? 1 : 0;
  m_lightOnDark = tool.darkOnLight ? 0 : 1;
  m_thresholdType = tool.thresholdType;
  m_threshBlockHorz = tool.threshBlockHorz;
  m_threshBlockVert = tool.threshBlockVert;
  m_threshold = tool.threshold;
  m_logReads = tool.logReads ? 1 : 0;
  m_outlineRead = tool.outlineRead ? 1 : 0;
  m_thresholdImage = tool.thresholdImage ? 1 : 0;
}

bool RheToolPageLinearBarCode::OnInitDialog() {
  CToolPage::OnInitDialog();
  EnableLightDark();
  ShowThreshold();
  EnableCheckSum();
  return true;
}

bool RheToolPageLinearBarCode::DoDataExchange(bool save) {
  if (!CToolPage::DoDataExchange(save)) return false;
  if (save)
    m_typeIndex = m_typeList->currentIndex();
  else
    m_typeList->setCurrentIndex(m_typeIndex >= 0 && m_typeIndex < kTypeCount ? m_typeIndex : -1);
  DdxCheck(save, m_checkSumBox, m_checkSum);
  DdxCheck(save, m_autoBox, m_autoLightDark);
  DdxRadio(save, {m_darkOnLight, m_lightOnDarkRadio}, m_lightOnDark);
  DdxCheck(save, m_logBox, m_logReads);
  DdxCheck(save, m_outlineBox, m_outlineRead);
  DdxCheck(save, m_imageBox, m_thresholdImage);
  return true;
}

void RheToolPageLinearBarCode::EnableLightDark() {
  const bool fixed = !m_autoBox->isChecked();
  m_darkOnLight->setEnabled(fixed);
  m_lightOnDarkRadio->setEnabled(fixed);
}

void RheToolPageLinearBarCode::EnableCheckSum() { m_checkSumBox->setEnabled(CheckSumApplies(m_typeList->currentIndex())); }

void RheToolPageLinearBarCode::ShowThreshold() {
  m_thresholdText->setText(RheToolPageDataMatrix::ThresholdText(m_thresholdType, m_threshold));
}

void RheToolPageLinearBarCode::OnThresholdChanged(bool apply) {
  ShowThreshold();
  if (apply && m_view) m_view->ApplyLinearBarCodePage(*this);
}

bool RheToolPageLinearBarCode::OnApply() {
  PrepareApply();
  if (m_view) m_view->ApplyLinearBarCodePage(*this);
  return CToolPage::OnApply();
}

void RheToolPageLinearBarCode::OnThreshold() {
  if (!UpdateData(true)) return;
  CCamera* camera = m_view ? m_view->GetSelectedCamera() : nullptr;
  CCameraImage* image = camera ? camera->GetCurrentImage() : nullptr;
  if (!image) {
    ZvMessageBox(QStringLiteral("Unable to set threshold.\n\nNo image available."), QString(), ZV_MB_OK);
    return;
  }
  // The dialog's image window holds its own reference for as long as it shows the image.
  RheDlgLinearBarCodeThreshold dialog(camera->IsTurnedQuarter(), this, image, this);
  dialog.exec();
}
