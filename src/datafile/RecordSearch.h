#pragma once
// Finds the first record, in search order, one of whose fields contains a text: with
// letter case counting, the field holds the text exactly; without, letters are compared
// by their case folding. Fields are the 8-bit record texts of CDataSource::
// ReadRecordAsText, read back as the characters they stand for (CRecordText).
//
// The records are taken in blocks. Where the source has a quick filter for the text
// (CDataSource::CreateProbe), a block's raw text is scanned at once and only the records
// it names are read and tested; where its readers are independent, blocks are searched
// on several threads at once, and the answer is still the first match in search order.
#include <QByteArray>
#include <QList>
#include <QString>

#include "RecordText.h"

class CDataSource;
class CDataSourceReader;
class IDataFileProgress;

class CRecordSearch {
 public:
  static constexpr int kBlockRecords = 16384;

  struct Request {
    QString text;
    bool matchCase = false;
    // Down: from start to the last record; up: from start to record 0.
    bool up = false;
    int start = 0;
  };

  // The record found, -1 when none (or when cancelled: *cancelled is then set).
  // Progress (when given) receives the number of records to examine as its range and,
  // at most every 0.2 s, the number examined. reader serves the calling thread; others
  // are made for further threads. threads: 0 for DataWorkThreadCount.
  static int Find(CDataSource& source, CDataSourceReader& reader, const Request& request,
                  IDataFileProgress* progress, bool* cancelled = nullptr, int threads = 0);

  // Whether one of the fields (8-bit record texts, read as recordText's characters)
  // contains the text.
  static bool FieldsContain(const QList<QByteArray>& fields, const QString& text, bool matchCase,
                            const CRecordText& recordText = CRecordText());
};
