#include "ToolStatus.h"

#include "Piece.h"
#include "ToolErrorRegistry.h"
#include "Zentrova.h"
#include "core/DebugTrace.h"
#include "core/TextUtil.h"
#include "datafile/RecordText.h"
#include "inspection/MasterToolProperties.h"
#include "inspection/ToolReader.h"

namespace {
constexpr std::uint32_t Rgb(int r, int g, int b) { return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16); }

void StripLeading(QString& text, QChar c) {
  int n = 0;
  while (n < text.size() && text[n] == c) ++n;
  text.remove(0, n);
}

void AppendItem(QString& list, const QString& item) {
  if (!list.isEmpty()) list += QLatin1Char(',');
  list += item;
}

QString Quoted(const QString& name, const QString& text) { return name + QStringLiteral("=\"") + text + QLatin1Char('"'); }

QString Masked(const QString& mask, const QString& text) {
  QString out;
  ApplyResultMask(mask, text, out);
  return out;
}

// A rule compares a read with the job's rule value, or with a field of the piece's record,
// as 8-bit text made wide: the form in which a code reader's read and a record hold their
// bytes. The rule value and the rule mask's literals are the job file's text, taken as the
// bytes the file holds them as (BytesOfFileText, worked out once per text by the tool's
// settings), so a job's euro sign is the byte 0x80 a Data Matrix read holds, in a job saved
// before or now. An OCR read holds the characters of its trained font instead; each one
// beyond 255 is taken as its byte in the page of the text it meets: code page 1252 against
// the rule value (an OCR euro sign equals the rule value's), the data file's page against a
// record's field, as the key lookup takes it. One the page has no byte for meets no byte.
// Characters below 256 are compared as they are, as they always were.
bool HasCharBeyond255(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() > 255) return true;
  return false;
}

bool ReadEqualsField(const QString& read, const QString& field) {
  if (!HasCharBeyond255(read) && !HasCharBeyond255(field)) return read == field;
  const CRecordText page = CRecordText::Loaded();
  const std::optional<QByteArray> readBytes = page.ReadKeyBytes(read);
  const std::optional<QByteArray> fieldBytes = page.ReadKeyBytes(field);
  return readBytes && fieldBytes && *readBytes == *fieldBytes;
}

// Two tools' reads of one piece agree when they are the same text in the form rule 4
// compares a read with a record's field: an OCR read's character beyond 255 meets a code
// reader's byte as its byte in the loaded data file's page (an OCR euro sign is a Data
// Matrix 0x80 on a 1252 file, not on a 1251 one); a character the page cannot hold agrees
// only with itself. Equal texts, the usual case, cost one comparison.
bool ReadsAgree(const QString& a, const QString& b) {
  if (a == b) return true;
  if (!HasCharBeyond255(a) && !HasCharBeyond255(b)) return false;
  return CRecordText::Loaded().SameRead(a, b);
}

bool IsMasterTool(const CToolMatchSettings* tool) {
  const CMasterToolProperties* master = CMasterToolProperties::GetCurrent();
  return master && tool && master->masterTool == tool;
}
}  // namespace

QString CToolStopEvent::KindName(int kind) {
  switch (kind) {
    case kMismatch: return QStringLiteral("Mismatch");
    case kMisread: return QStringLiteral("Misread");
    case kRuleFailed: return QStringLiteral("Rule failed");
    case kSequence: return QStringLiteral("Sequence");
    default: return QString();
  }
}

int SequenceNumberOfText(const QString& text) {
  int value = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) continue;
    value = (value % 100000000) * 10 + (c.unicode() - '0');
  }
  return value;
}

int CToolStatus::GetToolReadCount() const { return int(m_reads.size()); }

CToolStatus::CToolStatus() {
  const CToolErrorRegistry& registry = CToolErrorRegistry::Get();
  m_reads.reserve(size_t(registry.GetToolCount()));
  for (int n = 0; n < registry.GetToolCount(); ++n) {
    m_reads.emplace_back(QString(), registry.GetTool(n));
    if (IsMasterTool(m_reads.back().m_settings)) m_keyIndex = n;
  }
}

CToolStatus::~CToolStatus() = default;

