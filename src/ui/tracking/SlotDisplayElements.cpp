#include "SlotDisplayElements.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>

#include "SlotDisplayDlg.h"
#include "core/AppCore.h"
#include "tracking/Diverter.h"
#include "tracking/Slot.h"
#include "tracking/TavrinPrinter.h"
#include "tracking/Zentrova.h"
#include "ui/framework/GdiSelectors.h"
#include "ui/framework/SftTreeTypes.h"
#include "ui/framework/WindowHelpers.h"

namespace {

const QColor kSilver(192, 192, 192);
const QColor kGrey(128, 128, 128);
const QColor kDarkRed(192, 0, 0);
const QColor kQueueBlue(0, 128, 255);
const QColor kSelectionBlue(0, 0, 255);
constexpr int kSquare = 9;

// The red cross over a switched-off device: two strokes through the centre of its picture.
void DrawDisabledCross(QPainter& painter, const QRect& picture) {
  const QPoint c(picture.left() + picture.width() / 2, picture.top() + picture.height() / 2);
  CPenSelector pen(painter, Qt::SolidLine, 2, kDarkRed);
  painter.drawLine(c + QPoint(-10, -10), c + QPoint(10, 10));
  painter.drawLine(c + QPoint(10, -10), c + QPoint(-10, 10));
}

// A text in the small font, transparent, its top-left corner at the point.
void DrawSmallText(QPainter& painter, const QFont& font, const QColor& colour, const QPoint& topLeft,
                   const QString& text) {
  CFontSelectGuard guard(&painter, font);
  CPenSelector pen(painter, Qt::SolidLine, 1, colour);
  const QSize size = MeasureText(font, text);
  painter.drawText(QRect(topLeft, QSize(size.width() + 2, size.height())), Qt::AlignLeft | Qt::AlignTop, text);
}

}  // namespace

// --- Common part ------------------------------------------------------------------------------

void CSlotDisplayElement::DrawStatic(const QImage& buffer) {
  m_cache = buffer.copy(GetRect());
  QPainter painter(&m_cache);
  DrawStaticPicture(painter, QRect(QPoint(3, 3), m_size - QSize(6, 6)));
}

void CSlotDisplayElement::Draw(QPainter& buffer) {
  if (!m_cache.isNull()) buffer.drawImage(m_pos, m_cache);
  if (m_selected) {
    const QRect r = GetRect();
    buffer.fillRect(QRect(r.left(), r.top(), r.width(), 2), kSelectionBlue);
    buffer.fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), kSelectionBlue);
    buffer.fillRect(QRect(r.left(), r.top(), 2, r.height()), kSelectionBlue);
    buffer.fillRect(QRect(r.right() - 1, r.top(), 2, r.height()), kSelectionBlue);
  }
  m_dirty = false;
  DrawLive(buffer, GetInnerRect());
}

void CSlotDisplayElement::StartFlash(bool& flag, int timerId, int ms) {
  if (timerId < 0) return;
  flag = true;
  // Started again while it runs: the element goes dark that long after the last event.
  m_owner->StartTimer(timerId, ms);
  m_owner->MarkElementDirty(this);
}

void CSlotDisplayElement::EndFlash(bool& flag, int timerId) {
  m_owner->StopTimer(timerId);
  flag = false;
  m_owner->MarkElementDirty(this);
}

// --- Slot -----------------------------------------------------------------------------------------

void CSlotElement::ComputeSize() {
  CZentrova* engine = CZentrova::Get();
  KovAppCore* app = GetAppCore();
  if (app && (app->GetTraceMask() & KovAppCore::TRACE_SLOT_ATTRIBUTES) && engine) {
    if (const CSlot* slot = engine->GetSlot(m_slotIndex)) {
      m_j = slot->m_detectJams;
      m_p = slot->m_detectPhantoms;
      m_v = slot->m_verifyPrintedSensor != 0;
    }
  }
  const QSize text = MeasureText(m_owner->GetSmallFont(), QString::number(m_slotIndex + 1));
  const int n = m_leading ? 0 : (m_doneSensor != 0 ? 2 : 1);
  m_size = QSize(std::max(34, 14 * n + text.width() + 14), text.height() + 38);
  if (m_leading) return;
  if (m_shiftSensor != 0) {
    m_owner->AddSensorBinding(m_shiftSensor, this);
    m_timer[0] = m_owner->AllocTimerId(this);
  }
  if (m_doneSensor != 0) {
    m_owner->AddSensorBinding(m_doneSensor, this);
    m_timer[1] = m_owner->AllocTimerId(this);
  }
}

