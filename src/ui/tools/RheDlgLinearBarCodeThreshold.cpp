#include "RheDlgLinearBarCodeThreshold.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>

#include "BasePropertyPage.h"
#include "RheToolPageLinearBarCode.h"
#include "ui/framework/PropertySpinEdit.h"
#include "vision/ProBarcode.h"

RheDlgLinearBarCodeThreshold::RheDlgLinearBarCodeThreshold(bool turnedQuarter, RheToolPageLinearBarCode* page,
                                                           CCameraImage* image, QWidget* parent)
    : CThresholdDialog(kTemplateId, tr("Linear Bar Code Threshold"), tr("Fixed:"), image, parent),
      m_turnedQuarter(turnedQuarter),
      m_page(page) {}

RheDlgLinearBarCodeThreshold::~RheDlgLinearBarCodeThreshold() = default;

int RheDlgLinearBarCodeThreshold::BlocksOf(const CPropertySpinEdit* box) {
  int value = 0;
  if (!box || !ReadBoxInt(box->GetText(), value)) value = 0;
  return std::clamp(value, kBlocksMin, kBlocksMax);
}

void RheDlgLinearBarCodeThreshold::AddControls() {
  m_horzBox = MakeSpinBox(tr("Horizontal blocks:"), kHorzBlocksId, kBlocksMin, kBlocksMax);
  m_vertBox = MakeSpinBox(tr("Vertical blocks:"), kVertBlocksId, kBlocksMin, kBlocksMax);
  QHBoxLayout* row = GetFrameRow();
  const int at = row->count() - 1;  // before the closing stretch
  row->insertWidget(at, new QLabel(tr("Horizontal blocks:"), GetFrame()));
  row->insertWidget(at + 1, m_horzBox);
  row->insertWidget(at + 2, new QLabel(tr("Vertical blocks:"), GetFrame()));
  row->insertWidget(at + 3, m_vertBox);
  m_horzBox->SetValue(m_horzBlocks);
  m_vertBox->SetValue(m_vertBlocks);
}

void RheDlgLinearBarCodeThreshold::LoadFromPage() {
  if (!m_page) return;
  GetKindRadio(m_page->m_thresholdType)->setChecked(true);
  GetValueBox()->SetValue(m_page->m_threshold);
  m_horzBlocks = m_page->m_threshBlockHorz;
  m_vertBlocks = m_page->m_threshBlockVert;
  m_horzBox->SetValue(m_horzBlocks);
  m_vertBox->SetValue(m_vertBlocks);
}

bool RheDlgLinearBarCodeThreshold::ExchangeExtra(bool save) {
  if (!save) {
    m_horzBox->SetValue(m_horzBlocks);
    m_vertBox->SetValue(m_vertBlocks);
    return true;
  }
  for (auto [box, value] : {std::pair{m_horzBox, &m_horzBlocks}, std::pair{m_vertBox, &m_vertBlocks}}) {
    QLineEdit* edit = box->findChild<QLineEdit*>();
    int parsed = 0;
    if (!CBasePropertyPage::DdxInt(true, edit, parsed)) return false;
    if (!CBasePropertyPage::DdvMinMaxInt(true, edit, parsed, kBlocksMin, kBlocksMax)) return false;
    *value = parsed;
  }
  return true;
}

void RheDlgLinearBarCodeThreshold::WriteToPage(int kind, int value, bool applyNow) {
  if (!m_page) return;
  m_page->m_thresholdType = kind;
  m_page->m_threshold = value;
  m_page->m_threshBlockHorz = BlocksOf(m_horzBox);
  m_page->m_threshBlockVert = BlocksOf(m_vertBox);
  m_page->OnThresholdChanged(applyNow);
}

CThresholdReading RheDlgLinearBarCodeThreshold::RunThreshold(const CProImage& image, int kind, int value) {
  m_reader = std::make_unique<CProBarcodeLinear>();
  m_reader->SetThreshType(kind);
  m_reader->SetThreshValue(value);
  m_reader->SetThreshNumHorzBlocks(BlocksOf(m_horzBox));
  m_reader->SetThreshNumVertBlocks(BlocksOf(m_vertBox));
  m_reader->SetTimeoutEnabled(true);
  m_reader->SetTimeout(kTimeoutMs);
  m_reader->SetAutoOrientation(true);
  m_reader->Execute(image);
  CThresholdReading reading;
  reading.thresholdImage = m_reader->GetResultThreshImage();
  if (kind != kKindFixed) reading.foundValue = m_reader->GetThreshValue();
  return reading;
}
