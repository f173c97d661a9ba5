#pragma once
// "DataMatrix Threshold": the threshold of a Data Matrix tool tried on the tool's image.
// Works on the Data Matrix page's threshold kind and value.
#include <memory>

#include "ThresholdDialog.h"

class CProBarcodeMatrix;
class RheToolPageDataMatrix;

class RheDlgDataMatrixThreshold : public CThresholdDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 159;
  static constexpr float kTimeoutMs = 10.0f;

  RheDlgDataMatrixThreshold(RheToolPageDataMatrix* page, CCameraImage* image, QWidget* parent = nullptr);
  ~RheDlgDataMatrixThreshold() override;

 protected:
  CThresholdReading RunThreshold(const CProImage& image, int kind, int value) override;
  void LoadFromPage() override;
  void WriteToPage(int kind, int value, bool applyNow) override;
  bool ShowsLocalFoundValue() const override { return true; }

 private:
  RheToolPageDataMatrix* m_page;
  std::unique_ptr<CProBarcodeMatrix> m_reader;
};
