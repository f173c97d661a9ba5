#pragma once
// "OCR Threshold": the fixed threshold of an OCR tool tried on the tool's image. The blob
// pass shows the thresholded region and, with the tool reading a fixed length, outlines
// the blobs; the character pass reads with an engine of the OCR pool and outlines the
// characters it found. Works on the OCR page's threshold; "Apply" writes the page only,
// "*Apply Now*" also applies the page to the tool.
#include <memory>
#include <vector>

#include "ThresholdDialog.h"

class CProBlob;
class QCheckBox;
class QLabel;
class RheToolPageOcr;

class RheDlgOcrThreshold : public CThresholdDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 157;
  static constexpr int kOutlineBlobsId = 1208;
  static constexpr int kOutlineOcrId = 1211;
  static constexpr int kBlobTextId = 1050;
  static constexpr int kCharTextId = 1209;
  static constexpr int kApplyNowOcrId = 1210;
  static constexpr int kApplyId = 1021;
  static constexpr float kReadTimeoutMs = 250.f;
  static inline const QColor kBlobColour{35, 233, 233};
  static inline const QColor kCharColour{208, 0, 0};

  RheDlgOcrThreshold(RheToolPageOcr* page, CCameraImage* image, QWidget* parent = nullptr);
  ~RheDlgOcrThreshold() override;

  QCheckBox* OutlineBlobsBox() const { return m_blobBox; }
  QCheckBox* OutlineOcrBox() const { return m_ocrBox; }
  QLabel* BlobText() const { return m_blobText; }
  QLabel* CharText() const { return m_charText; }
  QPushButton* ApplyButton() const { return m_applyButton; }
  int BlobCount() const { return m_blobCount; }
  int CharCount() const { return m_charCount; }

 protected:
  bool OnInitControls() override;
  void AddControls() override;
  CThresholdReading RunThreshold(const CProImage& image, int kind, int value) override;
  void LoadFromPage() override;
  void WriteToPage(int kind, int value, bool applyNow) override;
  int EvaluationValue() const override;
  void OnEvaluated(bool hasImage) override;
  // The threshold and the outlines drawn, for a screen reader.
  QString DescribeImage() const override;

 private:
  bool FixedLength() const;

  RheToolPageOcr* m_page;
  std::unique_ptr<CProBlob> m_blob;
  QCheckBox* m_blobBox = nullptr;
  QCheckBox* m_ocrBox = nullptr;
  QLabel* m_blobText = nullptr;
  QLabel* m_charText = nullptr;
  QPushButton* m_applyButton = nullptr;
  QString m_blobFormat;
  QString m_charFormat;
  // What the last reading found, drawn after the threshold overlay.
  struct Frame {
    CRect rect;
    QColor colour;
    int width;
  };
  std::vector<Frame> m_frames;
  int m_blobCount = 0;
  int m_charCount = 0;
  int m_blobOutlines = 0;  // outlines drawn by the last reading shown
  int m_charOutlines = 0;
  double m_blobMs = 0;
  double m_readMs = 0;
};
