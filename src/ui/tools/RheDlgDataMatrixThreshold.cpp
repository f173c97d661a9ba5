#include "RheDlgDataMatrixThreshold.h"

#include <QRadioButton>

#include "RheToolPageDataMatrix.h"
#include "ui/framework/PropertySpinEdit.h"
#include "vision/ProBarcode.h"

RheDlgDataMatrixThreshold::RheDlgDataMatrixThreshold(RheToolPageDataMatrix* page, CCameraImage* image,
                                                     QWidget* parent)
    : CThresholdDialog(kTemplateId, tr("DataMatrix Threshold"), tr("Fixed"), image, parent), m_page(page) {}

RheDlgDataMatrixThreshold::~RheDlgDataMatrixThreshold() = default;

void RheDlgDataMatrixThreshold::LoadFromPage() {
  if (!m_page) return;
  GetKindRadio(m_page->m_thresholdType)->setChecked(true);
  GetValueBox()->SetValue(m_page->m_threshold);
}

void RheDlgDataMatrixThreshold::WriteToPage(int kind, int value, bool applyNow) {
  if (!m_page) return;
  m_page->m_thresholdType = kind;
  m_page->m_threshold = value;
  m_page->OnThresholdChanged(applyNow);
}

CThresholdReading RheDlgDataMatrixThreshold::RunThreshold(const CProImage& image, int kind, int value) {
  m_reader = std::make_unique<CProBarcodeMatrix>();
  m_reader->SetThreshType(kind);
  m_reader->SetThreshValue(value);
  m_reader->SetTimeoutEnabled(true);
  m_reader->SetTimeout(kTimeoutMs);
  m_reader->Execute(image);
  CThresholdReading reading;
  reading.thresholdImage = m_reader->GetResultThreshImage();
  if (kind != kKindFixed) reading.foundValue = m_reader->GetThreshValue();
  return reading;
}