void CSlotElement::OnSensor(int sensorId) {
  if (sensorId == m_shiftSensor) StartFlash(m_flash[0], m_timer[0], kFlashMs);
  if (sensorId == m_doneSensor) StartFlash(m_flash[1], m_timer[1], kFlashMs);
}

void CSlotElement::OnTimer(int timerId) {
  for (int k = 0; k < 2; ++k)
    if (timerId == m_timer[k]) EndFlash(m_flash[k], timerId);
}

void CSlotElement::DrawStaticPicture(QPainter& cache, const QRect& inner) {
  const int x = inner.left(), y = inner.top(), w = inner.width();
  // The tray: two posts and the bar across.
  cache.fillRect(QRect(x, y + 28, 3, 6), kSilver);
  cache.fillRect(QRect(x + w - 3, y + 28, 3, 6), kSilver);
  cache.fillRect(QRect(x, y + 31, w, 3), kSilver);
  const QString number = QString::number(m_slotIndex + 1);
  const QSize text = MeasureText(m_owner->GetSmallFont(), number);
  DrawSmallText(cache, m_owner->GetSmallFont(), Qt::white,
                QPoint(m_size.width() / 2 - text.width() / 2 + 1, m_size.height() - text.height() - 2), number);
}

void CSlotElement::DrawLive(QPainter& buffer, const QRect& inner) {
  const int x = inner.left(), y = inner.top(), w = inner.width(), h = inner.height();
  if (!m_leading) {
    const int shift = m_shiftSensor == 0 ? CSlotDisplayDlg::kOrangeSquare
                                         : (m_flash[0] ? CSlotDisplayDlg::kBrightGreenSquare : CSlotDisplayDlg::kDarkGreenSquare);
    m_owner->DrawSmallImage(buffer, shift, QPoint(x, y + h - kSquare), QSize(kSquare, kSquare));
    if (m_doneSensor != 0)
      m_owner->DrawSmallImage(buffer, m_flash[1] ? CSlotDisplayDlg::kBrightGreenSquare : CSlotDisplayDlg::kDarkGreenSquare,
                              QPoint(x + w - kSquare, y + h - kSquare), QSize(kSquare, kSquare));
  }
  CZentrova* engine = CZentrova::Get();
  if (CPiece* piece = engine ? engine->GetSlotPiece(m_slotIndex) : nullptr) {
    // The piece: a 20 x 30 sheet with its top-left corner folded.
    const int x0 = x + w / 2 - 10;
    const QPolygon sheet({QPoint(x0 + 6, y), QPoint(x0 + 19, y), QPoint(x0 + 19, y + 29), QPoint(x0, y + 29),
                          QPoint(x0, y + 6)});
    buffer.save();
    buffer.setBrush(SftColorToQColor(engine->GetPieceColor(piece)));
    buffer.setPen(QPen(kGrey, 1));
    buffer.drawPolygon(sheet);
    buffer.drawLine(QPoint(x0 + 6, y), QPoint(x0 + 6, y + 6));
    buffer.drawLine(QPoint(x0 + 6, y + 6), QPoint(x0, y + 6));
    buffer.restore();
  }
  if (m_j || m_p || m_v) {
    QString letters;
    if (m_j) letters += QLatin1Char('J');
    if (m_p) letters += QLatin1Char('P');
    if (m_v) letters += QLatin1Char('V');
    const QSize text = MeasureText(m_owner->GetSmallFont(), letters);
    DrawSmallText(buffer, m_owner->GetSmallFont(), Qt::white,
                  QPoint(x + w / 2 - text.width() / 2, y + h - text.height() - 16), letters);
  }
}

// --- Sensor or label --------------------------------------------------------------------------------

void CSensorElement::ComputeSize() {
  m_timer = m_owner->AllocTimerId(this);
  if (m_text.isEmpty()) {
    m_size = QSize(15, 15);
    return;
  }
  const QSize text = MeasureText(m_owner->GetSmallFont(), m_text);
  m_size = QSize(text.width() + 18, std::max(text.height(), 9) + 6);
}

void CSensorElement::OnSensor(int) { StartFlash(m_flash, m_timer, kFlashMs); }

void CSensorElement::OnTimer(int timerId) {
  if (timerId == m_timer) EndFlash(m_flash, timerId);
}

