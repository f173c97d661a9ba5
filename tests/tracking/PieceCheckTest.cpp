// The piece check: rules of every kind, matches between tools, misreads, sequential
// numbers, operator edits, the texts and colours; the tool-error registry's numbering
// and the health meter built on it.
#include <gtest/gtest.h>

#include "EngineRig.h"
#include "ToolRig.h"
#include "support/LoadedRecordPage.h"
#include "tracking/HealthMeter.h"

using zvtest::ToolRig;
using zvtest::ToolSetup;

namespace {
QString EventsText(const CToolStatus& s) {
  QStringList out;
  for (const CToolStopEvent& e : s.GetStopEvents())
    out << QString("%1|%2|%3|%4").arg(CToolStopEvent::KindName(e.kind), e.toolName, e.description, e.detail);
  return out.join("\n");
}

std::unique_ptr<DataRecord> Record(const QStringList& fields) {
  auto r = std::make_unique<DataRecord>();
  r->index = 0;
  r->fields = fields;
  return r;
}
}  // namespace

TEST(PieceCheck, RulesOfEveryKindPassOrFailWithTheirTexts) {
  struct Case {
    int rule;
    QString value;
    QString mask;
    QString read;
    QStringList record;  // empty: the piece has no record
    bool failed;
    QString event;  // description of the stop event, empty when none
  };
  const Case cases[] = {
      {1, "ABC", "", "ABC", {}, false, ""},
      {1, "ABC", "", "ABD", {}, true, "T = \"ABD\" does not match \"ABC\""},
      {1, "AB", "##", "ABC", {}, false, ""},  // the rule sees the read through its mask
      {2, "B", "", "ABC", {}, false, ""},
      {2, "Z", "", "ABC", {}, true, "T = \"ABC\" does not contain \"Z\""},
      {3, "Z", "", "ABC", {}, false, ""},
      {3, "B", "", "ABC", {}, true, "T = \"ABC\" contains \"B\""},
      {4, "2", "", "ABC", {"x", "ABC"}, false, ""},
      {4, "2", "", "ABC", {"x", "Q"}, true, "T = \"ABC\" does not match field 2 = \"Q\""},
      {4, "3", "", "ABC", {"x", "ABC"}, true, "T - there is no field 3 to match"},
      {4, "0", "", "ABC", {"ABC"}, true, "T - there is no field 0 to match"},
      {4, "-1", "", "ABC", {"ABC"}, true, "T - there is no field -1 to match"},
      {4, "x", "", "ABC", {"ABC"}, true, "T - there is no field 0 to match"},
      {4, "1", "", "ABC", {}, false, ""},  // no record yet: nothing is decided
      {9, "1", "", "ABC", {}, true, "Internal error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("rule %1 value %2 read %3").arg(c.rule).arg(c.value, c.read).toStdString());
    ToolSetup setup{"T"};
    setup.rule = c.rule;
    setup.ruleValue = c.value;
    setup.ruleMask = c.mask;
    ToolRig tools({setup});
    CPiece piece;
    if (!c.record.isEmpty()) piece.m_dataRecord = Record(c.record);
    tools.Apply(piece, tools.Read(0, {{"T", c.read}}));
    const CToolStatus& s = *piece.m_toolStatus;
    EXPECT_EQ(s.GetRuleFailureCount(), c.failed ? 1 : 0);
    EXPECT_EQ(s.GetState(), c.failed ? CToolStatus::kFailedMismatch : CToolStatus::kPassed);
    EXPECT_EQ(s.GetSummaryText(), c.failed ? "Failed Rule:T=\"" + c.read + "\"" : QString("OK"));
    EXPECT_EQ(EventsText(s), c.event.isEmpty() ? QString() : "Rule failed|T|T|" + c.event);
    EXPECT_EQ(s.NeedsRecordForRule(&piece), c.rule == 4 && c.record.isEmpty());
  }
}

// The job's rule values and mask literals meet reads as the bytes the job file holds
// them as, whichever way the read came: a Data Matrix or external reader's bytes (made
// wide, the euro sign of code page 1252 as the byte 0x80) or an OCR read's characters.
// A job saved before holds the byte 0x80 where a job saved now holds the euro sign typed:
// both are the same byte in the file and read back as the euro sign, the value below.
TEST(PieceCheck, RuleValuesAndMasksMeetReadsAsTheJobFilesBytes) {
  const auto wide = [](const char* bytes) { return QString::fromLatin1(bytes); };  // a code reader's bytes
  const QString euro = QStringLiteral("\u20ac"), oe = QStringLiteral("\u0152"), dash = QStringLiteral("\u2013");
  struct Case {
    const char* what;
    int rule;
    QString value;     // as the job file reads it
    QString ruleMask;  // as the job file reads it
    QString mask;      // the tool's mask
    QString read;      // as the reader gives it
    QStringList record;
    int page;  // the loaded data file's page, 0 none
    bool passes;
  };
  const Case cases[] = {
      {"euro sign = byte 0x80", 1, euro, "", "", wide("\x80"), {}, 0, true},
      {"OE = byte 0x8C", 1, oe, "", "", wide("\x8C"), {}, 0, true},
      {"en dash in bytes", 2, dash, "", "", wide("12\x96" "34"), {}, 0, true},
      {"ASCII", 1, "AB-12", "", "", "AB-12", {}, 0, true},
      {"euro sign != byte 0x8C", 1, euro, "", "", wide("\x8C"), {}, 0, false},
      {"euro sign in byte 0x80: contained", 3, euro, "", "", wide("A\x80"), {}, 0, false},
      {"euro sign not in ASCII", 3, euro, "", "", "A80", {}, 0, true},
      {"OCR euro sign", 1, euro, "", "", euro, {}, 0, true},
      {"OCR oe in a word", 2, QStringLiteral("\u0153"), "", "", QStringLiteral("B\u0153uf"), {}, 0, true},
      {"OCR e-acute as before", 1, QStringLiteral("\u00e9"), "", "", QStringLiteral("\u00e9"), {}, 0, true},
      {"bytes e-acute as before", 1, QStringLiteral("\u00e9"), "", "", wide("\xE9"), {}, 0, true},
      // A character code page 1252 has no byte for is equal to no byte, not even "?".
      {"no byte: not ?", 1, QStringLiteral("\u0141"), "", "", "?", {}, 0, false},
      {"no byte: the same OCR character", 1, QStringLiteral("\u0141"), "", "", QStringLiteral("\u0141"), {}, 0, true},
      // Mask literals go into the read as their bytes.
      {"rule mask literal", 1, euro + "12", euro + "##", "", "X12", {}, 0, true},
      {"tool mask literal", 1, euro + "123", "", euro + "###", "X123", {}, 0, true},
      {"tool mask literal, bytes read", 1, euro + "123", "", "####", wide("\x80" "123"), {}, 0, true},
      // A record's field is its data file's bytes: an OCR character meets it as its byte
      // in that page, a mask literal as the job file's byte.
      {"OCR euro sign = 1252 field", 4, "1", "", "", euro + "12", {wide("\x80" "12")}, 1252, true},
      {"OCR euro sign != 1251 field 0x80", 4, "1", "", "", euro + "12", {wide("\x80" "12")}, 1251, false},
      {"OCR euro sign = 1251 field 0x88", 4, "1", "", "", euro + "12", {wide("\x88" "12")}, 1251, true},
      {"rule mask literal = field", 4, "1", euro + "##", "", "X12", {wide("\x80" "12")}, 1252, true},
      // The field number is read from the value's bytes: 0x85 beside it is white space.
      {"field number with byte 0x85", 4, QStringLiteral("2\u2026"), "", "", "ABC", {"x", "ABC"}, 1252, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zvtest::LoadedRecordPage page(c.page);
    ToolSetup setup{"T"};
    setup.rule = c.rule;
    setup.ruleValue = c.value;
    setup.ruleMask = c.ruleMask;
    setup.mask = c.mask;
    ToolRig tools({setup});
    CPiece piece;
    if (!c.record.isEmpty()) piece.m_dataRecord = Record(c.record);
    tools.Apply(piece, tools.Read(0, {{"T", c.read}}));
    EXPECT_EQ(piece.m_toolStatus->GetRuleFailureCount(), c.passes ? 0 : 1);
  }
}

// What a tool's mask makes of a read is the read's form: its literal is the byte the job
// file holds, so two tools reading the same code agree whichever of them masks it.
TEST(PieceCheck, AToolsMaskLiteralIsTheReadsByte) {
  ToolSetup masked{"M"};
  masked.mask = QStringLiteral("\u20ac###");
  ToolRig tools({ToolSetup{"D"}, masked, ToolSetup{"X", 0, "D"}});
  tools.Tool("X").matchToolName = "M";
  const CCameraRead read = tools.Read(0, {{"D", QString::fromLatin1("\x80" "123")}, {"M", "?123"},
                                          {"X", QString::fromLatin1("\x80" "123")}});
  EXPECT_EQ(read.m_toolReads[1].m_readText, QString::fromLatin1("\x80" "123"));
  CPiece piece;
  tools.Apply(piece, read);
  EXPECT_EQ(piece.m_toolStatus->GetMismatchCount(), 0);
  EXPECT_EQ(piece.m_toolStatus->GetMatchList(), QString::fromLatin1("M-X=\"\x80" "123\""));
}

// A failed rule tells the operator the read as the data file's characters beside the value
// as typed: a read's byte 0x80 shows as the euro sign the value shows.
TEST(PieceCheck, AFailedRuleShowsTheReadAsTheDataFilesCharacters) {
  zvtest::LoadedRecordPage page(1252);
  ToolSetup setup{"T"};
  setup.rule = 1;
  setup.ruleValue = QStringLiteral("\u20ac1");
  ToolRig tools({setup});
  CPiece piece;
  tools.Apply(piece, tools.Read(0, {{"T", QString::fromLatin1("\x80" "2")}}));
  EXPECT_EQ(EventsText(*piece.m_toolStatus),
            QStringLiteral("Rule failed|T|T|T = \"\u20ac2\" does not match \"\u20ac1\""));
  // The failed-rule list keeps the read's bytes: the logs write it as the file's bytes.
  EXPECT_EQ(piece.m_toolStatus->GetSummaryText(), QString::fromLatin1("Failed Rule:T=\"\x80" "2\""));
}

TEST(PieceCheck, MatchedToolsThatAgreeOrDisagree) {
  ToolRig tools({ToolSetup{"A"}, ToolSetup{"B", 0, "A"}});
  CPiece same;
  tools.Apply(same, tools.Read(0, {{"A", "123"}, {"B", "123"}}));
  EXPECT_EQ(same.m_toolStatus->GetMatchList(), "A-B=\"123\"");
  EXPECT_EQ(same.m_toolStatus->GetSummaryText(), "OK");
  EXPECT_EQ(same.GetColor(), 0x00FF00u);

  CPiece differ;
  tools.Apply(differ, tools.Read(0, {{"A", "123"}, {"B", "124"}}));
  const CToolStatus& s = *differ.m_toolStatus;
  EXPECT_EQ(s.GetMismatchList(), "A=\"123\"-B=\"124\"");
  EXPECT_EQ(s.GetMismatchCount(), 1);
  EXPECT_EQ(s.GetState(), CToolStatus::kFailedMismatch);
  EXPECT_EQ(s.GetSummaryText(), "Mismatch:A=\"123\"-B=\"124\"");
  EXPECT_EQ(EventsText(s), "Mismatch|B|A & B|A=\"123\"-B=\"124\"");
  EXPECT_EQ(differ.GetColor(), 0x2068FFu);  // 255, 104, 32
  QString text;
  ASSERT_TRUE(s.HasStopEvents(&text));
  EXPECT_EQ(text, "ToolStatus CheckPiece: 1 tools have errors\n");
  // A check of the same reads again raises no second event.
  std::vector<CToolStopEvent> moved;
  differ.m_toolStatus->MoveStopEvents(moved);
  differ.m_toolStatus->CheckPiece(&differ);
  EXPECT_FALSE(differ.m_toolStatus->HasStopEvents());
  EXPECT_EQ(differ.m_toolStatus->GetMismatchCount(), 1);

  // Mismatch stops off: the mismatch fails the piece without a stop event.
  tools.Tool("B").mismatchStops = 0;
  CPiece quiet;
  tools.Apply(quiet, tools.Read(0, {{"A", "1"}, {"B", "2"}}));
  EXPECT_EQ(quiet.m_toolStatus->GetMismatchCount(), 1);
  EXPECT_FALSE(quiet.m_toolStatus->HasStopEvents());

  // The matched tool misread: listed on the misread side, counted as no mismatch.
  CPiece half;
  tools.Apply(half, tools.Read(0, {{"A", ""}, {"B", "5"}}));
  EXPECT_EQ(half.m_toolStatus->GetMismatchList(), "A=\"\"-B=\"Misread\"");
  EXPECT_EQ(half.m_toolStatus->GetMismatchCount(), 0);
  EXPECT_EQ(half.m_toolStatus->GetState(), CToolStatus::kFailedMisread);
}

// Two tools that must read the same text agree in the form a read meets a record's field:
// an OCR read's character beyond 255 meets a code reader's byte as its byte in the loaded
// data file's page; a character the page cannot hold agrees only with itself.
TEST(PieceCheck, MatchedReadsOfBytesAndOfAnOcrFontAgreeInTheDataFilesPage) {
  const auto wide = [](const char* bytes) { return QString::fromLatin1(bytes); };  // a code reader's bytes
  const QString euro = QStringLiteral("\u20ac"), oe = QStringLiteral("\u0152"), lstroke = QStringLiteral("\u0141");
  struct Case {
    const char* what;
    int page;      // the loaded data file's page, 0 none
    QString code;  // tool A's read (a Data Matrix)
    QString ocr;   // tool B's read, matched with A's
    bool agree;
  };
  const Case cases[] = {
      {"1252: euro sign = byte 0x80", 1252, wide("L\x80" "12"), "L" + euro + "12", true},
      {"1252: euro sign != byte 0x8C", 1252, wide("L\x8C" "12"), "L" + euro + "12", false},
      {"1252: OE = byte 0x8C", 1252, wide("\x8C"), oe, true},
      {"1251: euro sign = byte 0x88", 1251, wide("\x88" "1"), euro + "1", true},
      {"1251: euro sign != byte 0x80", 1251, wide("\x80" "1"), euro + "1", false},
      // Without a data file the records are in the platform's page, 1252.
      {"no data file: euro sign = byte 0x80", 0, wide("\x80"), euro, true},
      {"UTF-16 file: the euro sign has no byte", 0xFFFF, wide("\x80"), euro, false},
      {"UTF-16 file: not the star of a file without a page", 0xFFFF, "*", euro, false},
      {"1252: no byte, not ?", 1252, "A?", "A" + lstroke, false},
      {"1252: no byte, not *", 1252, "A*", "A" + lstroke, false},
      {"1252: two OCR reads of a character with no byte", 1252, "A" + lstroke, "A" + lstroke, true},
      {"1252: two OCR characters of different bytes", 1252, euro, oe, false},
      {"1252: one character more", 1252, wide("\x80" "1"), euro + "1X", false},
      {"1252: e-acute as before", 1252, wide("\xE9"), QStringLiteral("\u00e9"), true},
      {"ASCII equal", 1252, "AB-12", "AB-12", true},
      {"ASCII different", 1252, "AB-12", "AB-13", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zvtest::LoadedRecordPage page(c.page);
    ToolRig tools({ToolSetup{"A"}, ToolSetup{"B", 0, "A"}});
    CPiece piece;
    tools.Apply(piece, tools.Read(0, {{"A", c.code}, {"B", c.ocr}}));
    const CToolStatus& s = *piece.m_toolStatus;
    EXPECT_EQ(s.GetMismatchCount(), c.agree ? 0 : 1);
    EXPECT_EQ(s.GetState(), c.agree ? CToolStatus::kPassed : CToolStatus::kFailedMismatch);
    EXPECT_EQ(s.HasStopEvents(), !c.agree);
    EXPECT_EQ(s.GetMatchList(), c.agree ? "A-B=\"" + c.code + "\"" : QString());
  }
}

// A mismatch's stop event tells the operator both reads as the data file's characters, line
// ends written out, as the other stop texts do; the mismatch list keeps their bytes for the
// logs.
TEST(PieceCheck, AMismatchShowsTheReadsAsTheDataFilesCharacters) {
  zvtest::LoadedRecordPage page(1252);
  ToolRig tools({ToolSetup{"A"}, ToolSetup{"B", 0, "A"}});
  CPiece piece;
  const QString a = QString::fromLatin1("L\x80" "1"), b = QString::fromLatin1("L\x80" "2\nX");
  tools.Apply(piece, tools.Read(0, {{"A", a}, {"B", b}}));
  EXPECT_EQ(EventsText(*piece.m_toolStatus), QStringLiteral("Mismatch|B|A & B|A=\"L\u20ac1\"-B=\"L\u20ac2\\nX\""));
  EXPECT_EQ(piece.m_toolStatus->GetMismatchList(), "A=\"" + a + "\"-B=\"" + b + "\"");
}

TEST(PieceCheck, MisreadsPassAndMisreadStopCounts) {
  ToolSetup pass{"P"};
  pass.misreadsPass = 1;
  pass.rule = 1;
  pass.ruleValue = "MISREAD";
  ToolSetup stop{"S", 1};
  stop.misreadStopCount = 3;
  ToolRig tools({pass, stop});

  CPiece p;
  tools.Apply(p, tools.Read(0, {{"P", ""}}));
  EXPECT_EQ(*p.m_toolStatus->GetToolRead(0), "MISREAD");
  EXPECT_TRUE(p.m_toolStatus->IsToolRead(0));
  EXPECT_EQ(p.m_toolStatus->GetRuleFailureCount(), 0);  // the rule saw "MISREAD"

  // Third consecutive misread of S raises the event; a read in between starts again.
  std::vector<int> eventsAt;
  const QString reads[] = {"", "", "7", "", "", "", "", "", ""};
  int n = 0;
  for (const QString& r : reads) {
    CPiece piece;
    tools.Apply(piece, tools.Read(1, {{"S", r}}));
    ++n;
    if (piece.m_toolStatus->HasStopEvents()) {
      eventsAt.push_back(n);
      EXPECT_EQ(EventsText(*piece.m_toolStatus), "Misread|S|S|S");
    }
  }
  EXPECT_EQ(eventsAt, (std::vector<int>{6, 9}));

  // Ignoring misreads keeps them out of the list until the tool reads again.
  CToolErrorRegistry::Get().SetIgnoreFlags("S", CToolErrorRegistry::kIgnoreMisread);
  CPiece ignored;
  tools.Apply(ignored, tools.Read(1, {{"S", ""}}));
  EXPECT_EQ(ignored.m_toolStatus->GetMisreadCount(), 0);
  CPiece again;
  tools.Apply(again, tools.Read(1, {{"S", "1"}}));
  tools.Apply(again, tools.Read(1, {{"S", ""}}));
  EXPECT_EQ(again.m_toolStatus->GetMisreadList(), "S");
}

TEST(PieceCheck, SequentialNumbersAndMultiFeeds) {
  ToolSetup seq{"N"};
  seq.forceSequential = 1;
  seq.divertMultiFeeds = 1;
  seq.maxMultiFeeds = 3;
  ToolRig tools({seq});
  CPiece first, second, third, fourth;
  tools.Apply(first, tools.Read(0, {{"N", "No. 12-34"}}));
  tools.Apply(second, tools.Read(0, {{"N", "1235"}}), &first);
  EXPECT_FALSE(second.m_toolStatus->IsNonSequential());
  // 1237 lies within the multi-feed window 1236..1238: no stop, the pair is marked.
  tools.Apply(third, tools.Read(0, {{"N", "1237"}}), &second);
  EXPECT_TRUE(third.m_toolStatus->IsNonSequential());
  EXPECT_FALSE(third.m_toolStatus->HasStopEvents());
  EXPECT_EQ(third.m_toolStatus->GetNonSequentialList(), "Multi-Feed: 1237 is within 1236 to 1238");
  EXPECT_EQ(second.m_toolStatus->GetNonSequentialList(), "Multi-Feed-Pair");
  EXPECT_EQ(third.GetColor(), 0xFBB5BCu);  // 188, 181, 251
  tools.Apply(fourth, tools.Read(0, {{"N", "5000"}}), &third);
  EXPECT_EQ(EventsText(*fourth.m_toolStatus), "Sequence|N|N|Expected 1238 to 1240, got 5000");
  EXPECT_EQ(fourth.m_toolStatus->GetState(), CToolStatus::kFailedMisread);
}

TEST(PieceCheck, SequenceNumbersOfTexts) {
  const std::pair<const char*, int> cases[] = {
      {"No. 12-34", 1234}, {"", 0}, {"abc", 0}, {"007", 7}, {"999999999", 999999999},
      // More than nine digits keep their last nine: the number always fits an int.
      {"12345678901", 345678901}, {"99999999999999999999", 999999999},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(SequenceNumberOfText(text), number) << text;
}

TEST(PieceCheck, OperatorEditsOfAMisreadAndTheRecheck) {
  ToolRig tools({ToolSetup{"Key"}, ToolSetup{"B"}});
  CPiece piece;
  tools.Apply(piece, tools.Read(0, {{"Key", ""}, {"B", ""}}));
  EXPECT_EQ(piece.m_toolStatus->GetSummaryText(), "Misread:Key,B");
  CToolStatus edited(*piece.m_toolStatus);
  edited.SetToolRead(0, "42");
  piece.m_toolStatus->ApplyEdits(edited);
  piece.m_toolStatus->RecheckAfterEdit(&piece);
  EXPECT_EQ(piece.m_toolStatus->GetMisreadCount(), 1);
  EXPECT_EQ(piece.m_toolStatus->GetEditList(), "Key=\"42\" (was \"MISREAD\")");
  EXPECT_TRUE(piece.m_toolStatus->GetSummaryText().contains("Misread:")) << piece.m_toolStatus->GetSummaryText().toStdString();

  CToolStatus again(*piece.m_toolStatus);
  again.SetToolRead(1, "misread");  // a text that says misread is no edit
  piece.m_toolStatus->ApplyEdits(again);
  EXPECT_EQ(piece.m_toolStatus->GetMisreadCount(), 1);
  again.SetToolRead(1, "7");
  piece.m_toolStatus->ApplyEdits(again);
  piece.m_toolStatus->CheckPiece(&piece);
  EXPECT_EQ(piece.m_toolStatus->GetMisreadCount(), 0);
  EXPECT_FALSE(piece.m_toolStatus->GetSummaryText().contains("Misread:"));
  EXPECT_TRUE(piece.m_toolStatus->IsEdited());
  EXPECT_EQ(piece.m_toolStatus->GetColumnText(), "42");
}

TEST(PieceCheck, ReadsBeyondAPiecesListAreIgnored) {
  ToolRig one({ToolSetup{"A"}});
  CPiece old;  // made while one tool was registered
  ToolRig two({ToolSetup{"X"}, ToolSetup{"Y"}});
  two.Apply(old, two.Read(0, {{"X", "1"}, {"Y", "2"}}));
  EXPECT_TRUE(old.m_toolStatus->IsUnread());
  EXPECT_EQ(old.m_toolStatus->GetToolReadCount(), 1);
  EXPECT_TRUE(old.m_toolStatus->IsToolMisread(5));  // a number outside the list
}

TEST(PieceCheck, TextsAndColoursByState) {
  ToolRig tools({ToolSetup{"A"}, ToolSetup{"B"}});
  struct Case {
    std::vector<std::pair<QString, QString>> reads;
    QString summary;
    QString column;
    std::uint32_t color;
  };
  const Case cases[] = {
      {{}, "Unread", "Unread", 0xE0FFFF},
      {{{"A", "1"}}, "All match so far", "1", 0xCBC0FF},
      {{{"B", ""}}, "Misread:B", "Unread", 0x0000FF},
      {{{"A", ""}}, "Misread:A", "Misread", 0x0000FF},
      {{{"A", "1"}, {"B", "2"}}, "OK", "1", 0x00FF00},
  };
  for (const Case& c : cases) {
    CPiece piece;
    if (!c.reads.empty()) tools.Apply(piece, tools.Read(0, c.reads));
    else piece.m_toolStatus->CheckPiece(&piece);
    EXPECT_EQ(piece.m_toolStatus->GetSummaryText(), c.summary);
    EXPECT_EQ(piece.m_toolStatus->GetColumnText(), c.column);
    EXPECT_EQ(piece.GetColor(), c.color) << c.summary.toStdString();
  }
  ToolRig none({});
  CPiece bare;
  bare.m_toolStatus->CheckPiece(&bare);
  EXPECT_EQ(bare.m_toolStatus->GetSummaryText(), "No tools available");
  EXPECT_EQ(bare.m_toolStatus->GetColumnText(), "No tools");
  CToolStatus phantom;
  EXPECT_FALSE(phantom.CheckAtSlot(nullptr, 3));
  EXPECT_EQ(phantom.GetDetailText(), "NULL/Phantom piece");
}

TEST(PieceCheck, APieceBeyondACameraWithoutItsReadGetsOneMisreadPerCheck) {
  ToolRig tools({ToolSetup{"A"}, ToolSetup{"B", 1}, ToolSetup{"C", 1}});
  tools.Tool("A").slot = 2;
  tools.Tool("B").slot = 5;
  tools.Tool("C").slot = 5;
  CPiece piece;
  tools.Apply(piece, tools.Read(0, {{"A", "1"}}));
  EXPECT_TRUE(piece.m_toolStatus->CheckAtSlot(&piece, 4));
  EXPECT_FALSE(piece.m_toolStatus->CheckAtSlot(&piece, 5));
  EXPECT_EQ(piece.m_toolStatus->GetMisreadList(), "B");
  EXPECT_FALSE(piece.m_toolStatus->CheckAtSlot(&piece, 5));
  EXPECT_EQ(piece.m_toolStatus->GetMisreadList(), "B,B");
}

TEST(ToolErrorRegistry, NumbersToolsAndErrorIdsInCameraOrder) {
  ToolSetup b{"B", 0, "A"};
  b.rule = 2;
  ToolSetup d{"D", 1};
  d.rule = 4;
  d.ruleValue = "3";
  ToolSetup e{"E", 1};
  e.ruleValue = "x";
  e.mask = "#-#";
  ToolRig tools({ToolSetup{"A"}, b, ToolSetup{"C", 1}, d, e}, "C");
  CToolErrorRegistry& r = CToolErrorRegistry::Get();
  ASSERT_EQ(r.GetToolCount(), 5);
  std::vector<int> ids;
  for (int i = 0; i < r.GetErrorIdCount(); ++i) ids.push_back(r.GetErrorId(i));
  EXPECT_EQ(ids, (std::vector<int>{0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x2000, 0x4000, 0x4000}));
  EXPECT_EQ(r.GetErrorNames(), (QStringList{"A Misread", "B Misread", "C Misread", "D Misread", "E Misread",
                                             "B-A Mismatch", "B Rule Failed", "D Rule Failed"}));
  bool key = true;
  EXPECT_EQ(r.GetToolLabel(1, &key), "1:B");
  EXPECT_FALSE(key);
  EXPECT_EQ(r.GetToolLabel(2, &key), "2:C");
  EXPECT_TRUE(key);
  EXPECT_EQ(r.GetToolLabel(5, &key), "Bad index");
  EXPECT_EQ(r.GetToolLabel(-1), "Bad index");
  EXPECT_TRUE(r.HasDataRecordRule());  // D's rule, counted as the tools are numbered
  r.ResetCounts(true);
  EXPECT_TRUE(r.HasDataRecordRule());

  const CCameraRead read = tools.Read(1, {{"D", "abc"}, {"E", "123"}, {"C", ""}});
  EXPECT_EQ(ZvToolWords::RuleFieldNumber(tools.Tool("D")), 3);
  EXPECT_EQ(ZvToolWords::RuleFieldNumber(tools.Tool("E")), 0);
  EXPECT_EQ(read.m_toolReads[0].m_readText, "abc");
  EXPECT_EQ(read.m_toolReads[1].m_readText, "13");  // "Tool.Mask" applied
  EXPECT_EQ(read.m_toolReads[2].m_readText, "");

  r.SetIgnoreFlags("c", 2);  // names are compared exactly
  EXPECT_EQ(ZvToolWords::IgnoreFlags(tools.Tool("C")), 0);
  r.SetIgnoreFlags("C", 2);
  r.SetIgnoreFlags("C", 8);
  EXPECT_EQ(ZvToolWords::IgnoreFlags(tools.Tool("C")), 10);
  EXPECT_EQ(r.CountMisread(0), 1);
  EXPECT_EQ(r.CountMisread(0), 2);
  r.ResetMisreadRun(0);
  EXPECT_EQ(r.CountMisread(0), 1);

  // A numbering without a data-record rule counts none, with no reset after it.
  tools.Tool("D").ruleIndex = 1;
  r.Rebuild(tools.Cameras());
  EXPECT_FALSE(r.HasDataRecordRule());
}

TEST(ToolErrorRegistry, ADeletedToolIsNeitherNumberedNorReached) {
  auto gone = std::make_unique<CToolMatchSettings>(CLoadedToolTag{});
  gone->name = "G";
  CToolMatchSettings* raw = gone.get();
  ToolRig tools({ToolSetup{"A"}});
  CToolErrorRegistry::Get().Rebuild({{0, {tools.Cameras()[0].tools[0], raw}}});
  ASSERT_EQ(CToolErrorRegistry::Get().GetToolCount(), 2);
  gone.reset();
  EXPECT_EQ(CToolErrorRegistry::Get().GetTool(1), nullptr);
  EXPECT_EQ(CToolErrorRegistry::Get().GetToolLabel(1), "Bad index");
  EXPECT_EQ(CToolErrorRegistry::Get().ListTools().size(), 1u);
  CToolErrorRegistry::Get().Rebuild({{0, {tools.Cameras()[0].tools[0], raw}}});
  EXPECT_EQ(CToolErrorRegistry::Get().GetToolCount(), 1);
}

TEST(HealthMeter, ColumnsFollowTheRegistryAndTheReportScales) {
  ToolRig tools({ToolSetup{"A"}, ToolSetup{"B", 0, "A"}});
  CHealthMeter meter;
  EXPECT_EQ(meter.GetPassPercent(), 100);
  EXPECT_TRUE(meter.GetReport().empty());

  CPiece good;
  tools.Apply(good, tools.Read(0, {{"A", "1"}, {"B", "1"}}));
  meter.AddPiece(good, true);
  EXPECT_EQ(meter.GetColumnCount(), 1 + 3 + 4);
  auto rows = meter.GetReport();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].label, "1 of 1 Passed");
  EXPECT_EQ(rows[1].value, -1);

  CPiece bad;
  tools.Apply(bad, tools.Read(0, {{"A", ""}, {"B", "2"}}));
  bad.m_removed = true;
  meter.AddPiece(bad, false);
  CPiece mismatched;
  tools.Apply(mismatched, tools.Read(0, {{"A", "1"}, {"B", "2"}}));
  meter.AddPiece(mismatched, false);
  for (int i = 0; i < 7; ++i) meter.AddPiece(good, true);
  EXPECT_EQ(meter.GetPassPercent(), 80);
  rows = meter.GetReport();
  ASSERT_EQ(rows.size(), 1u + 3 + 4 + 1);
  QStringList labels;
  for (const auto& row : rows) labels << row.label;
  EXPECT_EQ(labels, (QStringList{"8 of 10 Passed", "A Misread", "B Misread", "B-A Mismatch", "Removed", "Duplicate",
                                 "Invalid Record", "Sequence Error", ""}));
  EXPECT_EQ(rows[0].value, 80);
  EXPECT_EQ(rows[1].value, 100);  // A misread once, the largest count: 100
  EXPECT_EQ(rows[2].value, 0);
  EXPECT_EQ(rows[3].value, 100);
  EXPECT_EQ(rows[4].value, 100);
  EXPECT_DOUBLE_EQ(rows[1].recency, 0.2);  // 8 pieces since, of 10
  EXPECT_DOUBLE_EQ(rows[3].recency, 0.3);
  EXPECT_EQ(rows.back().value, -1);
}

TEST(HealthMeter, TheOldestSampleLeavesEveryTotal) {
  ToolRig tools({ToolSetup{"A"}});
  CHealthMeter meter;
  meter.m_sampleLimit = 3;
  CPiece misread;
  tools.Apply(misread, tools.Read(0, {{"A", ""}}));
  CPiece good;
  tools.Apply(good, tools.Read(0, {{"A", "1"}}));
  meter.AddPiece(misread, false);
  for (int i = 0; i < 2; ++i) meter.AddPiece(good, true);
  EXPECT_EQ(meter.GetTotal(1), 1);
  meter.AddPiece(good, true);
  EXPECT_EQ(meter.GetSampleCount(), 3);
  EXPECT_EQ(meter.GetTotal(1), 0);
  EXPECT_EQ(meter.GetPassPercent(), 100);
}

// A piece one of whose prints went before its record's print journal note was on the
// disk is counted in a row of its own, after the failure rows, shown whenever such a
// piece is among the kept samples (passed or not), as the share of the kept pieces, and
// leaves with its sample; the failure rows keep their scale (the most frequent failure).
TEST(HealthMeter, PiecesPrintedBeforeTheirJournalNoteWasOnTheDiskHaveARowOfTheirOwn) {
  ToolRig tools({ToolSetup{"A"}});
  CHealthMeter meter;
  meter.m_sampleLimit = 4;
  CPiece good;
  tools.Apply(good, tools.Read(0, {{"A", "1"}}));
  CPiece early;
  tools.Apply(early, tools.Read(0, {{"A", "1"}}));
  early.m_printedBeforeNoteDurable = true;
  meter.AddPiece(good, true);
  meter.AddPiece(early, true);
  meter.AddPiece(good, true);
  meter.AddPiece(good, true);
  auto rows = meter.GetReport();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].label, "4 of 4 Passed");
  EXPECT_EQ(rows[0].value, 100);
  EXPECT_EQ(rows[1].label, "Printed, journal late");
  EXPECT_EQ(rows[1].value, 25);  // 1 of the 4 pieces
  EXPECT_DOUBLE_EQ(rows[1].recency, 0.5);  // 2 pieces since, of 4
  EXPECT_EQ(rows[2].value, -1);

  // A failure: its rows come first, shares of the most frequent failure.
  CPiece removed;
  tools.Apply(removed, tools.Read(0, {{"A", "1"}}));
  removed.m_removed = true;
  meter.AddPiece(early, true);
  meter.AddPiece(early, true);
  meter.AddPiece(removed, false);
  rows = meter.GetReport();
  QStringList labels;
  for (const auto& row : rows) labels << row.label;
  EXPECT_EQ(labels, (QStringList{"3 of 4 Passed", "A Misread", "Removed", "Duplicate", "Invalid Record",
                                 "Sequence Error", "Printed, journal late", ""}));
  EXPECT_EQ(rows[2].value, 100);  // removed once, the only failure
  EXPECT_EQ(rows[6].value, 50);  // printed early twice among the 4 samples kept
  // The passed row and the early row count good pieces; the failure rows do not.
  std::vector<bool> countsGood;
  for (const auto& row : rows) countsGood.push_back(row.goodPieces);
  EXPECT_EQ(countsGood, (std::vector<bool>{true, false, false, false, false, false, true, false}));

  // Both pieces printed early have left the samples: the row goes.
  for (int i = 0; i < 4; ++i) meter.AddPiece(good, true);
  rows = meter.GetReport();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].label, "4 of 4 Passed");

  // One such piece among 200, under one percent: its row shows 1, not an empty bar.
  meter.m_sampleLimit = 1000;
  meter.AddPiece(early, true);
  for (int i = 0; i < 195; ++i) meter.AddPiece(good, true);
  rows = meter.GetReport();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].label, "200 of 200 Passed");
  EXPECT_EQ(rows[1].value, 1);
}

