#include "HistogramWnd.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "CameraImageWnd.h"
#include "RheDlgIntensityHistogram.h"
#include "cameras/Camera.h"
#include "core/AppCore.h"
#include "core/StringTable.h"
#include "core/SystemConfig.h"
#include "core/TextUtil.h"
#include "core/Utilities.h"
#include "inspection/ToolKinds.h"
#include "vision/CameraImage.h"

namespace {

constexpr int kLabelHeight = 12;
constexpr int kRampHeight = 3;
constexpr int kPercentLeftMargin = 15;
constexpr int kLogLeftMargin = 18;
constexpr int kBottomMargin = 17;
constexpr int kBins = 256;
const QColor kBarColour(0, 0, 128);
const QColor kMarkerColour(0, 208, 0);

// The view and clip when no application holds them (a window made on its own).
bool s_percentFallback = false;
int s_clipFallback = 0;

// The 256 x 3 grey ramp under the bins, made once.
const QImage& GreyRamp() {
  static const QImage ramp = [] {
    QImage image(kBins, kRampHeight, QImage::Format_Grayscale8);
    for (int y = 0; y < kRampHeight; ++y)
      for (int x = 0; x < kBins; ++x) image.scanLine(y)[x] = uchar(x);
    return image;
  }();
  return ramp;
}

QFont LabelFont() {
  QFont font(QStringLiteral("Verdana"));
  font.setPixelSize(kLabelHeight);
  return font;
}

}  // namespace

// --- Rules ------------------------------------------------------------------------------------

CHistogramWnd::Layout CHistogramWnd::ComputeLayout(const QSize& client, bool percent) {
  Layout l;
  const int leftMargin = percent ? kPercentLeftMargin : kLogLeftMargin;
  l.frameWidth = leftMargin + kBins;
  l.frameHeight = std::max(0, client.height() - 2);
  l.frameLeft = (client.width() - l.frameWidth) / 2;
  l.plotLeft = l.frameLeft + leftMargin;
  l.plotTop = 1;
  l.plotHeight = std::max(0, l.frameHeight - kBottomMargin);
  return l;
}

CHistogramWnd::Counts CHistogramWnd::CountGreys(const std::uint8_t* pixels, int width, int height, int stride) {
  Counts counts{};
  if (!pixels || width <= 0 || height <= 0 || stride < width) return counts;
  // The library's histogram counts in single-precision floats, which are whole numbers
  // only up to 2^24: the image is counted in bands of fewer pixels and the bands added.
  const int bandRows = std::max(1, int((1 << 24) / width));
  const int channels[] = {0};
  const int histSize[] = {kBins};
  const float range[] = {0.f, 256.f};
  const float* ranges[] = {range};
  for (int top = 0; top < height; top += bandRows) {
    const int rows = std::min(bandRows, height - top);
    const cv::Mat band(rows, width, CV_8UC1, const_cast<std::uint8_t*>(pixels) + size_t(top) * size_t(stride),
                       size_t(stride));
    cv::Mat hist;
    cv::calcHist(&band, 1, channels, cv::Mat(), hist, 1, histSize, ranges);
    for (int i = 0; i < kBins; ++i) counts[size_t(i)] += std::uint32_t(std::lround(hist.at<float>(i)));
  }
  return counts;
}

std::uint32_t CHistogramWnd::ScaleMaximum(const Counts& counts, int clip) {
  const std::uint32_t largest = *std::max_element(counts.begin(), counts.end());
  if (largest == 0 || clip <= 0) return largest;
  Counts sorted = counts;
  std::sort(sorted.begin(), sorted.end());
  const int n = std::min(clip, kBins - 1);
  return std::max<std::uint32_t>(1, sorted[size_t(kBins - 1 - n)]);
}

int CHistogramWnd::BarHeight(std::uint32_t count, std::uint32_t maximum, int plotHeight, bool percent) {
  if (count == 0 || maximum == 0 || plotHeight <= 0) return 0;
  count = std::min(count, maximum);
  int height;
  if (percent) {
    height = int(double(plotHeight) * double(count) / double(maximum));
  } else if (maximum == 1) {
    // Every non-empty bin holds the maximum: each fills the plot, as in the percent view.
    height = plotHeight;
  } else {
    height = int(double(plotHeight) * std::log10(double(count)) / std::log10(double(maximum)));
  }
  return std::clamp(height, 1, plotHeight);
}

