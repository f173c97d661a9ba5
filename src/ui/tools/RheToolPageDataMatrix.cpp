#include "RheToolPageDataMatrix.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "RheDlgDataMatrixThreshold.h"
#include "cameras/Camera.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "inspection/ToolKinds.h"
#include "ui/framework/WindowHelpers.h"
#include "ui/main/KovCameraView.h"

namespace {
constexpr int IDS_THRESHOLD_TEXTS = 40014;  // parts 1 to 3: the threshold's text

QCheckBox* MakeBox(const QString& caption, int id, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setAccessibleName(caption);
  SetControlId(box, id);
  return box;
}
}  // namespace

RheToolPageDataMatrix::RheToolPageDataMatrix(KovCameraView* view, CTool& tool, QWidget* parent)
    : CToolPage(kTemplateId, QStringLiteral("Data Matrix"), tool, parent), m_view(view) {
  auto* sizeLabel = new QLabel(QStringLiteral("&Matrix size:"), this);
  m_sizeList = new QComboBox(this);
  m_sizeList->addItems(MatrixSizes());
  m_sizeList->setAccessibleName(QStringLiteral("Matrix size:"));
  m_sizeList->setMaxVisibleItems(16);
  sizeLabel->setBuddy(m_sizeList);
  SetControlId(m_sizeList, 1024);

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

  m_gradeBox = MakeBox(QStringLiteral("Calculate grade"), 1055, this);
  m_logBox = MakeBox(QStringLiteral("Log reads"), 1029, this);
  m_outlineBox = MakeBox(QStringLiteral("Outline read"), 1066, this);
  m_imageBox = MakeBox(QStringLiteral("Show threshold image"), 1065, this);

  auto* grid = new QGridLayout;
  AddCommonFields(grid, 0);
  grid->addWidget(sizeLabel, 2, 0);
  grid->addWidget(m_sizeList, 2, 1);
  grid->setColumnStretch(1, 1);
  auto* middle = new QHBoxLayout;
  middle->addWidget(lightDark);
  middle->addWidget(threshold);
  auto* boxes = new QVBoxLayout;
  for (QCheckBox* box : {m_gradeBox, m_logBox, m_outlineBox, m_imageBox}) boxes->addWidget(box);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(middle);
  layout->addLayout(boxes);
  layout->addStretch(1);

  connect(m_autoBox, &QCheckBox::clicked, this, [this] { EnableLightDark(); });
  connect(m_thresholdButton, &QPushButton::clicked, this, &RheToolPageDataMatrix::OnThreshold);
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

QString RheToolPageDataMatrix::ThresholdText(int kind, int value) {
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

bool RheToolPageDataMatrix::OnInitDialog() {
  CToolPage::OnInitDialog();
  EnableLightDark();
  ShowThreshold();
  return true;
}

bool RheToolPageDataMatrix::DoDataExchange(bool save) {
  if (!CToolPage::DoDataExchange(save)) return false;
  if (save)
    m_size = m_sizeList->currentIndex();
  else
    m_sizeList->setCurrentIndex(m_size >= 0 && m_size < m_sizeList->count() ? m_size : -1);
  DdxCheck(save, m_autoBox, m_autoLightDark);
  DdxRadio(save, {m_darkOnLight, m_lightOnDarkRadio}, m_lightOnDark);
  DdxCheck(save, m_gradeBox, m_calcGrade);
  DdxCheck(save, m_logBox, m_logReads);
  DdxCheck(save, m_outlineBox, m_outlineRead);
  DdxCheck(save, m_imageBox, m_thresholdImage);
  return true;
}

void RheToolPageDataMatrix::EnableLightDark() {
  const bool fixed = !m_autoBox->isChecked();
  m_darkOnLight->setEnabled(fixed);
  m_lightOnDarkRadio->setEnabled(fixed);
}

void RheToolPageDataMatrix::ShowThreshold() { m_thresholdText->setText(ThresholdText(m_thresholdType, m_threshold)); }

void RheToolPageDataMatrix::OnThresholdChanged(bool apply) {
  ShowThreshold();
  if (apply && m_view) m_view->ApplyDataMatrixPage(*this);
}

bool RheToolPageDataMatrix::OnApply() {
  PrepareApply();
  if (m_view) m_view->ApplyDataMatrixPage(*this);
  return CToolPage::OnApply();
}

void RheToolPageDataMatrix::OnThreshold() {
  if (!UpdateData(true)) return;
  CCamera* camera = m_view ? m_view->GetSelectedCamera() : nullptr;
  CCameraImage* image = camera ? camera->GetCurrentImage() : nullptr;
  if (!image) {
    QString text;
    LoadResStringPart(text, IDS_THRESHOLD_TEXTS, 0);
    ZvMessageBox(text, QString(), ZV_MB_OK);
    return;
  }
  // The dialog's image window holds its own reference for as long as it shows the image.
  RheDlgDataMatrixThreshold dialog(this, image, this);
  dialog.exec();
}
