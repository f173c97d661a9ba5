#include "RheDlgIntensityHistogram.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "HistogramWnd.h"
#include "core/TextUtil.h"
#include "ui/framework/WindowHelpers.h"

RheDlgIntensityHistogram::RheDlgIntensityHistogram(ICameraImageOwner* owner, IHistogramHost* host)
    : CDialogBase(kTemplateId, nullptr), m_host(host) {
  setAttribute(Qt::WA_DeleteOnClose);
  // A floating window without a parent: it must not keep the program running once the
  // main window has closed (an exit or SIGTERM with the dialog open).
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QStringLiteral("Intensity Histogram"));
  setModal(false);
  SetControlId(this, kTemplateId);

  m_histogram = new CHistogramWnd(owner, this, host, this);
  m_histogram->setMinimumSize(m_histogram->sizeHint() + QSize(0, 100));
  SetControlId(m_histogram, 1061);

  auto* view = new QGroupBox(QStringLiteral("View"), this);
  SetControlId(view, 1072);
  m_percent = new QRadioButton(QStringLiteral("Percent"), view);
  m_logarithmic = new QRadioButton(QStringLiteral("Logarithmic"), view);
  SetControlId(m_percent, 1069);
  SetControlId(m_logarithmic, 1071);
  auto* viewLayout = new QVBoxLayout(view);
  viewLayout->addWidget(m_percent);
  viewLayout->addWidget(m_logarithmic);

  m_clip = new QSlider(Qt::Horizontal, this);
  SetControlId(m_clip, 1078);
  m_clip->setAccessibleName(QStringLiteral("Clip"));
  m_clip->setMinimumWidth(160);
  m_clipText = new QLabel(QStringLiteral("Clip: %d"), this);
  SetControlId(m_clipText, 1080);
  auto* clipColumn = new QVBoxLayout;
  clipColumn->addWidget(m_clip);
  clipColumn->addWidget(m_clipText);
  clipColumn->addStretch(1);

  // The three readouts, read-only fields named by their labels.
  auto* readouts = new QGridLayout;
  const struct {
    int labelId, readoutId;
    const char* caption;
    QLineEdit** readout;
  } rows[] = {{1076, 1073, "Intensity:", &m_intensity}, {1077, 1074, "# Pixels:", &m_count}, {1079, 1075, "% Pixels:", &m_share}};
  int row = 0;
  for (const auto& r : rows) {
    auto* label = new QLabel(QString::fromLatin1(r.caption), this);
    SetControlId(label, r.labelId);
    auto* readout = new QLineEdit(this);
    SetControlId(readout, r.readoutId);
    readout->setReadOnly(true);
    readout->setFocusPolicy(Qt::NoFocus);
    readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    readout->setMinimumWidth(readout->fontMetrics().horizontalAdvance(QStringLiteral("00,000,000")) + 8);
    readout->setAccessibleName(label->text());
    label->setBuddy(readout);
    readouts->addWidget(label, row, 0);
    readouts->addWidget(readout, row, 1);
    *r.readout = readout;
    ++row;
  }

  // The histogram takes every change of size; the controls under it keep to the bottom,
  // the readouts to the bottom-right corner.
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(view);
  bottom->addLayout(clipColumn, 1);
  bottom->addStretch(0);
  bottom->addLayout(readouts);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_histogram, 1);
  layout->addLayout(bottom);

  // Chosen by the mouse, the keyboard or assistive technology's toggle alike (the two are
  // exclusive, so the Percent radio's change tells both).
  connect(m_percent, &QRadioButton::toggled, this, [this] {
    if (m_percent->isChecked() != CHistogramWnd::IsPercentView()) OnViewChosen();
  });
  connect(m_clip, &QSlider::valueChanged, this, &RheDlgIntensityHistogram::OnClipMoved);
}

RheDlgIntensityHistogram::~RheDlgIntensityHistogram() = default;

bool RheDlgIntensityHistogram::OnInitControls() {
  (CHistogramWnd::IsPercentView() ? m_percent : m_logarithmic)->setChecked(true);
  m_clipFormat = m_clipText->text();
  {
    const QSignalBlocker block(m_clip);
    m_clip->setRange(0, kClipMax);
    m_clip->setTickPosition(QSlider::TicksBelow);
    m_clip->setTickInterval(10);
    m_clip->setPageStep(5);
    m_clip->setSingleStep(1);
    m_clip->setValue(CHistogramWnd::GetClip());
  }
  ShowClip(CHistogramWnd::GetClip());
  ClearPointInfo();
  // The size the layout gives is the smallest the dialog may take.
  adjustSize();
  m_minimumSize = size();
  setMinimumSize(m_minimumSize);
  return true;
}

void RheDlgIntensityHistogram::ShowClip(int clip) {
  QString text = m_clipFormat;
  text.replace(QStringLiteral("%d"), QString::number(clip));
  m_clipText->setText(text);
}

void RheDlgIntensityHistogram::OnViewChosen() {
  CHistogramWnd::SetPercentView(m_percent->isChecked());
  if (m_host) m_host->RefreshHistograms(false);
  else Refresh(false);
}

void RheDlgIntensityHistogram::OnClipMoved(int position) {
  const int clip = std::clamp(position, 0, kClipMax);
  CHistogramWnd::SetClip(clip);
  ShowClip(clip);
  if (m_host) m_host->RefreshHistograms(true);
  else Refresh(true);
}


void RheDlgIntensityHistogram::Refresh(bool recalculate) {
  (CHistogramWnd::IsPercentView() ? m_percent : m_logarithmic)->setChecked(true);
  if (recalculate)
    m_histogram->Recalculate();
  else
    m_histogram->Repaint();
}

void RheDlgIntensityHistogram::SetReadout(QLineEdit* readout, const QString& text) {
  if (readout->text() != text) readout->setText(text);
}

void RheDlgIntensityHistogram::ShowPointInfo(int intensity, std::uint32_t count, double percent) {
  QString countText;
  FormatInt(countText, int(std::min<std::uint32_t>(count, 0x7FFFFFFF)), true);
  SetReadout(m_intensity, QString::asprintf("%d", intensity));
  SetReadout(m_count, countText);
  SetReadout(m_share, QString::asprintf("%.*lf", 1, percent));
}

void RheDlgIntensityHistogram::ClearPointInfo() {
  for (QLineEdit* readout : {m_intensity, m_count, m_share}) SetReadout(readout, QString());
}

void RheDlgIntensityHistogram::done(int result) {
  // Escape, the close box or "Full window" again: the dialog goes for good.
  m_closing = true;
  CDialogBase::done(result);
}
