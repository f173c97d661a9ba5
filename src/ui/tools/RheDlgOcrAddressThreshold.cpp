#include "RheDlgOcrAddressThreshold.h"

#include <QRadioButton>

#include "RheToolPageOcrAddress.h"
#include "cameras/ImageConversion.h"
#include "core/DebugOutput.h"
#include "core/PerfTime.h"
#include "ui/framework/PropertySpinEdit.h"
#include "vision/CameraImage.h"
#include "vision/ProOcr.h"

RheDlgOcrAddressThreshold::RheDlgOcrAddressThreshold(bool turnedQuarter, RheToolPageOcrAddress* page,
                                                     CCameraImage* image, QWidget* parent)
    : CThresholdDialog(kTemplateId, tr("OCR Address Threshold"), tr("Fixed"), image, parent),
      m_turnedQuarter(turnedQuarter),
      m_page(page) {
  // The image window holds a reference of its own: the one handed over is given back.
  if (image) image->Release();
}

RheDlgOcrAddressThreshold::~RheDlgOcrAddressThreshold() = default;

bool RheDlgOcrAddressThreshold::OnInitControls() {
  const bool result = CThresholdDialog::OnInitControls();
  // The engine reads with a fixed threshold only: the adaptive kinds would change nothing.
  for (int kind : {kKindAdaptiveGlobal, kKindAdaptiveLocal})
    if (QRadioButton* radio = GetKindRadio(kind)) radio->hide();
  return result;
}

void RheDlgOcrAddressThreshold::LoadFromPage() {
  GetKindRadio(kKindFixed)->setChecked(true);
  if (m_page) GetValueBox()->SetValue(m_page->m_threshold);
}

void RheDlgOcrAddressThreshold::WriteToPage(int, int value, bool applyNow) {
  if (!m_page) return;
  m_page->m_threshold = value;
  m_page->OnThresholdChanged(applyNow);
}

CThresholdReading RheDlgOcrAddressThreshold::RunThreshold(const CProImage& image, int, int value) {
  CThresholdReading reading;
  m_engine = std::make_unique<CProOcrBinary2>();
  m_engine->SetThreshType(0);
  m_engine->SetThreshValue(value);
  m_engine->SetTimeout(kTimeoutMs);
  CProImage pro = image;  // a view of the same pixels with a region of its own
  pro.ClearRoi();
  if (m_page && m_page->m_searchRectActive) {
    const CProRect clipped = SetClippedRoi(pro, m_page->m_searchRect);
    reading.hasRect = true;
    RectFromPosSize(clipped.x, clipped.y, clipped.width, clipped.height, reading.rect);
  }
  const CPerfTime start;
  m_engine->Read(pro);
  ZvDebug::Output(QString::asprintf("time: %f\n", SecondsSince(start)));
  reading.thresholdImage = m_engine->GetResultThreshImage();
  if (!reading.thresholdImage) reading.hasRect = false;
  return reading;
}
