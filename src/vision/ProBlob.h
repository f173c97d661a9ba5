#pragma once
// Blob analysis of the vision layer: thresholds the image's region of interest (a fixed
// level, or an automatic one found by Otsu's method over the region, or a local mean),
// labels the connected objects (8-connected) and keeps those within the size limits,
// giving each one's bounding box and centroid in whole-image coordinates.
#include <vector>

#include "ProImage.h"

class CProBlob {
 public:
  // The two sizes are the image size the caller expects; the engine's buffers grow to
  // whatever region it is given, so they are kept only for the caller's reference.
  CProBlob(int workWidth = 1024, int workHeight = 1024) : m_workWidth(workWidth), m_workHeight(workHeight) {}
  int GetWorkWidth() const { return m_workWidth; }
  int GetWorkHeight() const { return m_workHeight; }

  // Image type of the input; 2 is 8-bit grey, the only type the program uses.
  void SetImageType(int type) { m_imageType = type; }
  // Label value of the background in the label image; kept for callers, not used.
  void SetBackgroundValue(unsigned value) { m_backgroundValue = value; }
  // 0: one threshold for the whole region; 1: a local threshold (mean of a block around
  // each pixel), used only with automatic thresholds.
  void SetThresholdMethod(int method) { m_thresholdMethod = method; }
  // 0: fixed threshold (SetThresholdLo); 1: automatic.
  void SetThresholdType(int type) { m_thresholdType = type; }
  // Number of threshold levels; one level (two classes) is the only one supported.
  void SetThresholdLevels(int levels) { m_thresholdLevels = levels; }
  // The level that separates the classes: pixels at or above it are light.
  void SetThresholdLo(int level) { m_thresholdLo = level; }
  void SetThresholdHi(int level) { m_thresholdHi = level; }
  // 1: threshold levels are absolute grey values (the only method).
  void SetThresholdOffsetMethod(int method) { m_offsetMethod = method; }
  // 1: bounding boxes and centroids (always computed).
  void SetFeaturesToCompute(int features) { m_features = features; }
  // 0: no intermediate results besides the threshold image.
  void SetIntermediateResultsMode(int mode) { m_intermediateMode = mode; }
  // Light background: the objects are the dark pixels. Dark background: the light ones.
  void SetBackgroundLight() { m_backgroundLight = true; }
  void SetBackgroundDark() { m_backgroundLight = false; }
  bool IsBackgroundLight() const { return m_backgroundLight; }
  // Size limits of the objects kept (bounding box in pixels, inclusive).
  void SetMinWidth(int v) { m_minWidth = v; }
  void SetMaxWidth(int v) { m_maxWidth = v; }
  void SetMinHeight(int v) { m_minHeight = v; }
  void SetMaxHeight(int v) { m_maxHeight = v; }
  // Largest object count kept; beyond it Execute fails (a noise image, not a page).
  void SetMaxBlobs(int count) { m_maxBlobs = count; }

  // Analyses the image's region of interest. False on an empty image or an unsupported
  // setting (the reason goes to CProManager::SetLastErrorString).
  bool Execute(const CProImage& image);

  int GetNumBlobs() const { return int(m_blobs.size()); }
  // Bounding box corners, whole-image coordinates; the bottom-right corner is the last
  // pixel of the object (inclusive).
  int GetBBoxTopLeftX(int i) const { return Valid(i) ? m_blobs[size_t(i)].left : 0; }
  int GetBBoxTopLeftY(int i) const { return Valid(i) ? m_blobs[size_t(i)].top : 0; }
  int GetBBoxBottomRightX(int i) const { return Valid(i) ? m_blobs[size_t(i)].right : 0; }
  int GetBBoxBottomRightY(int i) const { return Valid(i) ? m_blobs[size_t(i)].bottom : 0; }
  float GetCentroidX(int i) const { return Valid(i) ? m_blobs[size_t(i)].cx : 0.f; }
  float GetCentroidY(int i) const { return Valid(i) ? m_blobs[size_t(i)].cy : 0.f; }
  int GetArea(int i) const { return Valid(i) ? m_blobs[size_t(i)].area : 0; }

  // Threshold image of the last Execute: the region of interest, light pixels 255, dark
  // pixels 0; null before the first successful Execute.
  const CProImage* GetThresholdImage() const { return m_haveThreshold ? &m_threshold : nullptr; }
  // The level used by the last Execute (the automatic one when automatic) and the top of
  // the light band.
  int GetThresholdLo() const { return m_usedLo; }
  int GetThresholdHi() const { return m_usedHi; }

 private:
  struct Blob {
    int left, top, right, bottom, area;
    float cx, cy;
  };
  bool Valid(int i) const { return i >= 0 && i < int(m_blobs.size()); }

  int m_workWidth;
  int m_workHeight;
  int m_imageType = 2;
  unsigned m_backgroundValue = 0xffff;
  int m_thresholdMethod = 0;
  int m_thresholdType = 0;
  int m_thresholdLevels = 1;
  int m_thresholdLo = 128;
  int m_thresholdHi = 255;
  int m_offsetMethod = 1;
  int m_features = 1;
  int m_intermediateMode = 0;
  bool m_backgroundLight = true;
  int m_minWidth = 1;
  int m_maxWidth = 1 << 30;
  int m_minHeight = 1;
  int m_maxHeight = 1 << 30;
  int m_maxBlobs = 100000;

  std::vector<Blob> m_blobs;
  CProImage m_threshold;
  bool m_haveThreshold = false;
  int m_usedLo = 128;
  int m_usedHi = 255;
  cv::Mat m_labels, m_stats, m_centroids;
};
