#include "DialogTiming.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/Utilities.h"
#include "tracking/Slot.h"
#include "tracking/TimingHistory.h"
#include "tracking/Zentrova.h"

// --- Views -----------------------------------------------------------------------------------

CTimingView::CTimingView(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CTimingView::SetSlot(int slotIndex) {
  m_slot = slotIndex;
  update();
}

QStringList CTimingView::BarTexts() const {
  QStringList texts;
  if (!m_engine) return texts;
  for (int j = 0; j < m_engine->GetSlotCount(); ++j) {
    const CSlot* slot = m_engine->GetSlot(j);
    texts << QString::asprintf("Slot %d: %3.1f%%", j + 1, slot ? slot->m_timingShare * 100 : 0.0);
  }
  return texts;
}

void CTimingView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  PaintFrame(painter);
  if (m_kind == kBars)
    PaintBars(painter);
  else
    PaintHistory(painter);
}

void CTimingView::PaintFrame(QPainter& painter) const {
  // A sunken edge around the area, then the quarter lines of the cycle.
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.rect = rect();
  frame.state |= QStyle::State_Sunken;
  frame.lineWidth = 2;
  frame.frameShape = QFrame::Panel;
  style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
  painter.setPen(QPen(Qt::black, 1));
  const int q = (width() - 2) / 4;
  for (int k = 1; k <= 3; ++k) painter.drawLine(k * q + 1, 0, k * q + 1, height() - 1);
}

void CTimingView::PaintBars(QPainter& painter) const {
  const int n = m_engine ? m_engine->GetSlotCount() : 0;
  if (n <= 0) return;
  const int w0 = width(), h0 = height();
  const int r = h0 / n;
  const QFontMetrics metrics(font());
  const int textOffset = std::max(0, r / 2 - metrics.height() / 2);
  for (int j = 0; j < n; ++j) {
    const CSlot* slot = m_engine->GetSlot(j);
    const double fraction = slot ? slot->m_timingShare : 0;
    const int y = j * r;
    // The bar's computed width, also for a fraction above 1; a broken value draws none.
    const double wide = std::isfinite(fraction) ? w0 * fraction : 0;
    const int w = int(std::clamp(wide, -1e6, 1e6));
    const QColor colour = CDialogTiming::SlotColor(j);
    painter.setPen(colour);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(3, y + 3), QPoint(w0 - 3, y + r + 3)).adjusted(0, 0, -1, -1));
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(colour);
    if (w > 0) painter.drawRect(QRect(QPoint(3, y + 3), QPoint(w + 3, y + r + 3)).adjusted(0, 0, -1, -1));
    // The text follows the bar's end; near the right edge it stays inside the view.
    const QString text = QString::asprintf("Slot %d: %3.1f%%", j + 1, fraction * 100);
    const int x = std::max(6, std::min(w + 6, w0 - metrics.horizontalAdvance(text) - 6));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(x, y + textOffset + 3 + metrics.ascent(), text);
  }
}

void CTimingView::PaintHistory(QPainter& painter) const {
  const CTimingHistory* timing = m_engine ? m_engine->GetTimingHistory() : nullptr;
  const CFractionHistory* history = timing ? timing->GetHistory(m_slot) : nullptr;
  if (!history) return;
  const QColor colour = CDialogTiming::SlotColor(m_slot);
  painter.setPen(colour);
  painter.setBrush(colour);
  const int step = std::max(1, height() / 63);  // a short view still spreads the dots
  int y = 3;
  for (int k = 0; k < history->GetCount(); ++k) {
    double f = history->Get(k);
    if (!std::isfinite(f)) f = 0;
    f = std::min(f, 1.0);
    const int x = int(f * (width() - 6));
    painter.drawRect(QRect(QPoint(x - 3, y - 3), QPoint(x + 3, y + 3)).adjusted(0, 0, -1, -1));
    y += step;
  }
}

// --- Dialog ----------------------------------------------------------------------------------

const unsigned CDialogTiming::kSlotColors[kSlotColorCount] = {0xFBB5BC, 0xC0C0C0, 0xCBC0FF, 0x98FB98, 0x32CD32,
                                                              0xB7D0E3, 0x8CB4D2, 0xE7C8F0, 0xD39DE6, 0x4BC1F3};

