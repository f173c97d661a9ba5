#pragma once
// Image objects of the vision layer: an 8-bit grey image that either views pixels owned
// by someone else (Set) or owns its own (Load, Create), with an optional region of
// interest, plus the small geometry types the readers use. Each object is made, used and
// deleted by one owner on one thread.
#include <opencv2/core.hpp>
#include <string>
#include <vector>

// (x, y, width, height)
struct CProRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  CProRect() = default;
  CProRect(int x_, int y_, int w_, int h_) : x(x_), y(y_), width(w_), height(h_) {}
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  cv::Rect ToCv() const { return cv::Rect(x, y, width, height); }
  bool operator==(const CProRect&) const = default;
};

// A floating point; invalid until set (calibration grid points may be missing).
struct CProFPoint {
  float x = 0.f;
  float y = 0.f;
  bool valid = false;
  CProFPoint() = default;
  CProFPoint(float x_, float y_) : x(x_), y(y_), valid(true) {}
  bool IsValid() const { return valid; }
};

// A list of integer points; GetData gives x, y pairs.
class CProVector {
 public:
  void Clear() { m_data.clear(); }
  void Add(int x, int y) { m_data.push_back(x); m_data.push_back(y); }
  int GetCount() const { return int(m_data.size() / 2); }
  const int* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
  int X(int i) const { return m_data[size_t(2 * i)]; }
  int Y(int i) const { return m_data[size_t(2 * i + 1)]; }

 private:
  std::vector<int> m_data;
};

// Pixel formats. Only 8-bit grey is used by the program.
enum CProFormat { PRO_FORMAT_EMPTY = -1, PRO_FORMAT_GREY8 = 0 };

class CProImage {
 public:
  CProImage() = default;
  CProImage(const CProImage& other) { *this = other; }
  CProImage& operator=(const CProImage& other);  // deep copy of the pixels

  // Views width x height 8-bit grey pixels (rows of width bytes, top row first) without
  // copying them; the caller keeps them alive while the image is used. roi may be null.
  bool Set(int width, int height, int format, const CProRect* roi, unsigned char* pixels);
  // Makes an image that owns zeroed pixels.
  bool Create(int width, int height, int format = PRO_FORMAT_GREY8);
  // The largest image file Load reads: an uncompressed 16384 x 16384 grey picture.
  static constexpr long long kMaxFileBytes = 256LL * 1024 * 1024;
  // Loads an image file (any format OpenCV reads) as 8-bit grey, owning its pixels. Only
  // a regular file of at most kMaxFileBytes is read (never a FIFO or a device).
  bool Load(const std::string& path);
  bool Save(const std::string& path) const;

  // Region of interest; an empty rectangle (or one outside the image) means the whole image.
  void SetRoi(const CProRect& roi);
  CProRect GetRoi() const { return m_roi; }
  void ClearRoi() { m_roi = CProRect(); }

  int GetWidth() const { return m_mat.cols; }
  int GetHeight() const { return m_mat.rows; }
  int GetFormat() const { return m_mat.empty() ? PRO_FORMAT_EMPTY : PRO_FORMAT_GREY8; }
  unsigned char* GetData() { return m_mat.empty() ? nullptr : m_mat.data; }
  const unsigned char* GetData() const { return m_mat.empty() ? nullptr : m_mat.data; }
  bool IsEmpty() const { return m_mat.empty(); }

  // The whole image as an OpenCV matrix (shares the pixels).
  const cv::Mat& Mat() const { return m_mat; }
  cv::Mat& Mat() { return m_mat; }
  // The region of interest clipped to the image (the whole image when none is set).
  cv::Rect RoiRect() const;
  cv::Mat RoiMat() const { return m_mat.empty() ? cv::Mat() : m_mat(RoiRect()); }
  // Makes this image own a copy of m (8-bit grey; converted when needed).
  void Assign(const cv::Mat& m);

 private:
  cv::Mat m_mat;
  CProRect m_roi;
};

// Process-wide settings of the vision layer.
class CProManager {
 public:
  // Error mode: 0 returns errors to callers (the only mode the program uses).
  static void SetErrorMode(int mode);
  static int GetErrorMode();
  // Text of the last failure of a load (font, calibration, image), empty when none.
  static std::string GetLastErrorString();
  static void SetLastErrorString(const std::string& text);
};

class CProOperator {
 public:
  // Number of threads the vision layer may use inside one call (OpenCV's pool, one setting
  // for the whole process; 0 or less leaves it as it is). The program sets it at start-up
  // from "Decode.Threads" of [System], 1 unless set: each camera's reader already runs on
  // a thread of its own and each timed read's search on a worker of its own, so a pool
  // inside the calls would only share the same processors among more threads, and every
  // call would pay for handing its rows to the pool and waiting for them. With the decode
  // benchmark's cost mode on the hard Data Matrix corpus, 8 threads against 1 cost more
  // processor time per frame (median 3.25 against 2.64 ms, p95 17.5 against 14.9 ms) and
  // read no more.
  static void SetThreadCount(int count);
  static int GetThreadCount();
};