void CSensorElement::DrawStaticPicture(QPainter& cache, const QRect& inner) {
  if (m_text.isEmpty()) return;
  const QSize text = MeasureText(m_owner->GetSmallFont(), m_text);
  DrawSmallText(cache, m_owner->GetSmallFont(), Qt::white,
                QPoint(inner.left() + 12, inner.top() + (inner.height() - text.height()) / 2), m_text);
}

void CSensorElement::DrawLive(QPainter& buffer, const QRect& inner) {
  const int image = m_flash ? CSlotDisplayDlg::kBrightGreenSquare : CSlotDisplayDlg::kDarkGreenSquare;
  if (m_text.isEmpty())
    m_owner->DrawSmallImage(buffer, image, inner.topLeft(), inner.size().boundedTo(QSize(kSquare, kSquare)));
  else
    m_owner->DrawSmallImage(buffer, image, QPoint(inner.left(), inner.top() + inner.height() / 2 - 4),
                            QSize(kSquare, kSquare));
}

// --- Camera ---------------------------------------------------------------------------------------

CCameraElement::CCameraElement(CSlotDisplayDlg* owner, int number, int slot)
    : CSlotDisplayElement(kCamera, owner), m_number(number), m_slot(slot) {
  m_timer = owner->AllocTimerId(this);
}

void CCameraElement::ComputeSize() { m_size = QSize(54, 50); }

void CCameraElement::Flash() { StartFlash(m_flash, m_timer, kFlashMs); }

void CCameraElement::OnTimer(int timerId) {
  if (timerId == m_timer) EndFlash(m_flash, timerId);
}

void CCameraElement::DrawStaticPicture(QPainter& cache, const QRect& inner) {
  m_owner->DrawLargePicture(cache, CSlotDisplayDlg::kCameraPicture, inner.topLeft(), QSize(48, 44));
}

void CCameraElement::DrawLive(QPainter& buffer, const QRect& inner) {
  const int x = inner.left(), y = inner.top();
  CZentrova* engine = CZentrova::Get();
  const bool connected = engine && engine->IsCameraConnected(m_number - 1);
  m_owner->DrawSmallImage(buffer, connected ? CSlotDisplayDlg::kBrightGreenLamp : CSlotDisplayDlg::kDarkGreenLamp,
                          QPoint(x + 11, y + 29), QSize(kSquare, kSquare));
  if (m_flash) m_owner->DrawSmallImage(buffer, CSlotDisplayDlg::kYellowLamp, QPoint(x + 35, y + 4), QSize(9, 6));
}

// --- Printer ---------------------------------------------------------------------------------------

CPrinterElement::CPrinterElement(CSlotDisplayDlg* owner, int displaySlot, int printerId)
    : CSlotDisplayElement(kPrinter, owner), m_displaySlot(displaySlot), m_actingSlot(displaySlot), m_printerId(printerId) {
  m_timer = owner->AllocTimerId(this);
}

void CPrinterElement::ComputeSize() { m_size = QSize(47, 46); }

void CPrinterElement::Flash() { StartFlash(m_flash, m_timer, kFlashMs); }

void CPrinterElement::SetOnline(bool online) {
  m_online = online;
  m_owner->MarkElementDirty(this);
}

void CPrinterElement::OnTimer(int timerId) {
  if (timerId == m_timer) EndFlash(m_flash, timerId);
}

void CPrinterElement::DrawStaticPicture(QPainter& cache, const QRect& inner) {
  const QRect picture(inner.left(), inner.top() + 12, 41, 28);
  m_owner->DrawLargePicture(cache, CSlotDisplayDlg::kPrinterPicture, picture.topLeft(), picture.size());
  CZentrova* engine = CZentrova::Get();
  const CTavrinPrinter* printer = engine ? engine->FindPrinter(m_printerId) : nullptr;
  if (printer && !printer->IsEnabled()) DrawDisabledCross(cache, picture);
}

void CPrinterElement::DrawLive(QPainter& buffer, const QRect& inner) {
  const int x = inner.left(), y = inner.top(), w = inner.width();
  m_owner->DrawSmallImage(buffer, m_online ? CSlotDisplayDlg::kBrightGreenLamp : CSlotDisplayDlg::kDarkGreenLamp,
                          QPoint(x, m_pos.y() + 26), QSize(kSquare, kSquare));
  if (m_flash) m_owner->DrawLargePicture(buffer, CSlotDisplayDlg::kSheetPicture, QPoint(x + 10, y), QSize(23, 12));
  CZentrova* engine = CZentrova::Get();
  const QString queue = QString::number(engine ? engine->GetPrinterQueueLength(m_printerId) : 0);
  const QSize text = MeasureText(m_owner->GetSmallFont(), queue);
  DrawSmallText(buffer, m_owner->GetSmallFont(), kQueueBlue,
                QPoint(x + w / 2 - text.width() / 2 + 2, y - text.height() + 40), queue);
}

