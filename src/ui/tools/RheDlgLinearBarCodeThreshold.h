#pragma once
// "Linear Bar Code Threshold": the threshold of a linear bar-code tool tried on the tool's
// image. Besides the kind and value it sets the number of blocks across and down that the
// local threshold divides the image into (1-50 each).
#include <memory>

#include "ThresholdDialog.h"

class CProBarcodeLinear;
class RheToolPageLinearBarCode;

class RheDlgLinearBarCodeThreshold : public CThresholdDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 173;
  static constexpr int kHorzBlocksId = 1220;
  static constexpr int kVertBlocksId = 1221;
  static constexpr int kBlocksMin = 1;
  static constexpr int kBlocksMax = 50;
  static constexpr float kTimeoutMs = 5.0f;

  // turnedQuarter: whether the tool's camera turns its images by a quarter (the reading
  // finds the bars' orientation itself either way).
  RheDlgLinearBarCodeThreshold(bool turnedQuarter, RheToolPageLinearBarCode* page, CCameraImage* image,
                               QWidget* parent = nullptr);
  ~RheDlgLinearBarCodeThreshold() override;

  CPropertySpinEdit* GetHorzBlocksBox() const { return m_horzBox; }
  CPropertySpinEdit* GetVertBlocksBox() const { return m_vertBox; }
  bool IsTurnedQuarter() const { return m_turnedQuarter; }
  // A block box read as a signed integer (0 when none) limited to 1-50.
  static int BlocksOf(const CPropertySpinEdit* box);

 protected:
  void AddControls() override;
  CThresholdReading RunThreshold(const CProImage& image, int kind, int value) override;
  void LoadFromPage() override;
  void WriteToPage(int kind, int value, bool applyNow) override;
  bool ExchangeExtra(bool save) override;
  bool ShowsLocalFoundValue() const override { return true; }

 private:
  bool m_turnedQuarter;
  RheToolPageLinearBarCode* m_page;
  int m_horzBlocks = 8;
  int m_vertBlocks = 8;
  CPropertySpinEdit* m_horzBox = nullptr;
  CPropertySpinEdit* m_vertBox = nullptr;
  std::unique_ptr<CProBarcodeLinear> m_reader;
};