CToolStatus::CToolStatus(const CToolStatus& o)
    : m_reads(o.m_reads),
      m_reported(o.m_reported),
      m_readCount(o.m_readCount),
      m_state(o.m_state),
      m_keyIndex(o.m_keyIndex),
      m_color(o.m_color),
      m_summary(o.m_summary),
      m_columnText(o.m_columnText),
      m_edited(o.m_edited),
      m_nonSequential(o.m_nonSequential),
      m_misreadCount(o.m_misreadCount),
      m_mismatchCount(o.m_mismatchCount),
      m_ruleFailureCount(o.m_ruleFailureCount),
      m_misreadList(o.m_misreadList),
      m_matchList(o.m_matchList),
      m_mismatchList(o.m_mismatchList),
      m_failedRuleList(o.m_failedRuleList),
      m_editList(o.m_editList),
      m_nonSequentialList(o.m_nonSequentialList),
      m_detail(o.m_detail),
      m_columnOverride(o.m_columnOverride),
      m_piece(o.m_piece),
      m_stopEvents(o.m_stopEvents) {
  // Matched reads point at reads of the same status: in the copy, at the copy's own.
  for (size_t i = 0; i < m_reads.size(); ++i) {
    const CToolRead* m = o.m_reads[i].m_matchedRead;
    m_reads[i].m_matchedRead = m ? &m_reads[size_t(m - o.m_reads.data())] : nullptr;
  }
}

CToolMatchSettings* CToolStatus::Tool(const CToolRead& read) {
  return CToolErrorRegistry::IsLive(read.m_settings) ? read.m_settings : nullptr;
}

CToolRead* CToolStatus::ReadAt(int number) {
  return number >= 0 && number < int(m_reads.size()) ? &m_reads[size_t(number)] : nullptr;
}

const CToolRead* CToolStatus::ReadAt(int number) const {
  return number >= 0 && number < int(m_reads.size()) ? &m_reads[size_t(number)] : nullptr;
}

void CToolStatus::AddCameraRead(CPiece* piece, CPiece* previous, const CCameraRead& read) {
  m_stopEvents.clear();
  m_piece = piece;
  for (const CToolRead& given : read.m_toolReads) {
    CToolRead r = given;
    CToolMatchSettings* tool = Tool(r);
    if (!tool || tool->errorNumber < 0) continue;
    CToolRead* e = ReadAt(tool->errorNumber);
    // A read beyond this piece's list, or of a tool numbered differently when the piece
    // was made, belongs to no read of this piece.
    if (!e || e->m_settings != tool) continue;
    if (!r.m_readText.isEmpty() || tool->misreadsPass != 0) {
      if (r.m_readText.isEmpty()) {
        r.m_rawText = QStringLiteral("MISREAD");
        r.m_readText = r.m_rawText;
      }
      r.m_status = 2;
      if (!e->m_edited) RecordResult(r, false);
    } else if (!e->m_edited) {
      r.m_status = 1;
      RecordResult(r, true);
    }
    if (tool->forceSequential != 0) CheckSequence(piece, previous, r);
    if (!(e->m_edited && r.m_readText.isEmpty())) {
      r.m_matchedRead = nullptr;
      r.m_mismatchChecked = false;
      r.m_ruleChecked = false;
      *e = r;
    }
    LinkMatches();
    if (IsMasterTool(tool)) {
      m_keyIndex = tool->errorNumber;
      RequestKeyRecord(piece, r, 0);
    }
  }
  CheckPiece(piece);
}

void CToolStatus::RequestKeyRecord(CPiece* piece, const CToolRead& read, unsigned flags) {
  CZentrova* engine = CZentrova::Get();
  if (!engine || !piece || !engine->IsDataFilePresent()) return;
  // A piece that takes its record in sequence takes it even when its address was not
  // read: the record is the piece's place in the mail stream, and skipping it would give
  // every later piece its predecessor's record.
  if (read.m_readText.isEmpty() && !piece->m_marker) return;
  QString key = read.m_readText;
  const CMasterToolProperties* master = CMasterToolProperties::GetCurrent();
  // The mask's literals go into the key as the bytes the job file holds them as.
  if (master && !master->keyFieldMask.isEmpty()) ApplyResultMask(master->KeyFieldMaskAsRead(), read.m_readText, key);
  engine->RequestPieceRecord(piece, int(unsigned(piece->m_tag) | flags), key);
}

void CToolStatus::AddSingleRead(CPiece* piece, const CCameraRead& read, int readIndex, CPiece*) {
  if (readIndex < 0 || readIndex >= read.m_toolReads.size()) return;
  CCameraRead single = read;
  single.m_toolReads.clear();
  single.m_toolReads.append(read.m_toolReads[readIndex]);
  AddCameraRead(piece, nullptr, single);
  m_columnOverride = read.m_toolReads[readIndex].m_readText;
}

