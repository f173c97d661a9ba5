#include "RheToolPageDataMatrix.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "RheDlgDataMatrixThreshold.h"
#include "cameras/Camera.h"
#include "core/StringTable.h"
#include "inspection/ToolKinds.h"
#include "ui/framework/WindowHelpers.h"
#include "ToolPageHost.h"

namespace {
constexpr int IDS_THRESHOLD_TEXTS = 40014;  // part 0: the message when there is no image
}  // namespace

RheToolPageDataMatrix::RheToolPageDataMatrix(IToolPageHost* view, CTool& tool, QWidget* parent)
    : CCodeToolPage(view, kTemplateId, QStringLiteral("Data Matrix"), tool, parent) {
  auto* sizeLabel = new QLabel(QStringLiteral("&Matrix size:"), this);
  m_sizeList = new QComboBox(this);
  m_sizeList->addItems(MatrixSizes());
  m_sizeList->setAccessibleName(QStringLiteral("Matrix size:"));
  m_sizeList->setMaxVisibleItems(16);
  sizeLabel->setBuddy(m_sizeList);
  SetControlId(m_sizeList, 1024);

  QGroupBox* lightDark = BuildLightDarkGroup();
  QGroupBox* threshold = BuildThresholdGroup();

  m_gradeBox = MakeBox(QStringLiteral("Calculate grade"), 1055, this);
  BuildReadBoxes();

  auto* grid = new QGridLayout;
  AddCommonFields(grid, 0);
  grid->addWidget(sizeLabel, 2, 0);
  grid->addWidget(m_sizeList, 2, 1);
  LayOutPage(grid, lightDark, false, threshold, m_gradeBox);
}

const QStringList& RheToolPageDataMatrix::MatrixSizes() {
  static const QStringList sizes{
      QStringLiteral("Automatic"), QStringLiteral("10 x 10"),   QStringLiteral("12 x 12"),   QStringLiteral("14 x 14"),
      QStringLiteral("16 x 16"),   QStringLiteral("18 x 18"),   QStringLiteral("20 x 20"),   QStringLiteral("22 x 22"),
      QStringLiteral("24 x 24"),   QStringLiteral("26 x 26"),   QStringLiteral("32 x 32"),   QStringLiteral("36 x 36"),
      QStringLiteral("40 x 40"),   QStringLiteral("44 x 44"),   QStringLiteral("48 x 48"),   QStringLiteral("52 x 52"),
      QStringLiteral("64 x 64"),   QStringLiteral("72 x 72"),   QStringLiteral("80 x 80"),   QStringLiteral("88 x 88"),
      QStringLiteral("96 x 96"),   QStringLiteral("104 x 104"), QStringLiteral("120 x 120"), QStringLiteral("132 x 132"),
      QStringLiteral("144 x 144"), QStringLiteral("8 x 18"),    QStringLiteral("8 x 32"),    QStringLiteral("12 x 26"),
      QStringLiteral("12 x 36"),   QStringLiteral("16 x 36"),   QStringLiteral("16 x 48")};
  return sizes;
}

void RheToolPageDataMatrix::LoadFromTool(const CDataMatrixTool& tool) {
  m_size = tool.size;
  m_autoLightDark = tool.autoLightDark ? 1 : 0;
  m_lightOnDark = tool.darkOnLight ? 0 : 1;
  m_thresholdType = tool.thresholdType;
  m_threshold = tool.threshold;
  m_calcGrade = tool.calcGrade ? 1 : 0;
  m_thresholdImage = tool.thresholdImage ? 1 : 0;
  m_logReads = tool.logReads ? 1 : 0;
  m_outlineRead = tool.outlineRead ? 1 : 0;
}

bool RheToolPageDataMatrix::DoDataExchange(bool save) {
  if (!CToolPage::DoDataExchange(save)) return false;
  if (save)
    m_size = m_sizeList->currentIndex();
  else
    m_sizeList->setCurrentIndex(m_size >= 0 && m_size < m_sizeList->count() ? m_size : -1);
  DdxLightDark(save);
  DdxCheck(save, m_gradeBox, m_calcGrade);
  DdxReadBoxes(save);
  return true;
}

void RheToolPageDataMatrix::ApplyToView() { m_view->ApplyDataMatrixPage(*this); }

QString RheToolPageDataMatrix::NoImageMessage() const {
  QString text;
  LoadResStringPart(text, IDS_THRESHOLD_TEXTS, 0);
  return text;
}

void RheToolPageDataMatrix::OpenThresholdDialog(CCamera&, CCameraImage* image) {
  // The dialog's image window holds its own reference for as long as it shows the image.
  RheDlgDataMatrixThreshold dialog(this, image, this);
  dialog.exec();
}