std::vector<int> CHistogramWnd::DecadeTicks(std::uint32_t maximum, int plotBottom, int plotHeight) {
  std::vector<int> ticks;
  if (maximum == 0) return ticks;
  if (maximum == 1) {
    // No decade above the bottom: only the tick at 1 pixel.
    if (plotBottom > 0) ticks.push_back(plotBottom);
    return ticks;
  }
  const double decades = std::log10(double(maximum));
  for (int j = 0; j <= 5; ++j) {
    const int y = plotBottom - int(double(plotHeight) * j / decades);
    if (y <= 0) break;
    ticks.push_back(y);
  }
  return ticks;
}

int CHistogramWnd::MarkerOf(const CTool* tool) {
  if (!tool) return -1;
  // A tool with an adaptive threshold shows the one its last result found, if any.
  auto fixedOrFound = [tool](int type, int fixed) {
    if (type == 0) return fixed;
    return tool->lastResult.hasResult && tool->lastResult.hasThreshold ? tool->lastResult.thresholdValue : -1;
  };
  int marker = -1;
  switch (tool->kind) {
    case TOOL_DATAMATRIX: {
      const auto* t = static_cast<const CDataMatrixTool*>(tool);
      marker = fixedOrFound(t->thresholdType, t->threshold);
      break;
    }
    case TOOL_OCR:
      marker = static_cast<const COcrTool*>(tool)->threshold;
      break;
    case TOOL_LINEAR: {
      const auto* t = static_cast<const CLinearTool*>(tool);
      marker = fixedOrFound(t->thresholdType, t->threshold);
      break;
    }
    case TOOL_OMR: {
      const auto* t = static_cast<const COmrTool*>(tool);
      marker = fixedOrFound(t->thresholdType, t->threshold);
      break;
    }
    case TOOL_BLOB: {
      const auto* t = static_cast<const CBlobTool*>(tool);
      marker = fixedOrFound(t->thresholdType, t->threshold);
      break;
    }
    default:
      return -1;
  }
  // A threshold read from a job file may lie outside the grey values: no line for it.
  return marker >= 0 && marker < kBins ? marker : -1;
}

QString CHistogramWnd::ReadoutText(int grey, std::uint32_t count, std::uint32_t total) {
  QString countText;
  // Counts of an image stay far below the int range the grouping formatter takes.
  FormatInt(countText, int(std::min<std::uint32_t>(count, 0x7FFFFFFF)), true);
  const double share = total ? double(count) / double(total) * 100.0 : 0.0;
  QString text;
  FormatString(text, LoadResStringPart(40015, 3), QString::asprintf("%3d", grey), countText.rightJustified(7),
               QString::asprintf("%5.1f", share));
  return text;
}

// --- Shared view state ------------------------------------------------------------------------

bool CHistogramWnd::IsPercentView() {
  if (KovAppCore* app = GetAppCore()) return app->GetSystemConfig().IntensitiesPercent;
  return s_percentFallback;
}

void CHistogramWnd::SetPercentView(bool percent) {
  if (KovAppCore* app = GetAppCore())
    app->GetSystemConfig().IntensitiesPercent = percent;
  else
    s_percentFallback = percent;
}

int CHistogramWnd::GetClip() {
  const int clip = GetAppCore() ? GetAppCore()->GetSystemConfig().IntensitiesNumClip : s_clipFallback;
  // The configuration file may hold anything: the clip stays within 0-50.
  return std::clamp(clip, 0, 50);
}

void CHistogramWnd::SetClip(int clip) {
  clip = std::clamp(clip, 0, 50);
  if (KovAppCore* app = GetAppCore())
    app->GetSystemConfig().IntensitiesNumClip = clip;
  else
    s_clipFallback = clip;
}