void CToolStatus::LinkMatches() {
  for (CToolRead& e : m_reads) {
    const CToolMatchSettings* tool = Tool(e);
    if (!tool || tool->matchToolName.isEmpty() || e.m_matchedRead) continue;
    for (CToolRead& m : m_reads) {
      const CToolMatchSettings* other = Tool(m);
      if (other && other->name == tool->matchToolName) {
        e.m_matchedRead = &m;
        break;
      }
    }
  }
}

void CToolStatus::RecordResult(CToolRead& read, bool misread) {
  CToolMatchSettings* tool = Tool(read);
  ++m_reported;
  if (!misread) {
    ++m_readCount;
    if (tool) {
      ZvToolWords::ConsecutiveMisreads(*tool) = 0;
      ZvToolWords::IgnoreFlags(*tool) &= ~CToolErrorRegistry::kIgnoreMisread;
    }
    return;
  }
  if (!tool) return;
  if (ZvToolWords::IgnoreFlags(*tool) & CToolErrorRegistry::kIgnoreMisread) return;
  AppendItem(m_misreadList, tool->name);
  ++m_misreadCount;
  const int run = ++ZvToolWords::ConsecutiveMisreads(*tool);
  if (tool->misreadStopCount >= 1 && run >= tool->misreadStopCount) {
    ZvToolWords::ConsecutiveMisreads(*tool) = 0;
    m_stopEvents.push_back({CToolStopEvent::kMisread, tool->name, tool->name, tool->name, false});
  }
}

void CToolStatus::CheckSequence(CPiece*, CPiece* previous, CToolRead& read) {
  CToolMatchSettings* tool = Tool(read);
  if (!tool || !tool->sequenceChecker) return;
  if (read.m_status == 1) {
    tool->sequenceChecker->SkipEmptySlot();
    return;
  }
  bool multiFeed = false;
  QString message;
  if (tool->sequenceChecker->Check(SequenceNumberOfText(read.m_readText), multiFeed, message)) {
    ZvToolWords::IgnoreFlags(*tool) &= ~CToolErrorRegistry::kIgnoreSequence;
    return;
  }
  AppendItem(m_nonSequentialList, message);
  m_nonSequential = true;
  if (!multiFeed) {
    if (!(ZvToolWords::IgnoreFlags(*tool) & CToolErrorRegistry::kIgnoreSequence))
      m_stopEvents.push_back({CToolStopEvent::kSequence, tool->name, tool->name, message, false});
    return;
  }
  ZvTracef(ZV_TRACE_INFO, "Non-Sequential is a multi-feed which will be diverted.");
  if (previous && previous->m_toolStatus) {
    previous->m_toolStatus->m_nonSequential = true;
    previous->m_toolStatus->m_nonSequentialList += QStringLiteral("Multi-Feed-Pair");
  }
}

void CToolStatus::CheckPiece(const CPiece* piece) {
  const size_t count = m_reads.size();
  if (m_nonSequential) m_state = kFailedMisread;
  else m_state = size_t(m_reported) >= count ? kPassed : kGoodSoFar;
  m_mismatchCount = 0;
  m_ruleFailureCount = 0;
  m_matchList.clear();
  m_mismatchList.clear();
  m_failedRuleList.clear();
  for (CToolRead& e : m_reads) {
    CToolMatchSettings* tool = Tool(e);
    if (e.m_status == 1) {
      m_state = kFailedMisread;
      if (e.m_matchedRead && e.m_matchedRead->m_status == 2) AddMismatch(e, true);
      continue;
    }
    if (e.m_status != 2) continue;
    if (CToolRead* m = e.m_matchedRead) {
      if (m->m_status == 2 && ReadsAgree(m->m_readText, e.m_readText)) {
        if (tool) ZvToolWords::IgnoreFlags(*tool) &= ~CToolErrorRegistry::kIgnoreMismatch;
        const CToolMatchSettings* other = Tool(*m);
        QString item = (m_matchList.isEmpty() ? QString() : QStringLiteral(",")) + (other ? other->name : QString()) +
                       QLatin1Char('-') + Quoted(tool ? tool->name : QString(), m->m_readText);
        m_matchList += item;
      } else if (m->m_status == 2) {
        AddMismatch(e, false);
      } else if (m->m_status == 1) {
        AddMismatch(e, true);
      }
      e.m_mismatchChecked = true;
    }
    if (!tool) continue;
    // The read and the rule's texts in one form (see ReadEqualsField).
    const QString masked = tool->ruleMask.isEmpty() ? e.m_readText : Masked(tool->RuleMaskAsRead(), e.m_readText);
    const auto valueRead = [&] { return BytesOfFileText(masked); };
    int decided = 0;  // 1 pass, -1 fail
    switch (tool->ruleIndex) {
      case 0: break;
      case 1: decided = valueRead() == tool->RuleValueAsRead() ? 1 : -1; break;
      case 2: decided = valueRead().contains(tool->RuleValueAsRead()) ? 1 : -1; break;
      case 3: decided = valueRead().contains(tool->RuleValueAsRead()) ? -1 : 1; break;
      case 4:
        if (piece && piece->m_dataRecord) {
          const int n = ZvToolWords::RuleFieldNumber(*tool);
          const QStringList& fields = piece->m_dataRecord->fields;
          decided = n >= 1 && n <= fields.size() && ReadEqualsField(masked, fields[n - 1]) ? 1 : -1;
        }
        break;
      default: decided = -1; break;
    }
    if (decided > 0) ZvToolWords::IgnoreFlags(*tool) &= ~CToolErrorRegistry::kIgnoreRule;
    else if (decided < 0) AddRuleFailure(e, piece);
    e.m_ruleChecked = true;
  }
  UpdateColor();
  UpdateSummaryText(piece);
  UpdateColumnText(piece);
}

