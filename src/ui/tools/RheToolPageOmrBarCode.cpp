#include "RheToolPageOmrBarCode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "RheDlgOmrThreshold.h"
#include "core/StringTable.h"
#include "inspection/ToolKinds.h"
#include "ui/framework/WindowHelpers.h"
#include "ToolPageHost.h"
#include "vision/CameraImage.h"

namespace {

QLineEdit* MakeSizeEdit(const QString& caption, int id, QWidget* parent, QGridLayout* grid, int row, int column) {
  auto* label = new QLabel(caption, parent);
  auto* edit = new QLineEdit(parent);
  edit->setAccessibleName(caption);
  SetControlId(edit, id);
  edit->setMaximumWidth(QFontMetrics(edit->font()).horizontalAdvance(QStringLiteral("0000000")) + 12);
  label->setBuddy(edit);
  grid->addWidget(label, row, column);
  grid->addWidget(edit, row, column + 1);
  return edit;
}

}  // namespace

RheToolPageOmrBarCode::RheToolPageOmrBarCode(IToolPageHost* view, CTool& tool, QWidget* parent)
    : CCodeToolPage(view, kTemplateId, QStringLiteral("OMR Bar Code"), tool, parent) {
  auto* orientationLabel = new QLabel(QStringLiteral("Orientation:"), this);
  m_orientation = new QComboBox(this);
  m_orientation->addItems(Orientations());
  m_orientation->setAccessibleName(QStringLiteral("Orientation:"));
  orientationLabel->setBuddy(m_orientation);
  SetControlId(m_orientation, kOrientationId);

  auto* bars = new QGroupBox(QStringLiteral("Bars"), this);
  auto* barGrid = new QGridLayout(bars);
  m_heightMin = MakeSizeEdit(QStringLiteral("Min height:"), kHeightMinId, bars, barGrid, 0, 0);
  m_heightMax = MakeSizeEdit(QStringLiteral("Max height:"), kHeightMaxId, bars, barGrid, 0, 2);
  m_widthMin = MakeSizeEdit(QStringLiteral("Min width:"), kWidthMinId, bars, barGrid, 1, 0);
  m_widthMax = MakeSizeEdit(QStringLiteral("Max width:"), kWidthMaxId, bars, barGrid, 1, 2);
  barGrid->setColumnStretch(4, 1);

  auto* lengthLabel = new QLabel(QStringLiteral("Length:"), this);
  m_lengthEdit = new QLineEdit(this);
  m_lengthEdit->setAccessibleName(QStringLiteral("Length:"));
  m_lengthEdit->setMaximumWidth(m_heightMin->maximumWidth());
  lengthLabel->setBuddy(m_lengthEdit);
  SetControlId(m_lengthEdit, kLengthId);

  QGroupBox* threshold = BuildThresholdGroup();
  BuildReadBoxes();

  auto* grid = new QGridLayout;
  AddCommonFields(grid, 0);
  grid->addWidget(orientationLabel, 2, 0);
  grid->addWidget(m_orientation, 2, 1);
  grid->addWidget(lengthLabel, 3, 0);
  grid->addWidget(m_lengthEdit, 3, 1, Qt::AlignLeft);
  LayOutPage(grid, bars, true, threshold);
}

const QStringList& RheToolPageOmrBarCode::Orientations() {
  static const QStringList list{QStringLiteral("Top to bottom"), QStringLiteral("Left to right"),
                                QStringLiteral("Bottom to top"), QStringLiteral("Right to left")};
  return list;
}

void RheToolPageOmrBarCode::LoadFromTool(const COmrTool& tool) {
  m_thresholdType = tool.thresholdType;
  m_threshold = tool.threshold;
  m_thresholdImage = tool.thresholdImage ? 1 : 0;
  m_direction = tool.direction;
  m_barHeightMin = tool.barHeightMin;
  m_barHeightMax = tool.barHeightMax;
  m_barWidthMin = tool.barWidthMin;
  m_barWidthMax = tool.barWidthMax;
  m_length = tool.length;
  m_logReads = tool.logReads ? 1 : 0;
  m_outlineRead = tool.outlineRead ? 1 : 0;
}

QLineEdit* RheToolPageOmrBarCode::FieldEdit(int controlId) const {
  switch (controlId) {
    case kHeightMinId: return m_heightMin;
    case kHeightMaxId: return m_heightMax;
    case kWidthMinId: return m_widthMin;
    case kWidthMaxId: return m_widthMax;
    case kLengthId: return m_lengthEdit;
    default: return nullptr;
  }
}

bool RheToolPageOmrBarCode::SetMeasuredField(int controlId, int value) {
  QLineEdit* edit = FieldEdit(controlId);
  if (!edit) return false;
  edit->setText(QString::number(value));
  return UpdateData(true);
}

bool RheToolPageOmrBarCode::DoDataExchange(bool save) {
  if (!CToolPage::DoDataExchange(save)) return false;
  DdxReadBoxes(save);
  if (save) {
    // The list offers the four directions only; nothing chosen keeps the tool's.
    if (m_orientation->currentIndex() >= 0) m_direction = m_orientation->currentIndex();
  } else {
    m_orientation->setCurrentIndex(m_direction >= 0 && m_direction < m_orientation->count() ? m_direction : -1);
  }
  // Saved into locals first: a refused field leaves every value as it was.
  int heightMin = m_barHeightMin, heightMax = m_barHeightMax, widthMin = m_barWidthMin, widthMax = m_barWidthMax,
      length = m_length;
  if (!DdxInt(save, m_heightMin, heightMin) || !DdxInt(save, m_heightMax, heightMax) ||
      !DdxInt(save, m_widthMin, widthMin) || !DdxInt(save, m_widthMax, widthMax) || !DdxInt(save, m_lengthEdit, length))
    return false;
  m_barHeightMin = heightMin;
  m_barHeightMax = heightMax;
  m_barWidthMin = widthMin;
  m_barWidthMax = widthMax;
  m_length = length;
  return true;
}

void RheToolPageOmrBarCode::ApplyToView() { m_view->ApplyOmrBarCodePage(*this); }

QString RheToolPageOmrBarCode::NoImageMessage() const {
  QString text;
  LoadResStringPart(text, kNoImageString, 0);
  return text;
}

void RheToolPageOmrBarCode::OpenThresholdDialog(CCamera&, CCameraImage* image) {
  // The dialog owns this reference from here on.
  image->AddRef();
  RheDlgOmrThreshold dialog(this, image, this);
  dialog.exec();
}
