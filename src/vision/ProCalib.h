#pragma once
// Geometry calibration of the vision layer: finds the grid of a calibration pattern in
// an image, fits a model from the ideal (regular, upright) grid to where the camera saw
// it, and restores images through remapping tables built from that model.
//
// Model: a perspective transform plus a cubic polynomial correction, fitted by least
// squares over the grid nodes, in both directions (ideal -> image and image -> ideal).
// The ideal grid keeps the pattern's mean node spacing and its centre, with its rows
// horizontal, so a restored image shows the pattern as a regular, upright grid.
//
// Pattern: dark round dots on a light ground (light dots on a dark ground are found
// too). The grid's size is found from the dots themselves; missing dots leave invalid
// nodes.
//
// Calibration file (our own format), little-endian:
//   0   8   "ZVGEOCAL"
//   8   4   version (1)
//   12  4x11 pattern type, image grid mode, calibration method, focal centre mode,
//            world grid mode, destination width, destination height, pattern image
//            width, pattern image height, grid columns, grid rows (int32 each)
//   56  12 per node, row by row: x, y (float32), valid (int32 0/1)
//   end 4   CRC-32 of every byte before it
// Load checks the signature, version, every size against the file's length, the
// checksum and the node values before it trusts the file.
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "ProImage.h"

// A grid of calibration points: one CProFPoint per node, width = columns, height = rows.
class CProFPointImage {
 public:
  void Create(int width, int height) {
    m_width = width;
    m_height = height;
    m_points.assign(std::size_t(width) * std::size_t(height), CProFPoint());
  }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  const CProFPoint& At(int x, int y) const { return m_points[std::size_t(y) * std::size_t(m_width) + std::size_t(x)]; }
  CProFPoint& At(int x, int y) { return m_points[std::size_t(y) * std::size_t(m_width) + std::size_t(x)]; }
  int CountValid() const;

 private:
  int m_width = 0;
  int m_height = 0;
  std::vector<CProFPoint> m_points;
};

class CProCalib {
 public:
  // Pattern types.
  enum { PATTERN_DOT_GRID = 3 };
  // Calibration methods.
  enum { METHOD_PERSPECTIVE = 1, METHOD_PERSPECTIVE_POLYNOMIAL = 2 };
  // Restore directions: 0 camera image -> corrected image, 1 corrected -> camera image.
  enum { RESTORE_CORRECT = 0, RESTORE_DISTORT = 1 };
  static constexpr int kFileVersion = 1;
  static constexpr int kMaxGridSize = 512;
  // Largest image a calibration maps: a side of at most 4096 and at most 2048 x 4096
  // pixels (a 2K line-scan frame of up to 4096 lines; the area cameras give 640 x 480 or
  // 752 x 480). Building the remapping tables takes about 28 bytes per pixel, so a file
  // that declares more is refused instead of making the program allocate gigabytes.
  static constexpr int kMaxImageSize = 4096;
  static constexpr long long kMaxImagePixels = 2048LL * 4096;
  // True when the width and height are positive and within the limits above.
  static bool IsImageSizeAllowed(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxImageSize && height <= kMaxImageSize &&
           static_cast<long long>(width) * height <= kMaxImagePixels;
  }
  // Fewest grid nodes a calibration is fitted from.
  static constexpr int kMinNodes = 16;

  CProCalib() = default;
  CProCalib(const CProCalib& other) = default;
  CProCalib& operator=(const CProCalib& other) = default;

  // Settings of a calibration from a pattern image.
  void SetPatternImage(const CProImage& image);
  void SetPatternType(int type) { m_patternType = type; }
  void SetImageGridMode(int mode) { m_imageGridMode = mode; }
  void SetCalibrationMethod(int method) { m_method = method; }
  void SetFocalCenterMode(int mode) { m_focalCenterMode = mode; }
  void SetWorldGridMode(int mode) { m_worldGridMode = mode; }
  // Size of restored images; 0 means the pattern image's size.
  void SetDestinationWidth(int width) { m_destWidth = width; }
  void SetDestinationHeight(int height) { m_destHeight = height; }
  int GetDestinationWidth() const { return m_destWidth; }
  int GetDestinationHeight() const { return m_destHeight; }
  int GetSourceWidth() const { return m_sourceWidth; }
  int GetSourceHeight() const { return m_sourceHeight; }

  // With a pattern image set: finds the grid in it, then fits the model and builds the
  // remapping tables. Without one (after Load): fits from the stored grid. False, with
  // the reason in CProManager::GetLastErrorString, when no usable grid is found or the
  // fit fails; the calibration is then not usable for Restore.
  bool ApplyCalibration();
  bool IsCalibrated() const { return !m_mapX.empty(); }

  // The grid found in the pattern image (node positions in the pattern image).
  bool GetImageGrid(CProFPointImage& grid) const;

  // Restores the source into the target: direction 0 corrects a camera image (of the
  // pattern image's size) into an image of the destination size; direction 1 does the
  // reverse. False when not calibrated, the source is empty or of the wrong size, or the
  // direction is unknown.
  bool Restore(const CProImage& source, CProImage& target, int direction) const;

  // Root-mean-square distance (pixels) between the grid nodes and the fitted model.
  double GetFitResidual() const { return m_fitResidual; }

  bool Save(const std::string& path) const;
  // On failure the reason goes to CProManager::SetLastErrorString and, when given, to why.
  bool Load(const std::string& path, std::string* why = nullptr);

  // Finds the dot grid in an 8-bit grey image; false when none of at least 4 x 4 nodes.
  static bool FindDotGrid(const cv::Mat& image, CProFPointImage& grid, std::string& error);

 private:
  bool Fit(std::string& error);

  int m_patternType = PATTERN_DOT_GRID;
  int m_imageGridMode = 0;
  int m_method = METHOD_PERSPECTIVE_POLYNOMIAL;
  int m_focalCenterMode = 0;
  int m_worldGridMode = 0;
  int m_destWidth = 0;
  int m_destHeight = 0;
  int m_sourceWidth = 0;
  int m_sourceHeight = 0;
  cv::Mat m_pattern;  // pattern image to calibrate from (owned copy), empty when none
  CProFPointImage m_grid;
  double m_fitResidual = 0;
  // Remapping tables (fixed point, as cv::convertMaps makes them) for both directions.
  cv::Mat m_mapX, m_mapY;
  cv::Mat m_invMapX, m_invMapY;
};
