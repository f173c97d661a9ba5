#include "Piece.h"

#include <atomic>

#include "Zentrova.h"

namespace {
void StripLeadingPlus(QString& text) {
  int n = 0;
  while (n < text.size() && text[n] == QLatin1Char('+')) ++n;
  text.remove(0, n);
}
}  // namespace

namespace {
std::atomic<std::uint64_t> g_nextPieceId{1};
std::atomic<long long> g_livePieces{0};
}  // namespace

CPiece::CPiece() : m_id(g_nextPieceId.fetch_add(1)), m_toolStatus(std::make_unique<CToolStatus>()) { ++g_livePieces; }

CPiece::~CPiece() { --g_livePieces; }

long long CPiece::GetLiveCount() { return g_livePieces.load(); }

bool CPiece::GetIncompleteText(int slotIndex, QString* text) {
  QString out;
  bool incomplete = false;
  if (m_printersSent != 0 || m_printersPending != 0) {
    out += QStringLiteral("+Unprinted");
    incomplete = true;
  }
  QString cams;
  if (CZentrova* engine = CZentrova::Get()) {
    for (int cam = 0; cam < CZentrova::kMaxCameras; ++cam) {
      if (!engine->IsCameraConnected(cam)) continue;
      const int camSlot = engine->GetCameraEntrySlot(cam);
      if (camSlot <= slotIndex && !m_cameraRead[size_t(cam)]) {
        cams += QString::asprintf("%d,", cam + 1);
        incomplete = true;
      }
    }
  }
  if (!cams.isEmpty()) {
    while (cams.endsWith(QLatin1Char(','))) cams.chop(1);
    out += QStringLiteral("+Unread Cams:") + cams;
  }
  if (m_toolStatus->NeedsRecordForRule(this) && !m_dataRecord) {
    out += QStringLiteral("+No Data-Record");
    incomplete = true;
  }
  if (text) *text = out;
  return incomplete;
}

QString CPiece::JournalFaultText() const {
  switch (m_journalFault) {
    case kNoteNotWritten: return QStringLiteral("+Print journal not written");
    default: return QString();
  }
}

bool CPiece::IsBad(int slotIndex, bool* incomplete) {
  bool bad = m_invalidRecord || m_duplicate || m_removed || m_unableToPrint || m_journalFault != kNoJournalFault ||
             IsOcrMismatch() || m_toolStatus->GetState() < CToolStatus::kGoodSoFar;
  bool inc = false;
  if (slotIndex >= 0 && GetIncompleteText(slotIndex)) {
    inc = true;
    bad = true;
  }
  if (incomplete) *incomplete = inc;
  return bad;
}

bool CPiece::GetLogStatus(int slotIndex, QString* text, bool* incomplete) {
  m_slotIndex = slotIndex;
  bool passed = true;
  QString out;
  if (m_toolStatus->IsUnread()) {
    out += QStringLiteral("Unread");
    passed = false;
  }
  QString inc;
  const bool isIncomplete = GetIncompleteText(slotIndex, &inc);
  if (isIncomplete) {
    passed = false;
    out += inc;
  }
  if (m_invalidRecord) {
    out += QStringLiteral("+Invalid Record");
    passed = false;
  }
  if (m_duplicate) {
    out += QStringLiteral("+Duplicate");
    passed = false;
  }
  if (IsOcrMismatch()) {
    out += QStringLiteral("+OCR Record Mismatch");
    passed = false;
  }
  if (m_jamRecovered) out += QStringLiteral("+Jam Recovered");
  if (m_removed) {
    out += QStringLiteral("+") + m_removeText;
    passed = false;
  }
  if (m_unableToPrint) {
    out += QStringLiteral("+Unable to print");
    passed = false;
  }
  if (m_journalFault != kNoJournalFault) {
    out += JournalFaultText();
    passed = false;
  }
  m_toolStatus->CheckAtSlot(this, slotIndex);
  const QString statusText = m_toolStatus->GetDetailText();
  if (!statusText.isEmpty()) out += QStringLiteral("+") + statusText;
  if (passed && m_toolStatus->GetState() != CToolStatus::kPassed) passed = false;
  StripLeadingPlus(out);
  if (text) *text = out;
  if (incomplete) *incomplete = isIncomplete;
  return passed;
}

QString CPiece::GetDisplayStatus() {
  QString text = m_toolStatus->IsUnread() ? QStringLiteral("Unread") : QString();
  if (m_invalidRecord) text += QStringLiteral("+Invalid Record");
  if (m_duplicate) text += QStringLiteral("+Duplicate");
  if (IsOcrMismatch()) text += QStringLiteral("+OCR Record Mismatch");
  if (m_jamRecovered) text += QStringLiteral("+Jam Recovered");
  if (m_unableToPrint) text += QStringLiteral("+Unable to print");
  if (m_journalFault != kNoJournalFault) text += JournalFaultText();
  if (m_printersSent != 0) text += QStringLiteral("+Sent to printer");
  if (m_removed) text += QStringLiteral("+") + m_removeText;
  const QString summary = m_toolStatus->GetSummaryText();
  if (!summary.isEmpty() && summary != QStringLiteral("OK")) text += QStringLiteral("+") + summary;
  if (text.isEmpty()) return QStringLiteral("Ok so far");
  StripLeadingPlus(text);
  return text;
}

std::uint32_t CPiece::GetColor() {
  std::uint32_t color = m_toolStatus->GetColor(this);
  if (m_unableToPrint || m_journalFault != kNoJournalFault) color = 0xC0C0C0;
  if (m_invalidRecord || IsOcrMismatch()) color = 0x8CB4D2;
  if (m_duplicate) color = 0x00FFFF;
  if (m_printersSent != 0) color = 0xFFFF00;
  return color;
}