void CToolStatus::AddMismatch(CToolRead& e, bool misreadSide) {
  if (m_state != kFailedMisread) m_state = kFailedMismatch;
  CToolMatchSettings* tool = Tool(e);
  const CToolRead* m = e.m_matchedRead;
  const CToolMatchSettings* other = m ? Tool(*m) : nullptr;
  const QString name = tool ? tool->name : QString();
  const QString otherName = other ? other->name : QString();
  const QString otherText = m ? m->m_readText : QString();
  const QString text = misreadSide ? QStringLiteral("Misread") : e.m_readText;
  // The mismatch list keeps the reads' bytes: the logs write them as the data file's bytes.
  AppendItem(m_mismatchList, Quoted(otherName, otherText) + QLatin1Char('-') + Quoted(name, text));
  if (misreadSide) return;
  if (tool && !(ZvToolWords::IgnoreFlags(*tool) & CToolErrorRegistry::kIgnoreMismatch) && tool->mismatchStops != 0 &&
      !e.m_mismatchChecked) {
    // The operator reads both reads as the data file's characters, as the run grid shows
    // them (a read's byte 0x80 is the euro sign of a 1252 file), line ends written out.
    const QString detail = Quoted(otherName, CZentrova::QuotedName(otherText)) + QLatin1Char('-') +
                           Quoted(name, CZentrova::QuotedName(text));
    m_stopEvents.push_back({CToolStopEvent::kMismatch, name, otherName + QStringLiteral(" & ") + name, detail, false});
  }
  ++m_mismatchCount;
  if (tool) CToolErrorRegistry::Get().AddMismatch(tool->errorNumber);
}

void CToolStatus::AddRuleFailure(CToolRead& e, const CPiece* piece) {
  if (m_state != kFailedMisread) m_state = kFailedMismatch;
  CToolMatchSettings* tool = Tool(e);
  if (!tool) return;
  AppendItem(m_failedRuleList, Quoted(tool->name, e.m_readText));
  if (!(ZvToolWords::IgnoreFlags(*tool) & CToolErrorRegistry::kIgnoreRule) && tool->mismatchStops != 0 &&
      !e.m_ruleChecked) {
    QString description;
    const QString& name = tool->name;
    // The operator reads the read and the record's field as the data file's characters
    // beside the rule value as typed (a read's byte 0x80 is the euro sign the value shows).
    const QString read = CZentrova::QuotedName(e.m_readText);
    switch (tool->ruleIndex) {
      case 1: FormatString(description, "%s = \"%s\" does not match \"%s\"", name, read, tool->ruleValue); break;
      case 2: FormatString(description, "%s = \"%s\" does not contain \"%s\"", name, read, tool->ruleValue); break;
      case 3: FormatString(description, "%s = \"%s\" contains \"%s\"", name, read, tool->ruleValue); break;
      case 4: {
        const int n = ZvToolWords::RuleFieldNumber(*tool);
        const QStringList fields = piece && piece->m_dataRecord ? piece->m_dataRecord->fields : QStringList();
        // A field number below 1 names no field either; it is shown as it was given.
        if (n >= 1 && n <= fields.size())
          description = name + QStringLiteral(" = \"") + read + QStringLiteral("\" does not match field ") +
                        QString::number(n) + QStringLiteral(" = \"") + CZentrova::QuotedName(fields[n - 1]) +
                        QLatin1Char('"');
        else
          description = name + QStringLiteral(" - there is no field ") + QString::number(n) + QStringLiteral(" to match");
        break;
      }
      default: description = QStringLiteral("Internal error"); break;
    }
    m_stopEvents.push_back({CToolStopEvent::kRuleFailed, name, name, description, false});
  }
  ++m_ruleFailureCount;
  CToolErrorRegistry::Get().AddRuleFailure(tool->errorNumber);
}

