#pragma once
// The blob page of the tool sheet: the name and decode time-out with the log, outline and
// threshold-image switches. The threshold and the nine blob limits are held by the page
// for the blob parameters dialog ("Blob parameters"), which alone changes them.
//
// The camera panel fills the page's values from the tool (LoadFromTool); the page's
// Apply hands it to the view's ApplyBlobPage, which writes them into the tool.
#include <array>

#include "ToolPage.h"

class CBlobTool;
class IToolPageHost;
class QCheckBox;
class QPushButton;

class RheToolPageBlob : public CToolPage {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 1332;
  static constexpr int kBlobParametersId = 1352;
  // String part 0: the message when the camera has no image for the dialog.
  static constexpr int kNoImageString = 40115;
  // The limits in key order: minimum and maximum blob width and height, maximum blob
  // spacing, minimum and maximum blobs per line, minimum and maximum number of lines.
  enum Limit : int {
    MIN_BLOB_WIDTH, MAX_BLOB_WIDTH, MIN_BLOB_HEIGHT, MAX_BLOB_HEIGHT, MAX_BLOB_SPACING,
    MIN_BLOBS_LINE, MAX_BLOBS_LINE, MIN_NUM_LINES, MAX_NUM_LINES, LIMIT_COUNT
  };

  RheToolPageBlob(IToolPageHost* view, CTool& tool, QWidget* parent = nullptr);

  void LoadFromTool(const CBlobTool& tool);
  // The blob parameters dialog wrote the threshold and the limits into the page; with
  // apply the page is applied at once.
  void OnBlobParametersChanged(bool apply);
  // "Blob parameters": saves the page, then runs the blob parameters dialog on the
  // selected camera's current image (or says there is none).
  void OnBlobParameters();

  // The page's values.
  int m_thresholdType = 0;
  int m_threshold = 0;
  std::array<int, LIMIT_COUNT> m_limits{};
  int m_logReads = 0;
  int m_outlineRead = 0;
  int m_thresholdImage = 0;

  QCheckBox* LogReadsBox() const { return m_logBox; }
  QCheckBox* OutlineBox() const { return m_outlineBox; }
  QCheckBox* ThresholdImageBox() const { return m_imageBox; }
  QPushButton* BlobParametersButton() const { return m_parametersButton; }

  bool OnApply() override;

 protected:
  bool DoDataExchange(bool save) override;

 private:
  IToolPageHost* m_view;
  QCheckBox* m_logBox;
  QCheckBox* m_outlineBox;
  QCheckBox* m_imageBox;
  QPushButton* m_parametersButton;
};
