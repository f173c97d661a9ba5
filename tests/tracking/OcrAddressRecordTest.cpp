// OCR address reads in sequential record mode on a headless engine with the local data
// file: the camera read's address record becomes its piece's marker, the piece asks for
// the next sequential record, the record is matched against the read by the host's OCR
// match, and a piece whose record does not match is bad and logged as such; an edit asks
// for the same record again and counts as a match; a record that is not there leaves
// the column at "OCR:NULL".
#include <gtest/gtest.h>

#include <memory>

#include "RecordLine.h"

using zvtest::RecordLine;

namespace {

// Camera 1 (an external reader, which brings its own trigger) reads at slot 2 with the
// key tool; the engine runs in sequential record mode.
struct OcrLine {
  explicit OcrLine(bool sequential = true) : line(10, {}, sequential) {
    line.keys.Use();
    CJobCameraInfo camera;
    camera.number = 1;
    camera.slotIndex = 1;
    camera.tools = {&line.keys.Tool("Key")};
    line.rig.host.cameras = {camera};
    line.engine->SetCameraConnected(0, true, true);
    line.engine->SetJob(line.rig.folder.File("job.cjb"));
    line.engine->SetReadsEnabled(true);
  }
  // A piece with the tag in slot 2 read with the text by camera 1, the read carrying its
  // address record as the view makes it.
  CPiece* Read(int tag, const QString& text) {
    CPiece* piece = line.Piece(tag, 1);
    CCameraRead read = line.keys.Read(0, {{"Key", text}});
    auto address = std::make_shared<COcrAddressRead>(1, text);
    read.m_toolReads[0].m_ocrAddress = address;
    read.m_marker = address;
    line.engine->OnCameraRead(read);
    return piece;
  }
  QString LogStatus(CPiece* piece) {
    QString text;
    piece->GetLogStatus(1, &text);
    return text;
  }

