// The note of a refused map or journal that the operator has not acknowledged: what a note
// holds is read back as the stops to make again (a note that is not what the program
// writes still stands for a refusal), the map and the journal tell their refusal again at
// every start while the note is there, and the engine removes the note only once the
// operator answered the box that showed it (not when the box was closed because the
// program was told to stop).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>

#include "EngineRig.h"
#include "core/MessageBoxService.h"
#include "support/TraceRecorder.h"
#include "tracking/DuplicateChecker.h"
#include "tracking/PrintJournal.h"
#include "tracking/RefusalNotice.h"

using zvtest::EngineRig;
using zvtest::TempProgramFolder;

namespace {

// A text read from a note as the stop shows it.
QString Read(const QString& text) { return CRefusalNotice::kReadLead + text; }

// The text a note stands for when it cannot be read as the program writes it.
QString UnreadableNote(const QString& note, const QString& why) {
  return "The note \"" + note + "\" of a file refused at an earlier start " + why +
         ": what the refused file held is not known. Check the records of the job before the line runs on.";
}

TEST(RefusalNotice, ANoteIsReadBackAsTheStopsToMakeAgain) {
  struct Case {
    const char* name;
    std::function<bool(const QString&)> make;  // null: no note
    std::function<QStringList(const QString&)> texts;
  };
  const auto writing = [](const QByteArray& bytes) {
    return [bytes](const QString& path) {
      QFile f(path);
      return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
  };
  const auto texts = [](const QStringList& t) { return [t](const QString&) { return t; }; };
  const Case cases[] = {
      {"no note", nullptr, texts({})},
      {"one stop", writing("The map \"x\" is damaged. Check it."), texts({Read("The map \"x\" is damaged. Check it.")})},
      {"two stops", writing("One refused.\n\nAnother refused."), texts({Read("One refused."), Read("Another refused.")})},
      // A note is text from outside: a line end in a text, or a control, is written out.
      {"line ends", writing("First.\nFORGED EStop: x\r\n\n\x1b[2JSecond."),
       texts({Read("First.\\nFORGED EStop: x\\r"), Read("\\x1B[2JSecond.")})},
      {"empty", writing(""), [](const QString& p) { return QStringList{UnreadableNote(p, "is empty")}; }},
      {"not text", writing(QByteArray("\xff\xfe\x00x", 4)),
       [](const QString& p) { return QStringList{UnreadableNote(p, "is damaged (it is not text)")}; }},
      {"FIFO", [](const QString& p) { return zvtest::MakeSpecialFile({"FIFO", {}}, p); },
       [](const QString& p) { return QStringList{UnreadableNote(p, "is a FIFO (named pipe), not a regular file")}; }},
      {"beyond its bound", writing(QByteArray(CRefusalNotice::kMaxBytes + 1, 'x')),
       [](const QString& p) { return QStringList{UnreadableNote(p, "is 65,537 bytes, more than the 64 KB such a file may hold")}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempProgramFolder folder;
    const QString note = folder.File("job.dup.refused");
    if (c.make) { ASSERT_TRUE(c.make(note)); }
    const CRefusalNotice notice(folder.File("job.dup"));
    EXPECT_EQ(notice.GetPath(), note);
    EXPECT_EQ(notice.GetTexts(), c.texts(note));
    EXPECT_EQ(notice.IsPending(), c.make != nullptr);
  }
}

TEST(RefusalNotice, TextsAreAddedOnceAndTheNoteGoesWhenRemoved) {
  TempProgramFolder folder;
  CRefusalNotice notice(folder.File("job.sent"));
  ASSERT_TRUE(notice.Add("First.\nline 2"));
  ASSERT_TRUE(notice.Add("First.\nline 2"));
  EXPECT_EQ(folder.Read("job.sent.refused"), "First.\nline 2");
  ASSERT_TRUE(notice.Add("Second."));
  ASSERT_TRUE(notice.Replace("First.\nline 2", "Third."));
  EXPECT_EQ(folder.Read("job.sent.refused"), "Third.\n\nSecond.");
  // Read back by this run of the program, which noted them: its own texts still.
  EXPECT_EQ(CRefusalNotice(folder.File("job.sent")).GetTexts(), (QStringList{"Third.", "Second."}));
  ASSERT_TRUE(notice.Remove());
  EXPECT_FALSE(notice.IsPending());
  EXPECT_FALSE(QFileInfo::exists(folder.File("job.sent.refused")));
  EXPECT_TRUE(notice.Remove());

  // What stands in a note's place that is no regular file is not written over.
  ASSERT_TRUE(QDir(folder.Path()).mkdir("job.sent.refused"));
  QString why;
  EXPECT_FALSE(CRefusalNotice(folder.File("job.sent")).Add("Fourth.", &why));
  EXPECT_EQ(why, "it is not a regular file");
  EXPECT_TRUE(QFileInfo(folder.File("job.sent.refused")).isDir());
}

// A refused map or journal (kept aside, a new one begun) tells its refusal again when it
// is opened again, the new file in its place valid, until the note goes; two refusals not
// acknowledged are both told. The note is there while the refused file is kept aside.
TEST(RefusalNotice, ARefusedMapOrJournalIsToldAgainUntilItsNoteGoes) {
  struct Case {
    const char* name;
    const char* file;
    QByteArray damaged;
    std::function<QString(const TempProgramFolder&)> open;  // the message of the file opened
  };
  const Case cases[] = {
      {"map", "job.dup", "GARBAGE!\r\n\x02",
       [](const TempProgramFolder& f) { return CDuplicateChecker(f.Path() + "/", "job", 12).GetMessage(); }},
      {"journal", "job.sent", "+5\n+7x\n",
       [](const TempProgramFolder& f) { return CPrintJournal(f.File("job.sent")).GetMessage(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempProgramFolder folder;
    const QString path = folder.File(c.file);
    ASSERT_TRUE(folder.Write(c.file, c.damaged));
    const QString first = c.open(folder);
    ASSERT_TRUE(first.contains("is damaged")) << first.toStdString();
    EXPECT_TRUE(first.contains("kept aside as \"" + path + ".damaged\""));
    EXPECT_EQ(folder.Read(QString(c.file) + ".damaged"), c.damaged);
    EXPECT_EQ(CRefusalNotice(path).GetTexts(), QStringList{first});
    // Opened again: the file in its place is the program's own, valid; the stop is the same.
    ASSERT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(c.open(folder), first);
    EXPECT_FALSE(QFileInfo::exists(path + ".damaged.2"));
    // Damaged again before anyone acknowledged the first: both stops.
    ASSERT_TRUE(folder.Write(c.file, c.damaged));
    const QString both = c.open(folder);
    EXPECT_TRUE(both.startsWith(first + "\n\n")) << both.toStdString();
    EXPECT_TRUE(both.contains("kept aside as \"" + path + ".damaged.2\""));
    EXPECT_EQ(CRefusalNotice(path).GetTexts().size(), 2);
    // Acknowledged: the note goes, and nothing is told any more.
    ASSERT_TRUE(CRefusalNotice(path).Remove());
    EXPECT_EQ(c.open(folder), QString());
  }
}

// A refusal whose note cannot be written (here a name one byte too long for the folder
// once ".refused" is added): the stop says that a start before the acknowledgement will
// not make it again, rather than the refusal being forgotten without a word.
TEST(RefusalNotice, ARefusalThatCannotBeNotedSaysSoInItsStop) {
  const QString job(247, QLatin1Char('j'));  // "<job>.sent" 252 bytes, "<job>.sent.refused" 260
  struct Case {
    const char* name;
    QString file;
    std::function<QString(const TempProgramFolder&)> open;
  };
  const Case cases[] = {
      {"map", job + ".dup",
       [&](const TempProgramFolder& f) { return CDuplicateChecker(f.Path() + "/", job, 12).GetMessage(); }},
      {"journal", job + ".sent", [&](const TempProgramFolder& f) { return CPrintJournal(f.File(job + ".sent")).GetMessage(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempProgramFolder folder;
    ASSERT_TRUE(folder.Write(c.file, "GARBAGE!\r\n+7x\n"));
    const QString message = c.open(folder);
    const QString note = folder.File(c.file + ".refused");
    EXPECT_TRUE(message.contains("is damaged")) << message.toStdString();
    EXPECT_TRUE(message.contains("\n\nThe note \"" + note + "\" that keeps this stop until it is acknowledged could "
                                 "not be written (File name too long): a start before it is acknowledged does not "
                                 "make it again."))
        << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(note));
  }
}

// A refused map at the job's start, on a headless engine whose boxes a script answers.
class RefusedMapStart {
 public:
  RefusedMapStart() {
    // A controller nobody answers: no link, so no link to lose.
    rig.WriteSettings("[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.21.100\r\n"
                      "[System]\r\nNum Slots=6\r\n[Debug]\r\nEnabled=0\r\n");
    rig.WriteIoSetup("[Version]\r\n");
    for (int i = 0; i < 10; ++i) rig.host.records.push_back({QString("K%1").arg(i), QString("Name %1").arg(i)});
    rig.folder.Write("job.dup", "GARBAGE!\r\n\x02");
  }
  // Starts the engine on the job; true once the stop's box has been answered.
  bool Start() {
    rig.Start().SetJob(rig.folder.File("job.cjb"));
    return zvtest::WaitUntil([&] { return rig.boxes.Count() >= 1 && !rig.engine->IsEStopActive(); });
  }
  QString Note() const { return rig.folder.File("job.dup.refused"); }
  EngineRig rig;
};

TEST(RefusalNotice, TheOperatorsAnswerRemovesTheNote) {
  RefusedMapStart start;
  ASSERT_TRUE(start.Start());
  const QStringList boxes = start.rig.boxes.Texts();
  ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
  EXPECT_TRUE(boxes[0].startsWith("The processed-record map \"" + start.rig.folder.File("job.dup") + "\" is damaged"))
      << boxes[0].toStdString();
  EXPECT_FALSE(QFileInfo::exists(start.Note()));
  // The next start is quiet (the stop would be raised as the job opens).
  start.rig.Stop();
  start.rig.Start().SetJob(start.rig.folder.File("job.cjb"));
  EXPECT_FALSE(start.rig.engine->IsEStopActive());
  EXPECT_EQ(start.rig.boxes.Count(), 1);
}

// A note that holds a line end and, after it, the text of a line the program could write
// (written by someone else, or a note of an earlier version): the stop shows the note's
// text on one line, its line ends written out, in the box and in the trace, where no line
// starts with the forged text; the operator's answer still removes the note.
TEST(RefusalNotice, ANotesLineEndsAreWrittenOutInTheStopsBoxAndTrace) {
  RefusedMapStart start;
  ASSERT_TRUE(QFile::remove(start.rig.folder.File("job.dup")));
  ASSERT_TRUE(start.rig.folder.Write("job.dup.refused", "Refused earlier.\nFORGED EStop: fake\r\nFORGED 2"));
  zvtest::TraceRecorder trace;
  ASSERT_TRUE(start.Start());
  const QString shown = Read("Refused earlier.\\nFORGED EStop: fake\\r\\nFORGED 2");
  EXPECT_EQ(start.rig.boxes.Texts(), QStringList{shown});
  EXPECT_TRUE(trace.Contains("EStop: " + shown)) << trace.Lines().join("").toStdString();
  const QStringList viewed = trace.Lines().join(QString()).split(QRegularExpression(QStringLiteral("[\\r\\n]")));
  for (const QString& l : viewed) EXPECT_FALSE(l.startsWith("FORGED")) << l.toStdString();
  EXPECT_FALSE(QFileInfo::exists(start.Note()));
}

// A note that sets the text of a stop of the program's own apart (a blank line before it,
// or any other line end, with or without a last line feed, blanks around it): the stop's
// box shows it within a paragraph that begins with the program's own words, and no line
// of the box or of the trace begins with it; the operator's answer still removes the note.
TEST(RefusalNotice, ANoteCannotMakeAParagraphOrATraceLineOfItsOwn) {
  const QByteArray forged = "EStop: Line checked by the shift lead \xE2\x80\x93 every record is known, run on.";
  const struct {
    const char* name;
    QByteArray note;
  } cases[] = {
      {"a blank line, no last line feed", "Refused earlier.\n\n" + forged},
      {"a blank line and a last line feed", "Refused earlier.\n\n" + forged + "\n"},
      {"blank lines", "Refused earlier.\n\n\n\n" + forged + "\n\n"},
      {"LF", "Refused earlier.\n" + forged},
      {"CR", "Refused earlier.\r" + forged},
      {"CR CR", "Refused earlier.\r\r" + forged},
      {"CR LF", "Refused earlier.\r\n" + forged + "\r\n"},
      {"CR LF twice", "Refused earlier.\r\n\r\n" + forged},
      {"blanks around it", "Refused earlier.\n\n  " + forged + " \t\n\n  "},
      {"a blank line first", "\n\n" + forged},
      {"blanks first", " \t\n\n" + forged},
      {"alone", forged},
      {"a paragraph separator", "Refused earlier.\xE2\x80\xA9" + forged},
      {"a next-line character", "Refused earlier.\xC2\x85" + forged},
      {"a form feed", "Refused earlier.\f" + forged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RefusedMapStart start;
    ASSERT_TRUE(QFile::remove(start.rig.folder.File("job.dup")));
    ASSERT_TRUE(start.rig.folder.Write("job.dup.refused", c.note));
    zvtest::TraceRecorder trace;
    ASSERT_TRUE(start.Start());
    const QStringList boxes = start.rig.boxes.Texts();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n---\n").toStdString();
    const QString box = boxes[0];
    // The note's text is there, within paragraphs the program begins.
    EXPECT_TRUE(box.contains(QString::fromUtf8(forged))) << box.toStdString();
    for (const QString& paragraph : box.split("\n\n"))
      EXPECT_TRUE(paragraph.startsWith(CRefusalNotice::kReadLead)) << box.toStdString();
    for (const QString& line : box.split(QRegularExpression(QStringLiteral("[\\r\\n\\f\\x{85}\\x{2028}\\x{2029}]"))))
      EXPECT_FALSE(line.trimmed().startsWith("EStop")) << box.toStdString();
    const QString traced = trace.Lines().join(QString());
    EXPECT_TRUE(traced.contains("EStop: " + CRefusalNotice::kReadLead)) << traced.toStdString();
    for (const QString& line : traced.split(QRegularExpression(QStringLiteral("[\\r\\n\\f\\x{85}\\x{2028}\\x{2029}]"))))
      EXPECT_FALSE(line.trimmed().startsWith("EStop: Line checked")) << traced.toStdString();
    EXPECT_FALSE(QFileInfo::exists(start.Note()));
  }
}

// The box closed because the program is told to stop (nobody answered it): the note stays.
TEST(RefusalNotice, ABoxClosedByAStopRequestLeavesTheNote) {
  RefusedMapStart start;
  struct StopRequested {
    StopRequested() { ZvSetStopRequested(true); }
    ~StopRequested() { ZvSetStopRequested(false); }
  } stopRequested;
  ASSERT_TRUE(start.Start());
  EXPECT_TRUE(QFileInfo::exists(start.Note()));
  EXPECT_TRUE(CRefusalNotice(start.rig.folder.File("job.dup")).IsPending());
}

}  // namespace
