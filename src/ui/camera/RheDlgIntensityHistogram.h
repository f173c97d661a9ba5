#pragma once
// The floating "Intensity Histogram" dialog: the selected camera's histogram full size,
// with the view choice (percent or logarithmic), the clip trackbar and the readout of the
// bin under the mouse.
//
//   +------------------------------------------------------------+
//   |                  histogram (stretches)                      |
//   +------------------------------------------------------------+
//   +View--------------+  [----|----|----|----|----]  Intensity:  [   ]
//   | o Percent        |  Clip: 0                      # Pixels:   [   ]
//   | o Logarithmic    |                               % Pixels:   [   ]
//   +------------------+
//
// The view and the clip are program-wide (CHistogramWnd), so the camera panel's histogram
// follows every change made here, and the other way round. The dialog cannot be made
// smaller than its size when it first shows. Escape or the close box destroys it; the
// camera panel, which holds it, forgets it then.
#include <QPointer>
#include <cstdint>

#include "ui/framework/DialogBase.h"

class CHistogramWnd;
class ICameraImageOwner;
class IHistogramHost;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

class RheDlgIntensityHistogram : public CDialogBase {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 163;
  static constexpr int kClipMax = 50;

  RheDlgIntensityHistogram(ICameraImageOwner* owner, IHistogramHost* host);
  ~RheDlgIntensityHistogram() override;

  // Repaints (with recalculate, rebuilds) the histogram and shows the program-wide view in
  // the radios.
  void Refresh(bool recalculate);
  // The readout of the bin under the mouse, and its clearing when the mouse leaves.
  void ShowPointInfo(int intensity, std::uint32_t count, double percent);
  void ClearPointInfo();

  // The handlers: a view radio chosen, the trackbar moved.
  void OnViewChosen();
  void OnClipMoved(int position);

  // Closed by the user (it is deleted when control returns to the event loop).
  bool IsClosing() const { return m_closing; }

  // The size the dialog had when it first showed; it cannot be made smaller.
  QSize GetMinimumSize() const { return m_minimumSize; }

  CHistogramWnd* GetHistogramWnd() const { return m_histogram; }
  QSlider* GetClipTrackbar() const { return m_clip; }
  QLabel* GetClipText() const { return m_clipText; }
  QRadioButton* GetPercentRadio() const { return m_percent; }
  QRadioButton* GetLogarithmicRadio() const { return m_logarithmic; }
  QLineEdit* GetIntensityReadout() const { return m_intensity; }
  QLineEdit* GetCountReadout() const { return m_count; }
  QLineEdit* GetShareReadout() const { return m_share; }

 protected:
  bool OnInitControls() override;
  void done(int result) override;

 private:
  void SetReadout(QLineEdit* readout, const QString& text);
  void ShowClip(int clip);

  IHistogramHost* m_host;
  CHistogramWnd* m_histogram;
  QRadioButton* m_percent;
  QRadioButton* m_logarithmic;
  QSlider* m_clip;
  QLabel* m_clipText;
  QString m_clipFormat;
  QLineEdit* m_intensity;
  QLineEdit* m_count;
  QLineEdit* m_share;
  QSize m_minimumSize;
  bool m_closing = false;
};