QColor CDialogTiming::SlotColor(int slotIndex) {
  const unsigned c = kSlotColors[((slotIndex % kSlotColorCount) + kSlotColorCount) % kSlotColorCount];
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

CDialogTiming::CDialogTiming(CZentrova& engine, QWidget* parent)
    : QDialog(parent),
      m_engine(&engine),
      m_bars(new CTimingView(CTimingView::kBars, this)),
      m_history(new CTimingView(CTimingView::kHistory, this)),
      m_slotCombo(new QComboBox(this)),
      m_bandwidth(new QLabel(this)),
      m_timer(new QTimer(this)) {
  setWindowTitle(QStringLiteral("Zentrova Timing Dialog:"));
  m_bars->SetEngine(&engine);
  m_history->SetEngine(&engine);
  m_bars->setAccessibleName(QStringLiteral("Slot Phases"));
  m_history->setAccessibleName(QStringLiteral("Slot Phase History"));

  auto* slotLabel = new QLabel(QStringLiteral("Slot Number:"), this);
  slotLabel->setBuddy(m_slotCombo);
  m_slotCombo->setAccessibleName(QStringLiteral("Slot Number:"));
  for (int j = 1; j <= engine.GetSlotCount(); ++j) m_slotCombo->addItem(QString::number(j));
  if (m_slotCombo->count() > 0) m_slotCombo->setCurrentIndex(0);
  connect(m_slotCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
    m_history->SetSlot(std::max(0, index));
  });

  m_bandwidthText = QStringLiteral("Controller Bandwidths:");
  m_bandwidth->setText(m_bandwidthText);
  m_bandwidth->setTextFormat(Qt::PlainText);
  m_bandwidth->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_bandwidth->setMinimumWidth(260);
  m_bandwidth->setFrameShape(QFrame::StyledPanel);
  m_bandwidth->setMargin(4);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* comboRow = new QHBoxLayout;
  comboRow->addWidget(slotLabel);
  comboRow->addWidget(m_slotCombo);
  comboRow->addStretch(1);
  auto* grid = new QGridLayout;
  grid->addWidget(m_bars, 0, 0);
  grid->addLayout(comboRow, 1, 1);
  grid->addWidget(m_history, 0, 1);
  grid->addWidget(m_bandwidth, 1, 0, 2, 1);
  grid->setRowStretch(0, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid, 1);
  layout->addWidget(buttons);

  m_timer->setInterval(kBandwidthPeriodMs);
  connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(kBandwidthTimer); });
  if (CTimingHistory* timing = engine.GetTimingHistory())
    connect(timing, &CTimingHistory::FractionsChanged, this, &CDialogTiming::OnFractionsChanged);
  resize(760, 480);
}

bool CDialogTiming::IsTimerRunning() const { return m_timer->isActive(); }

void CDialogTiming::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  m_bars->setAccessibleDescription(m_bars->BarTexts().join(QLatin1Char('\n')));
  m_timer->start();
}

void CDialogTiming::hideEvent(QHideEvent* event) {
  m_timer->stop();
  QDialog::hideEvent(event);
}

void CDialogTiming::OnFractionsChanged() {
  if (!isVisible()) return;
  m_bars->update();
  m_history->update();
  // The bars' texts, for a reader of the accessibility bus.
  m_bars->setAccessibleDescription(m_bars->BarTexts().join(QLatin1Char('\n')));
}

QString CDialogTiming::BandwidthText(const int rates[8], const int linkKinds[8]) {
  QString text = QStringLiteral("Controller Bandwidths:\r\n");
  for (int i = 0; i < 8 && rates[i] != -1; ++i) {
    QString rate;
    FormatThousands(static_cast<unsigned long long>(std::max(0, rates[i])), rate);
    const QString kind = linkKinds[i] == 1 ? QStringLiteral("serial")
                         : linkKinds[i] == 2 ? QStringLiteral("ethernet")
                                             : QString();
    text += QStringLiteral("Controller %1:\t%2 bits/sec (%3)\r\n").arg(i + 1).arg(rate, kind);
  }
  return text;
}

void CDialogTiming::OnTimer(int timerId) {
  if (timerId != kBandwidthTimer || !m_engine) return;
  int rates[8];
  int kinds[8];
  m_engine->TakeControllerByteCounts(rates);
  for (int i = 0; i < 8; ++i) kinds[i] = m_engine->GetControllerLinkKind(i);
  m_bandwidthText = BandwidthText(rates, kinds);
  // The label shows the lines without their carriage returns; the tab lines the rates up.
  QString shown = m_bandwidthText;
  shown.remove(QLatin1Char('\r'));
  m_bandwidth->setText(shown.trimmed());
}