// More error ids than the meter's columns hold: the ids past the 26th are left out of
// the samples and the report, the piece columns keep their place.
TEST(HealthMeter, ErrorIdsBeyondTheColumnsAreLeftOut) {
  std::vector<ToolSetup> setups;
  for (int i = 0; i < 30; ++i) setups.emplace_back(QString("T%1").arg(i));
  ToolRig tools(setups);
  ASSERT_EQ(CToolErrorRegistry::Get().GetErrorIdCount(), 30);
  CHealthMeter meter;
  CPiece removed;
  removed.m_removed = true;
  tools.Apply(removed, tools.Read(0, {{"T29", ""}}));
  meter.AddPiece(removed, false);
  EXPECT_EQ(meter.GetColumnCount(), CHealthMeter::kMaxColumns - 1);
  const auto rows = meter.GetReport();
  ASSERT_EQ(int(rows.size()), CHealthMeter::kMaxColumns);
  EXPECT_EQ(rows[26].label, "T25 Misread");
  EXPECT_EQ(rows[27].label, "Removed");
  EXPECT_EQ(rows[27].value, 100);
  EXPECT_EQ(rows.back().value, -1);
}

// Every tool change and every clear of the line reset the engine's meter through the
// registry; the reset also gives each tool its camera's slot.
TEST(HealthMeter, ResetThroughTheRegistry) {
  zvtest::EngineRig rig;
  rig.WriteSettings("[System]\r\nNum Slots=10\r\n[Debug]\r\nEnabled=0\r\n[Camera 2]\r\nDefault Slot Num=4\r\n");
  rig.WriteIoSetup("[Version]\r\n");
  CZentrova& e = rig.Start();
  ToolRig tools({ToolSetup{"A", 1}});
  CPiece piece;
  e.GetHealthMeter()->AddPiece(piece, false);
  ASSERT_EQ(e.GetHealthMeter()->GetSampleCount(), 1);
  CToolErrorRegistry::Get().ResetCounts(true);
  EXPECT_EQ(e.GetHealthMeter()->GetSampleCount(), 0);
  EXPECT_EQ(tools.Tool("A").slot, 3);
  e.GetHealthMeter()->AddPiece(piece, false);
  e.ClearAll(false);
  EXPECT_EQ(e.GetHealthMeter()->GetSampleCount(), 0);
}
