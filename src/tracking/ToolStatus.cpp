#include "ToolStatus.h"

#include "Piece.h"

namespace {
constexpr std::uint32_t Rgb(int r, int g, int b) { return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16); }

void StripLeadingPlus(QString& text) {
  int n = 0;
  while (n < text.size() && text[n] == QLatin1Char('+')) ++n;
  text.remove(0, n);
}
}  // namespace

void CToolStatus::RecordKeyRead(const QString& text) {
  ++m_reported;
  if (text.isEmpty()) {
    m_keyStatus = 1;
    m_keyText.clear();
    if (!m_misreadList.isEmpty()) m_misreadList += QLatin1Char(',');
    m_misreadList += QStringLiteral("Key");
    ++m_misreadCount;
  } else {
    m_keyStatus = 2;
    m_keyText = text;
    ++m_reads;
  }
  m_colorStale = true;
}

void CToolStatus::CheckPiece(const CPiece* piece) {
  if (m_nonSequential) m_state = kFailedMisread;
  else m_state = m_reported >= m_toolCount ? kPassed : kGoodSoFar;
  if (m_keyStatus == 1) m_state = kFailedMisread;
  UpdateColor();
  UpdateSummaryText(piece);
  UpdateColumnText(piece);
}

bool CToolStatus::CheckAtSlot(const CPiece* piece, int slotIndex) {
  if (!piece) {
    m_detail = QStringLiteral("NULL/Phantom piece");
    return false;
  }
  CheckPiece(piece);
  return BuildDetailText();
}

bool CToolStatus::BuildDetailText() {
  m_detail.clear();
  bool ok = true;
  if (m_nonSequential) m_state = kFailedMisread;
  if (m_misreadCount != 0) {
    m_detail += QStringLiteral("+Misread:") + m_misreadList;
    ok = false;
  }
  StripLeadingPlus(m_detail);
  return ok;
}

void CToolStatus::UpdateColor() {
  const bool allReported = m_reported >= m_toolCount;
  if (m_reported == 0) m_color = Rgb(255, 255, 224);
  else if (allReported) m_color = m_state == 0 ? Rgb(255, 0, 0) : m_state == 1 ? Rgb(255, 104, 32) : Rgb(0, 255, 0);
  else m_color = m_state == 0 ? Rgb(255, 0, 0) : m_state == 1 ? Rgb(192, 192, 192) : Rgb(255, 192, 203);
  if (m_nonSequential) m_color = Rgb(188, 181, 251);
  m_colorStale = false;
}

void CToolStatus::UpdateSummaryText(const CPiece* piece) {
  if (!piece) return;
  BuildDetailText();
  if (m_reported == 0) m_summary = QStringLiteral("Unread");
  else if (m_reported >= m_toolCount) m_summary = m_state >= 2 ? QStringLiteral("OK") : m_detail;
  else m_summary = (m_reads == m_reported && m_state >= 2) ? QStringLiteral("All match so far") : m_detail;
}

void CToolStatus::UpdateColumnText(const CPiece* piece) {
  if (!piece) m_columnText = QStringLiteral("NULL/Phantom");
  else if (m_keyStatus != 2) m_columnText = m_keyStatus == 1 ? QStringLiteral("Misread") : QStringLiteral("Unread");
  else m_columnText = m_keyText;
}

std::uint32_t CToolStatus::GetColor(const CPiece* piece) {
  if (m_colorStale) CheckPiece(piece);
  return m_color;
}