void CToolStatus::Recheck(const CPiece* piece) {
  if (CToolErrorRegistry::Get().HasDataRecordRule()) CheckPiece(piece);
}

bool CToolStatus::CheckAtSlot(const CPiece* piece, int slotIndex) {
  if (!piece) {
    m_detail = QStringLiteral("NULL/Phantom piece");
    return false;
  }
  CheckPiece(piece);
  bool result = true;
  if (m_state >= kGoodSoFar && slotIndex != -1) {
    for (CToolRead& e : m_reads) {
      const CToolMatchSettings* tool = Tool(e);
      if (!tool || tool->slot < 0 || tool->slot > slotIndex || e.m_status == 2) continue;
      RecordResult(e, true);
      result = false;
      break;
    }
  }
  if (!BuildDetailText()) result = false;
  return result;
}

bool CToolStatus::HasStopEvents(QString* text) const {
  if (m_stopEvents.empty()) return false;
  if (text) *text = QString::asprintf("ToolStatus CheckPiece: %u tools have errors\n", unsigned(m_stopEvents.size()));
  return true;
}

void CToolStatus::MoveStopEvents(std::vector<CToolStopEvent>& target) {
  for (CToolStopEvent& e : m_stopEvents) target.push_back(std::move(e));
  m_stopEvents.clear();
}

bool CToolStatus::BuildDetailText() {
  m_detail.clear();
  bool ok = true;
  if (m_nonSequential) m_state = kFailedMisread;
  if (m_reads.empty()) m_detail = QStringLiteral("No tools available");
  if (m_edited) m_detail += QStringLiteral("+Manually Edited: ") + m_editList;
  if (m_misreadCount != 0) {
    m_detail += QStringLiteral("+Misread:") + m_misreadList;
    ok = false;
  }
  if (m_mismatchCount != 0) {
    m_detail += QStringLiteral("+Mismatch:") + m_mismatchList + m_failedRuleList;
    ok = false;
  }
  if (m_ruleFailureCount != 0) {
    m_detail += QStringLiteral("+Failed Rule:") + m_failedRuleList;
    ok = false;
  }
  if (m_nonSequential) {
    m_detail += QStringLiteral("+Non-sequential:") + m_nonSequentialList;
    ok = false;
  }
  StripLeading(m_detail, QLatin1Char('+'));
  return ok;
}

void CToolStatus::UpdateColor() {
  const bool allReported = size_t(m_reported) >= m_reads.size();
  if (m_reported == 0) m_color = Rgb(255, 255, 224);
  else if (allReported) m_color = m_state == 0 ? Rgb(255, 0, 0) : m_state == 1 ? Rgb(255, 104, 32) : Rgb(0, 255, 0);
  else m_color = m_state == 0 ? Rgb(255, 0, 0) : m_state == 1 ? Rgb(192, 192, 192) : Rgb(255, 192, 203);
  if (m_nonSequential) m_color = Rgb(188, 181, 251);
}

void CToolStatus::UpdateSummaryText(const CPiece* piece) {
  if (!piece) return;
  BuildDetailText();
  if (m_reads.empty()) m_summary = m_detail;
  else if (m_reported == 0) m_summary = QStringLiteral("Unread");
  else if (size_t(m_reported) >= m_reads.size()) m_summary = m_state >= kGoodSoFar ? QStringLiteral("OK") : m_detail;
  else m_summary = (m_readCount == m_reported && m_state >= kGoodSoFar) ? QStringLiteral("All match so far") : m_detail;
}

