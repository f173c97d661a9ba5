#pragma once
// The note that a file of the job's own (the processed-record map, the journal of records
// sent to the printers) was refused, and that the operator has not yet acknowledged the
// stop that said so: "<file>.refused" beside the file, holding that stop's text. While the
// note is there, every start stops the line with its text again, so that a program ended
// before anyone read the stop (killed, a power cut, a shut-down) does not run on as if the
// records the refused file held were known; only the operator's acknowledgement removes
// the note.
//
// The note is on the disk (written whole, its folder synced) before the refused file is
// moved aside, so that at no instant is the refused file gone and the note not there.
//
// The note is UTF-8 text: the texts of the refusals not acknowledged yet, one after the
// other with a blank line between them. A refusal's text is one line (the paths in it
// have their line ends escaped). What a note holds is text from outside once it is read
// back (anyone may have written the file): each text read is taken as quoted text
// (ZvQuotedText), so that a line end in it shows written out, and is shown after words
// of the program's own (kReadLead), so that nothing read from a note begins a paragraph
// of the stop's box or a line of the trace: a note that holds a blank line and then what
// reads as one of the program's own stops shows that text as what the note said. (A text
// this run of the program noted itself is its own still when it is read back.) A note
// that cannot be read as such still stands for a refusal: its text then says what is
// wrong with it.
#include <QString>
#include <QStringList>
#include <functional>

class CRefusalNotice {
 public:
  // The most a note may hold to be read: the texts of many refusals fit in far less.
  static constexpr qint64 kMaxBytes = 64 * 1024;
  // The words before each text read from a note, as the stop shows it.
  static const QString kReadLead;

  CRefusalNotice() = default;
  // The note of the file at refusedPath, read when there is one.
  explicit CRefusalNotice(const QString& refusedPath);

  // "<file>.refused".
  const QString& GetPath() const { return m_path; }
  // A refusal not acknowledged yet is noted.
  bool IsPending() const { return !m_texts.isEmpty(); }
  // The texts as the stop shows them, each a paragraph of its box: a text read from the
  // note after kReadLead, one this program noted as it stands.
  QStringList GetTexts() const;
  // The texts as one stop shows them.
  QString GetText() const;

  // Adds a refusal's text (a text held already is not added twice) and writes the note;
  // true once it is on the disk. False with why set when it could not be written.
  bool Add(const QString& text, QString* why = nullptr);
  // Puts text in the place of old (or adds it) and writes the note, as Add.
  bool Replace(const QString& old, const QString& text, QString* why = nullptr);
  // The operator acknowledged the texts: the note goes. False with why set when it could
  // not be removed (it then stays, and the next start stops the line with it again).
  bool Remove(QString* why = nullptr);

  // Refuses the file this note belongs to: notes the stop's text (text(aside), aside the
  // name the file is kept aside as) and then keeps the file aside (ZvInputFile::KeepAside),
  // so that at no instant is the file gone and the note not there. Returns the name it was
  // kept as (empty: it could not be moved). When the note could not be written, notNoted
  // is set to the sentence the stop adds to say so (traced too).
  QString NoteAndKeepAside(const std::function<QString(const QString& aside)>& text, QString* notNoted);

  // The sentence added to a refusal's stop when its note could not be written (why).
  static QString NotNotedText(const QString& notePath, const QString& why);

 private:
  // Takes the texts of a note's text as read (quoted, each once).
  void AddReadTexts(const QString& text);
  bool Write(QString* why);

  QString m_path;
  QStringList m_texts;      // as the note holds them
  QStringList m_readTexts;  // those of them read from the note, not noted by this program
};
