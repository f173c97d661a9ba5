#pragma once
// "OCR Address Threshold": the fixed threshold of an OCR address tool tried on the tool's
// image. The binary OCR engine reads the page's search rectangle (the whole image without
// one) at the value in the box, and its thresholded region is laid over the image. The
// tool has no threshold kinds: the value is always a fixed one, so only the value box is
// offered. Works on the OCR address page's threshold.
#include <memory>

#include "ThresholdDialog.h"

class CProOcrBinary2;
class RheToolPageOcrAddress;

class RheDlgOcrAddressThreshold : public CThresholdDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 262;
  static constexpr float kTimeoutMs = 50.0f;

  // Takes over the one reference the caller added to the image.
  RheDlgOcrAddressThreshold(bool turnedQuarter, RheToolPageOcrAddress* page, CCameraImage* image,
                            QWidget* parent = nullptr);
  ~RheDlgOcrAddressThreshold() override;

  bool IsTurnedQuarter() const { return m_turnedQuarter; }

 protected:
  bool OnInitControls() override;
  CThresholdReading RunThreshold(const CProImage& image, int kind, int value) override;
  void LoadFromPage() override;
  void WriteToPage(int kind, int value, bool applyNow) override;

 private:
  bool m_turnedQuarter;
  RheToolPageOcrAddress* m_page;
  std::unique_ptr<CProOcrBinary2> m_engine;
};
