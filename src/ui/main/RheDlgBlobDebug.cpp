#include "RheDlgBlobDebug.h"
#include "RheDlgDebug.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdarg>

#include "core/AppCore.h"
#include "core/DebugTrace.h"
#include "vision/ProImage.h"

namespace {

// A printf-like line of the image trace; the format is checked at each call.
__attribute__((format(printf, 1, 2))) void Trace(const char* format, ...) {
  CDebugTrace* trace = CDebugTrace::Get();
  if (!trace) return;
  va_list args;
  va_start(args, format);
  trace->VPrintf(2, format, args);
  va_end(args);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The owner-drawn picture: the detector window's rendering at its natural size.
class RheDlgBlobDebug::Picture : public QWidget {
 public:
  explicit Picture(RheDlgBlobDebug* owner) : QWidget(owner), m_owner(owner) {}
  QSize sizeHint() const override {
    return m_owner->m_image.isNull() ? QSize(640, 200) : m_owner->m_image.size();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.drawImage(0, 0, m_owner->RenderPicture());
  }

 private:
  RheDlgBlobDebug* m_owner;
};

RheDlgBlobDebug::RheDlgBlobDebug(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(tr("Blob"));
  setObjectName(QStringLiteral("RheDlgBlobDebug"));
  // Made without a parent when there is no view: it must not keep the program running
  // once the main window has closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  m_showBlobs = new QCheckBox(tr("Show Blobs"), this);
  m_showBars = new QCheckBox(tr("Show Bars"), this);
  m_debugBars = new QCheckBox(tr("Debug output bars"), this);
  m_roiBox = new QCheckBox(tr("ROI"), this);
  m_spin = new QSpinBox(this);
  m_spin->setRange(0, kMaxMargin);
  m_spin->setEnabled(false);
  m_spin->setAccessibleName(tr("ROI margin"));
  auto* thresholdLabel = new QLabel(tr("Threshold:"), this);
  m_thresholdEdit = new QLineEdit(QStringLiteral("75"), this);
  m_thresholdEdit->setAccessibleName(tr("Threshold:"));
  thresholdLabel->setBuddy(m_thresholdEdit);
  auto* heightLabel = new QLabel(tr("Min bar height:"), this);
  m_minHeightEdit = new QLineEdit(QStringLiteral("5"), this);
  m_minHeightEdit->setAccessibleName(tr("Min bar height:"));
  heightLabel->setBuddy(m_minHeightEdit);
  for (QLineEdit* e : {m_thresholdEdit, m_minHeightEdit}) e->setMaximumWidth(60);

  m_picture = new Picture(this);
  m_picture->setAccessibleName(tr("Picture"));
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(m_picture);
  scroll->setWidgetResizable(false);

  auto* controls = new QHBoxLayout;
  controls->addWidget(thresholdLabel);
  controls->addWidget(m_thresholdEdit);
  controls->addWidget(heightLabel);
  controls->addWidget(m_minHeightEdit);
  controls->addWidget(m_showBlobs);
  controls->addWidget(m_showBars);
  controls->addWidget(m_debugBars);
  controls->addWidget(m_roiBox);
  controls->addWidget(m_spin);
  controls->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addWidget(scroll, 1);
  resize(900, 560);  // a camera picture (640 x 480) fits

  connect(m_showBlobs, &QCheckBox::toggled, this, [this] { Repaint(); });
  connect(m_showBars, &QCheckBox::toggled, this, [this] { Repaint(); });
  connect(m_roiBox, &QCheckBox::toggled, this, &RheDlgBlobDebug::OnRoi);
  connect(m_spin, &QSpinBox::valueChanged, this, [this](int value) {
    m_margin = std::clamp(value, 0, int(kMaxMargin));
    Repaint();
  });
}

void RheDlgBlobDebug::OnRoi(bool on) {
  m_roiOn = on;
  m_spin->setEnabled(on);
  Repaint();
}

void RheDlgBlobDebug::Repaint() {
  m_picture->resize(m_picture->sizeHint());
  m_picture->update();
}

void RheDlgBlobDebug::RunBarDetector(const CProImage& image) {
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  m_candidates.clear();
  m_bars.clear();
  m_image = QImage();
  if (image.IsEmpty()) {
    Repaint();
    return;
  }
  m_image = QImage(width, height, QImage::Format_Grayscale8);
  for (int y = 0; y < height; ++y)
    std::copy_n(image.GetData() + size_t(y) * size_t(width), size_t(width), m_image.scanLine(y));

  // Threshold 5 .. 254, minimum bar height at least 1; text that is no number counts 0.
  m_threshold = std::clamp(m_thresholdEdit->text().trimmed().toInt(), 5, 254);
  Trace("Threshold: %d\n", m_threshold);
  m_minBarHeight = std::max(1, m_minHeightEdit->text().trimmed().toInt());
  const QRect roi = m_roiOn ? QRect(QPoint(m_margin, m_margin), QPoint(width - m_margin - 1, height - m_margin - 1))
                            : QRect(0, 0, width, height);

  CBarDetector detector(image.GetData(), width, height, m_threshold, roi);
  auto start = std::chrono::steady_clock::now();
  detector.LabelBlobs();
  Trace("Time to detect: %lf\n", SecondsSince(start));
  Trace("%d blobs detected\n", int(detector.GetBlobs().size()));
  m_candidates = CBarDetector::SelectCandidates(detector.GetBlobs(), m_minBarHeight);
  Trace("%d blobs added\n", int(m_candidates.size()));
  start = std::chrono::steady_clock::now();
  CBarDetector::SortCandidates(m_candidates);
  Trace("Time to sort: %lf\n", SecondsSince(start));
  start = std::chrono::steady_clock::now();
  const std::vector<int> chain = CBarDetector::FindBarChain(m_candidates);
  Trace("Time to get bars: %lf\n", SecondsSince(start));
  Trace("%d bars found\n", int(chain.size()));
  m_bars = CBarDetector::ClassifyBars(m_candidates, chain);
  if (int(chain.size()) != CBarDetector::kBarCount) Trace("**************************************\n");
  if (m_debugBars->isChecked()) {
    for (const CBarResult& b : m_bars) Trace("%c", b.letter);
    Trace("\n");
  }
  Trace("-------------------------\n");
  Repaint();
}

RheDlgBlobDebug::TestSummary RheDlgBlobDebug::RunBarTest(QStringList& files) {
  show();
  raise();
  TestSummary summary;
  summary.images = int(files.size());
  std::string reference;
  KovAppCore* app = GetAppCore();
  while (!files.isEmpty()) {
    const QString file = files.takeFirst();
    CProImage image;
    if (!image.Load(file.toStdString())) {
      if (app)
        app->LogF(RheDlgDebug::kUnableToLoadLine, qUtf8Printable(file), CProManager::GetLastErrorString().c_str());
      continue;
    }
    // The image is read as grey whatever the file holds: the file's own format decides.
    if (int format = 0; !RheDlgDebug::IsGreyImageFile(file, format)) {
      if (app) app->LogF(RheDlgDebug::kInvalidFormatLine, qUtf8Printable(file), format, unsigned(format));
      continue;
    }
    Trace("File: <%s>\n", qUtf8Printable(file));
    RunBarDetector(image);
    if (int(m_bars.size()) != CBarDetector::kBarCount) continue;
    ++summary.with65Bars;
    const std::string letters = GetLetters();
    if (reference.empty()) {
      reference = letters;
      ++summary.matching;
    } else if (letters != reference) {
      Trace("***+++***+++ Mismatch +++***+++***************************************\n");
    } else {
      ++summary.matching;
    }
  }
  Trace("\n\n--------------\n   Num Images: %d\nImages with 65 bars: %d\nMatching decodes:%d\n", summary.images,
        summary.with65Bars, summary.matching);
  return summary;
}

QImage RheDlgBlobDebug::RenderPicture() const {
  if (m_image.isNull()) return QImage();
  QImage out = m_image.convertToFormat(QImage::Format_RGB32);
  QPainter p(&out);
  const int w = m_image.width();
  const int h = m_image.height();
  if (m_roiOn) {
    const int m = m_margin;
    p.setPen(QColor(0, 0, 192));
    p.drawPolygon(QPolygon({QPoint(m, m), QPoint(w - m - 1, m), QPoint(w - m - 1, h - m - 1), QPoint(m, h - m - 1)}));
  }
  const QColor green(0, 192, 0);
  if (m_showBlobs->isChecked()) {
    p.setPen(green);
    for (const CBarRect& r : m_candidates) p.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
  }
  if (m_showBars->isChecked()) {
    const bool classified = int(m_bars.size()) == CBarDetector::kBarCount;
    QFont font = p.font();
    font.setPixelSize(14);
    p.setFont(font);
    for (size_t i = 0; i < m_bars.size(); ++i) {
      const CBarResult& b = m_bars[i];
      const CBarRect& r = m_candidates[size_t(b.candidate)];
      const int top = (i % 2 == 0) ? r.top - 23 : r.bottom + 3;
      p.setPen(green);
      p.drawText(QRect(r.left - 3, top, 20, 20), Qt::AlignLeft | Qt::AlignTop, QString(QChar(b.letter)));
      if (!classified) continue;
      p.setPen(QColor(192, 0, 0));
      if (b.letter == 'A' || b.letter == 'F') p.drawLine(r.left, b.upperLine, r.right - 1, b.upperLine);
      if (b.letter == 'D' || b.letter == 'F') p.drawLine(r.left, b.lowerLine, r.right - 1, b.lowerLine);
    }
  }
  return out;
}
