#include "RheToolPageLinearBarCode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "RheDlgLinearBarCodeThreshold.h"
#include "cameras/Camera.h"
#include "inspection/ToolKinds.h"
#include "ui/framework/WindowHelpers.h"
#include "ToolPageHost.h"

namespace {
constexpr int kCode93Type = 15;
constexpr int kCode93Index = 4;
}  // namespace

RheToolPageLinearBarCode::RheToolPageLinearBarCode(IToolPageHost* view, CTool& tool, QWidget* parent)
    : CCodeToolPage(view, kTemplateId, QStringLiteral("Linear Bar Code"), tool, parent) {
  auto* typeLabel = new QLabel(QStringLiteral("&Bar code type:"), this);
  m_typeList = new QComboBox(this);
  m_typeList->addItems(TypeNames());
  m_typeList->setMaxVisibleItems(kTypeCount);
  m_typeList->setAccessibleName(QStringLiteral("Bar code type:"));
  typeLabel->setBuddy(m_typeList);
  SetControlId(m_typeList, 1213);
  m_checkSumBox = MakeBox(QStringLiteral("Checksum character"), 1208, this);

  QGroupBox* lightDark = BuildLightDarkGroup();
  QGroupBox* threshold = BuildThresholdGroup();
  BuildReadBoxes();

  auto* grid = new QGridLayout;
  AddCommonFields(grid, 0);
  grid->addWidget(typeLabel, 2, 0);
  grid->addWidget(m_typeList, 2, 1);
  grid->addWidget(m_checkSumBox, 3, 1);
  LayOutPage(grid, lightDark, false, threshold);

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
  CCodeToolPage::OnInitDialog();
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
  DdxLightDark(save);
  DdxReadBoxes(save);
  return true;
}

void RheToolPageLinearBarCode::EnableCheckSum() { m_checkSumBox->setEnabled(CheckSumApplies(m_typeList->currentIndex())); }

void RheToolPageLinearBarCode::ApplyToView() { m_view->ApplyLinearBarCodePage(*this); }

QString RheToolPageLinearBarCode::NoImageMessage() const {
  return QStringLiteral("Unable to set threshold.\n\nNo image available.");
}

void RheToolPageLinearBarCode::OpenThresholdDialog(CCamera& camera, CCameraImage* image) {
  // The dialog's image window holds its own reference for as long as it shows the image.
  RheDlgLinearBarCodeThreshold dialog(camera.IsTurnedQuarter(), this, image, this);
  dialog.exec();
}