// --- Window -----------------------------------------------------------------------------------

CHistogramWnd::CHistogramWnd(ICameraImageOwner* owner, QWidget* parent, IHistogramHost* host,
                             RheDlgIntensityHistogram* dialog)
    : QWidget(parent), m_owner(owner), m_host(host), m_dialog(dialog) {
  for (int i = 0; i < 3; ++i) m_axisLabels[i] = LoadResStringPart(40015, i);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setAccessibleName(tr("Intensity Histogram"));
  UpdateDescription();
}

CHistogramWnd::~CHistogramWnd() = default;

QSize CHistogramWnd::sizeHint() const { return QSize(kLogLeftMargin + kBins + 8, 150); }

QSize CHistogramWnd::minimumSizeHint() const { return QSize(kLogLeftMargin + kBins + 4, 80); }

void CHistogramWnd::Recalculate() {
  m_pending = true;
  update();
}

void CHistogramWnd::Repaint() {
  UpdateDescription();
  update();
}

void CHistogramWnd::EnsureCalculated() {
  if (!m_pending) return;
  m_pending = false;
  m_counts.fill(0);
  m_maximum = 0;
  m_total = 0;
  m_marker = -1;
  CCamera* camera = m_owner ? m_owner->GetSelectedCamera() : nullptr;
  if (CCameraImage* image = camera ? camera->GetCurrentImage() : nullptr) {
    // The image is read under its lock: a camera thread may be filling it.
    CCameraImageLock lock(*image);
    if (lock.Locked() && image->HasPixels()) {
      m_counts = CountGreys(image->GetPixels(), image->GetWidth(), image->GetHeight(), image->GetStride());
      m_total = std::uint32_t(image->GetWidth()) * std::uint32_t(image->GetHeight());
    } else {
      m_total = 1;
    }
    m_maximum = ScaleMaximum(m_counts, GetClip());
  }
  m_marker = MarkerOf(m_owner ? m_owner->GetSelectedTool() : nullptr);
  UpdateDescription();
}

void CHistogramWnd::UpdateDescription() {
  const bool percent = IsPercentView();
  QString text = percent ? tr("Percent view") : tr("Logarithmic view");
  if (m_total > 0 && m_maximum > 0) {
    const auto peak = std::max_element(m_counts.begin(), m_counts.end());
    QString count, total;
    FormatInt(count, int(std::min<std::uint32_t>(*peak, 0x7FFFFFFF)), true);
    FormatInt(total, int(std::min<std::uint32_t>(m_total, 0x7FFFFFFF)), true);
    text += tr("; peak at grey value %1: %2 of %3 pixels").arg(int(peak - m_counts.begin())).arg(count, total);
  } else {
    text += tr("; no image");
  }
  if (m_marker >= 0) text += tr("; threshold %1").arg(m_marker);
  if (accessibleDescription() != text) setAccessibleDescription(text);
}

void CHistogramWnd::SetView(bool percent) {
  SetPercentView(percent);
  // Every histogram shows the shared view.
  if (m_host)
    m_host->RefreshHistograms(false);
  else
    Repaint();
}

void CHistogramWnd::OnFullWindow() {
  if (m_host) m_host->ToggleHistogramDialog();
}

QMenu* CHistogramWnd::MakeContextMenu() {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const bool percent = IsPercentView();
  QAction* percentView = menu->addAction(tr("Percent view"), this, &CHistogramWnd::OnPercentView);
  percentView->setCheckable(true);
  percentView->setChecked(percent);
  QAction* logView = menu->addAction(tr("Logarithmic view"), this, &CHistogramWnd::OnLogarithmicView);
  logView->setCheckable(true);
  logView->setChecked(!percent);
  if (m_host) {
    QAction* full = menu->addAction(tr("Full window"), this, &CHistogramWnd::OnFullWindow);
    full->setCheckable(true);
    full->setChecked(m_host->GetHistogramDialog() != nullptr);
  }
  return menu;
}

void CHistogramWnd::contextMenuEvent(QContextMenuEvent* event) {
  MakeContextMenu()->popup(event->globalPos());
}