void CToolStatus::UpdateColumnText(const CPiece* piece) {
  if (!piece) {
    m_columnText = QStringLiteral("NULL/Phantom");
    return;
  }
  if (m_reads.empty()) {
    m_columnText = QStringLiteral("No tools");
    return;
  }
  if (!m_columnOverride.isEmpty()) {
    m_columnText = m_columnOverride;
    m_columnOverride.clear();
    return;
  }
  if (!IsKeyRead()) {
    m_columnText = KeyHasResult() ? QStringLiteral("Misread") : QStringLiteral("Unread");
    return;
  }
  if (!piece->m_marker) {
    m_columnText = GetKeyReadText();
  } else if (piece->m_dataRecord) {
    const CZentrova* engine = CZentrova::Get();
    m_columnText = QString::number(engine ? engine->GetPieceRecordNumber(piece) : 0);
  } else {
    m_columnText = QStringLiteral("OCR:NULL");
  }
}

std::uint32_t CToolStatus::GetColor(const CPiece*) {
  UpdateColor();
  return m_color;
}

bool CToolStatus::KeyHasResult() const {
  const CToolRead* k = ReadAt(m_keyIndex);
  return k && k->m_status != 0;
}

bool CToolStatus::IsKeyRead() const {
  const CToolRead* k = ReadAt(m_keyIndex);
  return k && k->m_status == 2;
}

QString CToolStatus::GetKeyReadText() const {
  const CToolRead* k = ReadAt(m_keyIndex);
  return k ? k->m_readText : QString();
}

bool CToolStatus::NeedsRecordForRule(const CPiece* piece) const {
  if (piece && piece->m_dataRecord) return false;
  for (const CToolRead& e : m_reads) {
    const CToolMatchSettings* tool = Tool(e);
    if (tool && tool->ruleIndex == 4 && e.m_status == 2) return true;
  }
  return false;
}

const QString* CToolStatus::GetToolRead(int number) const {
  const CToolRead* e = ReadAt(number);
  return e ? &e->m_readText : nullptr;
}

void CToolStatus::SetToolRead(int number, const QString& text) {
  if (CToolRead* e = ReadAt(number)) {
    e->m_readText = text;
    e->m_status = 2;
  }
}

bool CToolStatus::HasToolResult(int number) const {
  const CToolRead* e = ReadAt(number);
  return e && e->m_status != 0;
}

bool CToolStatus::IsToolRead(int number) const {
  const CToolRead* e = ReadAt(number);
  return e && e->m_status == 2;
}

bool CToolStatus::IsToolMisread(int number) const {
  const CToolRead* e = ReadAt(number);
  return !e || e->m_status == 1;
}

void CToolStatus::ApplyEdits(const CToolStatus& edited) {
  const size_t n = std::min(m_reads.size(), edited.m_reads.size());
  for (size_t i = 0; i < n; ++i) {
    CToolRead& e = m_reads[i];
    const QString& text = edited.m_reads[i].m_readText;
    if (text == e.m_readText || text.compare(QStringLiteral("NOT READ"), Qt::CaseInsensitive) == 0 ||
        text.compare(QStringLiteral("MISREAD"), Qt::CaseInsensitive) == 0)
      continue;
    switch (e.m_status) {
      case 0:
        ++m_reported;
        ++m_readCount;
        e.m_previousText = e.m_readText;
        break;
      case 1:
        e.m_previousText = QStringLiteral("MISREAD");
        ++m_readCount;
        m_misreadCount = m_reported - m_readCount;
        break;
      default: e.m_previousText = e.m_readText; break;
    }
    m_edited = true;
    e.m_edited = true;
    e.m_editUnchecked = true;
    e.m_rawText = text;
    e.m_readText = text;
    e.m_status = 2;
  }
}

void CToolStatus::RecheckAfterEdit(CPiece* piece) {
  // Only the reads of this edit: the edit list already holds earlier edits, and a piece
  // edited twice must not list (or look up its record for) the first edit again.
  for (CToolRead& e : m_reads) {
    if (!e.m_editUnchecked) continue;
    e.m_editUnchecked = false;
    const CToolMatchSettings* tool = Tool(e);
    if (tool && tool->forceSequential != 0) {
      m_nonSequential = false;
      CheckSequence(piece, nullptr, e);
    }
    if (tool && IsMasterTool(tool)) {
      m_keyIndex = tool->errorNumber;
      RequestKeyRecord(piece, e, kReRequestFlag);
    }
    m_editList += QStringLiteral(",") + Quoted(tool ? tool->name : QString(), e.m_readText) + QStringLiteral(" (was \"") +
                  e.m_previousText + QStringLiteral("\")");
    StripLeading(m_editList, QLatin1Char(','));
  }
  CheckPiece(piece);
}
