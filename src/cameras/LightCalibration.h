#pragma once
// Flat-field (lighting) correction of one camera. From a reference image of an evenly
// coloured target it derives one gain per pixel that brings every part of the image to
// the brightness of the image centre, stores the gains in a lighting calibration file
// (.alc) and applies them to the camera's images.
//
// The calibration has no lock of its own: its owner's lighting-calibration lock
// (CLightCalibrationBlock) guards every use.
//
// File format (.alc), little-endian, no gaps:
//   0   6  "ALCALC"
//   6   4  version, int32, 0
//   10  4  width, int32
//   14  4  height, int32
//   18  width x height x 4  gains, int32, row by row from the top row
// A gain is the pixel's factor times 1,000,000.
#include <QString>
#include <cstdint>
#include <vector>

class CCameraImage;

class CLightCalibration {
 public:
  static constexpr std::int32_t kUnityGain = 1000000;
  static constexpr int kHeaderSize = 18;
  // Largest image a calibration file may describe (a 2K line-scan frame is 2048 x 2048).
  static constexpr std::int64_t kMaxPixels = 16 * 1024 * 1024;

  CLightCalibration() = default;

  // Replaces size and gains from a reference image: the reference level is the mean of
  // the 10 x 10 pixels around the centre; each group of 4 pixels of a row gets the gain
  // reference / group mean. A group whose pixels are all 0 carries no lighting
  // information and keeps the unchanged gain. False, with nothing changed, when the
  // image has no pixels, is smaller than 10 x 10, its lock is not had, or the reference
  // area is black (every gain would be 0).
  bool BuildFromImage(CCameraImage& image);

  bool IsValid() const { return !m_gains.empty(); }
  void Clear();
  void CopyFrom(const CLightCalibration& other);

  // A new image (one reference) corrected by the gains: v = p x gain / 1,000,000,
  // saturated to 0..255. An image of another size than the calibration, or a
  // calibration without gains, gives a plain copy. Frame data (orientation, sequence
  // number, time stamp) is carried over. Null only when the image's lock is not had.
  CCameraImage* Apply(CCameraImage& image) const;

  // Writes the file named by the file name: 0 on success, 1 on failure (nothing written
  // without gains; a failure to create or write the file is logged).
  int Save() const;
  // Reads the file named by the file name: 0 on success, 1 on failure (logged). Gains
  // held before are freed first.
  int Load();

  QString GetFileName() const { return m_fileName; }
  void SetFileName(const QString& name) { m_fileName = name; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  const std::vector<std::int32_t>& GetGains() const { return m_gains; }

 private:
  void LogLoadError(const char* detail) const;

  QString m_fileName;
  int m_width = 0;
  int m_height = 0;
  std::vector<std::int32_t> m_gains;
};
