// Selective inserting: the applied read of the selective-inserting camera picks six
// characters of the piece's key text, which become the feeder command that controller 0
// sends to the inserting machine for the cycle in which the piece reaches the feeders.
#include "Zentrova.h"
#include "core/DebugTrace.h"

namespace {
constexpr int kFeederGroups = 5;  // command positions 1..5, five feeders each
}  // namespace

int CZentrova::FeederCharToValue(char c) {
  if (c >= '1' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'V') return c - 'A' + 10;
  return 0;
}

char CZentrova::FeederValueToChar(int value) {
  if (value >= 1 && value <= 9) return char('0' + value);
  if (value >= 10 && value <= 31) return char('A' + value - 10);
  return '0';
}

void CZentrova::SendSelectiveInsert(CPiece* piece) {
  if (!m_selIns.enabled || !piece) return;
  const int targetCycle = (piece->m_tag + m_selIns.cycleOffset) & 0xFFFF;
  QString text = piece->GetKeyText();
  if (text == QStringLiteral("Misread")) text.clear();
  piece->m_feederSet = 0;
  char c[6] = {0, 0, 0, 0, 0, 0};
  if (text.isEmpty()) {
    for (char& ch : c) ch = '0';
  } else {
    const QByteArray bytes = text.toLatin1();
    for (int m = 0; m < 6; ++m) {
      const int n = m_selIns.rawSequence[size_t(m)];
      c[m] = n <= 0 || n > bytes.size() ? '0' : bytes[n - 1];
      if (m >= 1) piece->m_feederSet |= quint32(FeederCharToValue(c[m])) << (kFeederGroups * (m - 1));
    }
  }
  quint32 set = piece->m_feederSet;
  size_t walked = 0;
  for (; walked < m_selIns.feederReassigns.size() && m_selIns.feederReassigns[walked].first != 0; ++walked) {
    const auto& [from, to] = m_selIns.feederReassigns[walked];
    if (set & from) set |= to;
    set &= ~from;
  }
  if (walked > 0) {
    piece->m_feederSet = set;
    for (int m = 1; m <= 5; ++m) c[m] = FeederValueToChar(int((set >> (kFeederGroups * (m - 1))) & 31));
  }
  bool allZero = true;
  for (char ch : c) allZero = allZero && ch == '0';
  if (m_selIns.testMode) {
    ZvTracef(ZV_TRACE_INFO, "###SELECTIVE-INSERTING-TEST-MODE!");
    c[0] = '0';
    c[1] = char('0' + targetCycle % 10);
    for (int m = 2; m < 6; ++m) c[m] = '0';
    if (c[1] == '0') c[0] = '1';
  }
  piece->m_leadDigit = std::uint8_t(c[0] - '0');
  if (!allZero || m_selIns.send0s) {
    CSelectiveInsertCmd cmd;
    for (int m = 0; m < 6; ++m) cmd.chars[m] = c[m];
    cmd.count = 6;
    cmd.targetCycle = targetCycle;
    cmd.targetTick = m_selIns.targetTick & 0xFFFF;
    cmd.maxTick = m_selIns.maxTick & 0xFFFF;
    cmd.sendAck = m_selIns.sendAck ? 1 : 0;
    cmd.verifyAck = m_selIns.verifyAck ? 1 : 0;
    ZvTracef(ZV_TRACE_INFO, "Send Sel Cmd: targetCycle=%d, cmd=\"%c%c%c%c%c%c\", piece=%s", targetCycle, c[0], c[1], c[2], c[3],
             c[4], c[5], TracedName(text).constData());
    if (CIoController* controller = GetController(0)) controller->SendSelCmd(cmd);
  } else {
    ZvTracef(ZV_TRACE_INFO, "Not Sending Sel Cmd (all zeros): targetCycle=%d, data=%s", targetCycle, TracedName(text).constData());
  }
}