int CHistogramWnd::GreyAt(const QPoint& p) const {
  if (m_maximum == 0) return -1;
  const Layout l = ComputeLayout(size(), IsPercentView());
  if (p.x() < l.plotLeft || p.x() >= l.plotLeft + kBins || p.y() < l.plotTop || p.y() >= l.PlotBottom())
    return -1;
  return std::clamp(p.x() - l.plotLeft, 0, kBins - 1);
}

QString CHistogramWnd::ReadoutAt(const QPoint& p) const {
  const int grey = GreyAt(p);
  if (grey < 0) return QString();
  return ReadoutText(grey, m_counts[size_t(grey)], m_total);
}

void CHistogramWnd::mouseMoveEvent(QMouseEvent* event) {
  if (m_dialog) {
    // The floating dialog's instance reads out in the dialog.
    const int grey = GreyAt(event->position().toPoint());
    if (grey >= 0) {
      const std::uint32_t count = m_counts[size_t(grey)];
      m_dialog->ShowPointInfo(grey, count, m_total ? double(count) / double(m_total) * 100.0 : 0.0);
    } else {
      m_dialog->ClearPointInfo();
    }
    QWidget::mouseMoveEvent(event);
    return;
  }
  const QString text = ReadoutAt(event->position().toPoint());
  if (!text.isEmpty()) {
    SetStatusText(text);
    m_showingReadout = true;
  } else if (m_showingReadout) {
    SetStatusText(QString());
    m_showingReadout = false;
  }
  QWidget::mouseMoveEvent(event);
}

void CHistogramWnd::leaveEvent(QEvent* event) {
  if (m_dialog) m_dialog->ClearPointInfo();
  if (m_showingReadout) SetStatusText(QString());
  m_showingReadout = false;
  QWidget::leaveEvent(event);
}

void CHistogramWnd::paintEvent(QPaintEvent*) {
  EnsureCalculated();
  const bool percent = IsPercentView();
  const Layout l = ComputeLayout(size(), percent);
  // Drawn off screen in one piece, then copied.
  QImage canvas(size(), QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    p.setFont(LabelFont());
    p.setPen(Qt::black);
    // The x label centred under the plot, the y label turned along the frame's left edge.
    p.drawText(QRect(l.plotLeft, height() - kLabelHeight, kBins, kLabelHeight), Qt::AlignHCenter | Qt::AlignTop,
               m_axisLabels[0]);
    p.save();
    p.translate(l.frameLeft, l.plotTop + l.plotHeight / 2);
    p.rotate(-90);
    p.drawText(QRect(-l.plotHeight / 2, 0, l.plotHeight, kLabelHeight + 2), Qt::AlignCenter,
               m_axisLabels[percent ? 1 : 2]);
    p.restore();
    // The axis down the plot's left side with its foot turned one pixel right, and the ramp
    // under the plot.
    p.drawLine(l.plotLeft - 2, 1, l.plotLeft - 2, l.plotHeight + 3);
    p.drawPoint(l.plotLeft - 1, l.plotHeight + 3);
    p.drawImage(QPoint(l.plotLeft - 1, l.plotHeight + 3), GreyRamp());
    if (m_maximum != 0) {
      p.setPen(kBarColour);
      for (int i = 0; i < kBins; ++i) {
        const int h = BarHeight(m_counts[size_t(i)], m_maximum, l.plotHeight, percent);
        if (h > 0) p.drawLine(l.plotLeft + i, l.PlotBottom() - 1, l.plotLeft + i, l.PlotBottom() - h);
      }
      if (!percent) {
        p.setPen(Qt::black);
        for (const int y : DecadeTicks(m_maximum, l.PlotBottom(), l.plotHeight))
          p.drawLine(l.plotLeft - 6, y, l.plotLeft - 3, y);
      }
      if (m_marker >= 0) {
        p.setPen(kMarkerColour);
        p.drawLine(l.plotLeft + m_marker, l.plotTop, l.plotLeft + m_marker, l.PlotBottom() - 1);
      }
    }
  }
  QPainter(this).drawImage(0, 0, canvas);
}