// --- Diverter -------------------------------------------------------------------------------------

void CDiverterElement::ComputeSize() {
  // Bound to its display slot's divert sensor, also when that is 0 (none).
  CZentrova* engine = CZentrova::Get();
  const CSlot* slot = engine ? engine->GetSlot(m_displaySlot) : nullptr;
  m_owner->AddSensorBinding(slot ? slot->m_divertSensor : 0, this);
  m_timer = m_owner->AllocTimerId(this);
  m_size = QSize(54, 47);
}

void CDiverterElement::OnSensor(int) { StartFlash(m_flash, m_timer, kFlashMs); }

void CDiverterElement::OnTimer(int timerId) {
  if (timerId == m_timer) EndFlash(m_flash, timerId);
}

void CDiverterElement::DrawStaticPicture(QPainter& cache, const QRect& inner) {
  const QRect picture(inner.left(), inner.top() + 12, 48, 29);
  m_owner->DrawLargePicture(cache, CSlotDisplayDlg::kBinPicture, picture.topLeft(), picture.size());
  CZentrova* engine = CZentrova::Get();
  const CDiverter* diverter = engine ? engine->FindDiverter(m_diverterId) : nullptr;
  if (diverter && !diverter->m_enabled) DrawDisabledCross(cache, picture);
}

void CDiverterElement::DrawLive(QPainter& buffer, const QRect& inner) {
  const int x = inner.left(), y = inner.top();
  m_owner->DrawSmallImage(buffer, m_flash ? CSlotDisplayDlg::kBrightGreenSquare : CSlotDisplayDlg::kDarkGreenSquare,
                          QPoint(x, y + 1), QSize(kSquare, kSquare));
  if (m_active)
    m_owner->DrawSmallImage(buffer, CSlotDisplayDlg::kOpenGate, QPoint(x + 16, y), QSize(16, 16));
  else
    m_owner->DrawSmallImage(buffer, CSlotDisplayDlg::kClosedGate, QPoint(x + 17, y + 12), QSize(14, 4));
}

// --- Controller -----------------------------------------------------------------------------------

CControllerElement::CControllerElement(CSlotDisplayDlg* owner, int index)
    : CSlotDisplayElement(kController, owner), m_index(index) {
  m_size = QSize(52, 42);
}

void CControllerElement::ComputeSize() { m_timer = m_owner->AllocTimerId(this); }

void CControllerElement::Blink() {
  // A message during a blink does not prolong it.
  if (m_blink || m_timer < 0) return;
  m_blink = true;
  m_owner->StartTimer(m_timer, kBlinkMs);
  m_owner->MarkElementDirty(this);
}

void CControllerElement::OnTimer(int timerId) {
  if (timerId == m_timer) EndFlash(m_blink, timerId);
}

void CControllerElement::DrawStaticPicture(QPainter& cache, const QRect& inner) {
  const int x = inner.left(), y = inner.top();
  m_owner->DrawLargePicture(cache, CSlotDisplayDlg::kControllerPicture, QPoint(x, y), QSize(46, 36));
  DrawSmallText(cache, m_owner->GetSmallFont(), Qt::black, QPoint(x + 20, y - 1), QString::number(m_index + 1));
  CZentrova* engine = CZentrova::Get();
  if (!engine || !engine->IsControllerConnected(m_index)) {
    CPenSelector pen(cache, Qt::SolidLine, 3, kDarkRed);
    cache.drawLine(QPoint(x + 5, y + 27), QPoint(x + 13, y + 35));
    cache.drawLine(QPoint(x + 5, y + 35), QPoint(x + 13, y + 27));
  }
}

void CControllerElement::DrawLive(QPainter& buffer, const QRect& inner) {
  // The picture's lamp is lit; a dark lamp covers it except while the element blinks.
  if (!m_blink)
    m_owner->DrawSmallImage(buffer, CSlotDisplayDlg::kDarkGreenLamp, QPoint(inner.left() + 19, inner.top() + 26),
                            QSize(kSquare, kSquare));
}