  RecordLine line;
};

struct MatchCase {
  const char* name;
  bool hostMatches;
  bool bad;
  const char* logStatus;  // contained in the log status
};

class OcrRecordMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(OcrRecordMatch, TheReadIsMatchedAgainstTheNextSequentialRecord) {
  const MatchCase& c = GetParam();
  OcrLine ocr;
  ocr.line.rig.host.ocrMatch = [&](int, const QString&, const QStringList&) { return c.hostMatches; };
  ocr.line.engine->SetNextSequentialRecord(3);
  CPiece* piece = ocr.Read(7, "NAME3");
  ASSERT_NE(piece->m_marker, nullptr);
  ASSERT_NE(piece->m_dataRecord, nullptr);
  // By index, not by the read as a key (no record has the key NAME3).
  EXPECT_EQ(piece->m_dataRecord->index, 3);
  EXPECT_EQ(piece->m_marker->m_recordIndex, 3);
  EXPECT_EQ(ocr.line.engine->GetNextSequentialRecord(), 4);
  EXPECT_FALSE(piece->m_invalidRecord);
  EXPECT_EQ(ocr.line.rig.host.ocrMatches, QStringList{"1:NAME3:K3"});
  EXPECT_EQ(piece->m_marker->m_match, c.hostMatches);
  EXPECT_EQ(piece->IsBad(-1), c.bad);
  EXPECT_EQ(piece->IsOcrMismatch(), !c.hostMatches);
  EXPECT_TRUE(ocr.LogStatus(piece).contains(c.logStatus)) << ocr.LogStatus(piece).toStdString();
  EXPECT_EQ(piece->GetDisplayStatus().contains("OCR Record Mismatch"), !c.hostMatches);
  // The run screen's column shows the record number.
  EXPECT_EQ(piece->m_toolStatus->GetColumnText(), "4");
}

INSTANTIATE_TEST_SUITE_P(
    Reads, OcrRecordMatch,
    ::testing::Values(MatchCase{"matched", true, false, ""},
                      MatchCase{"not_matched", false, true, "OCR Record Mismatch"}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

TEST(OcrAddressRecords, EachPieceTakesTheNextRecordInTurn) {
  OcrLine ocr;
  ocr.line.rig.host.ocrMatch = [](int, const QString& read, const QStringList& fields) {
    return fields.value(1) == read;
  };
  ocr.line.engine->SetNextSequentialRecord(0);
  CPiece* first = ocr.Read(1, "Name 0");
  ocr.line.engine->SetSlotPiece(1, nullptr);
  ocr.line.engine->SetSlotPiece(2, first);
  CPiece* second = ocr.Read(2, "Name 9");
  EXPECT_EQ(first->m_dataRecord->index, 0);
  EXPECT_EQ(second->m_dataRecord->index, 1);
  EXPECT_FALSE(first->IsBad(-1));
  EXPECT_TRUE(second->IsBad(-1));
  EXPECT_EQ(ocr.line.engine->GetNextSequentialRecord(), 2);
}

// An address that was not read still takes its record in turn (and does not match it),
// so that the next piece gets the next record.
TEST(OcrAddressRecords, AnUnreadAddressStillTakesItsRecordInTurn) {
  OcrLine ocr;
  ocr.line.rig.host.ocrMatch = [](int, const QString& read, const QStringList& fields) {
    return fields.value(1) == read;
  };
  ocr.line.engine->SetNextSequentialRecord(2);
  CPiece* unread = ocr.Read(1, "");
  ASSERT_NE(unread->m_dataRecord, nullptr);
  EXPECT_EQ(unread->m_dataRecord->index, 2);
  EXPECT_TRUE(unread->IsOcrMismatch());
  EXPECT_TRUE(unread->IsBad(-1));
  ocr.line.engine->SetSlotPiece(1, nullptr);
  ocr.line.engine->SetSlotPiece(2, unread);
  CPiece* next = ocr.Read(2, "Name 3");
  EXPECT_EQ(next->m_dataRecord->index, 3);
  EXPECT_FALSE(next->IsBad(-1));
}

// The operator's edit asks again (tag bit 30): the same record, not the next one, and the
// record counts as matched whatever the read.
TEST(OcrAddressRecords, AnEditAsksForTheSameRecordAndCountsAsAMatch) {
  OcrLine ocr;
  ocr.line.engine->SetNextSequentialRecord(5);
  CPiece* piece = ocr.Read(9, "GARBLED");
  ASSERT_TRUE(piece->IsOcrMismatch());
  ASSERT_TRUE(piece->IsBad(-1));
  ocr.line.engine->RequestPieceRecord(piece, 9 | 0x40000000, "GARBLED");
  ASSERT_NE(piece->m_dataRecord, nullptr);
  EXPECT_EQ(piece->m_dataRecord->index, 5);
  EXPECT_EQ(piece->m_dataRecord->tag, 9);
  EXPECT_EQ(ocr.line.engine->GetNextSequentialRecord(), 6);
  EXPECT_TRUE(piece->m_marker->m_match);
  EXPECT_FALSE(piece->IsOcrMismatch());
  EXPECT_FALSE(piece->IsBad(-1));
  // The host was asked once only: the edited record is not matched.
  EXPECT_EQ(ocr.line.rig.host.ocrMatches.size(), 1);
}

// Past the end of the data file there is no record: the piece is an invalid record, not
// a mismatch, and its column shows "OCR:NULL".
TEST(OcrAddressRecords, NoRecordLeavesTheColumnAtOcrNull) {
  OcrLine ocr;
  ocr.line.rig.host.ocrMatch = [](int, const QString&, const QStringList&) { return true; };
  ocr.line.engine->SetNextSequentialRecord(10);
  CPiece* piece = ocr.Read(4, "ANY");
  EXPECT_EQ(piece->m_dataRecord, nullptr);
  EXPECT_TRUE(piece->m_invalidRecord);
  EXPECT_FALSE(piece->IsOcrMismatch());
  EXPECT_TRUE(piece->IsBad(-1));
  EXPECT_EQ(piece->m_toolStatus->GetColumnText(), "OCR:NULL");
  EXPECT_TRUE(ocr.line.rig.host.ocrMatches.isEmpty());
  EXPECT_TRUE(ocr.LogStatus(piece).contains("Invalid Record")) << ocr.LogStatus(piece).toStdString();
}

// Outside sequential record mode the address record is no marker: the record is asked
// for by key.
TEST(OcrAddressRecords, OutsideSequentialModeTheRecordIsAskedForByKey) {
  OcrLine ocr(false);
  CPiece* piece = ocr.Read(3, "K2");
  EXPECT_EQ(piece->m_marker, nullptr);
  ASSERT_NE(piece->m_dataRecord, nullptr);
  EXPECT_EQ(piece->m_dataRecord->index, 2);
  EXPECT_EQ(piece->m_toolStatus->GetColumnText(), "K2");
  EXPECT_TRUE(ocr.line.rig.host.ocrMatches.isEmpty());
}

// The camera read's record outlives every copy of the read: a piece keeps it after the
// read queues dropped theirs.
TEST(OcrAddressRecords, ThePieceKeepsTheAddressRecordAfterTheReadIsGone) {
  OcrLine ocr;
  std::weak_ptr<CSequentialRecordMarker> seen;
  {
    CPiece* piece = ocr.Read(6, "Name 0");
    seen = piece->m_marker;
  }
  EXPECT_TRUE(ocr.line.engine->GetReadQueue(0).empty());
  ASSERT_FALSE(seen.expired());
  auto* read = dynamic_cast<COcrAddressRead*>(seen.lock().get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->m_cameraNumber, 1);
  EXPECT_EQ(read->m_readText, "Name 0");
}

}  // namespace
