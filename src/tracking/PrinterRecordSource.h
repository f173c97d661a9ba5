#pragma once
// Records from the data file of the first printer. While the printer is connected the
// source asks it every second for its data file's record count until it answers with
// a positive one; then it asks for record 0. Requests go to the printer and the
// answers come back as the printer's record replies.
#include <QTimer>

#include "RecordSource.h"
#include "TavrinPrinter.h"

class CPrinterRecordSource : public CRemoteRecordSource, public IPrinterRecordSink {
 public:
  static constexpr int kQueryPeriodMs = 1000;

  explicit CPrinterRecordSource(CZentrova* engine);
  ~CPrinterRecordSource() override;

  // Binds the source to the printer (null: none): the printer keeps its link for it and
  // the source starts at once when the printer is connected. The old printer is let go.
  void SetPrinter(CTavrinPrinter* printer);
  CTavrinPrinter* GetPrinter() const { return m_printer; }
  bool IsQuerying() const { return IsWaitingForCount(); }

  void Start() override { CRemoteRecordSource::Start(); }
  void Stop() override { CRemoteRecordSource::Stop(); }
  void SetRecordCount(int count) override { CRemoteRecordSource::SetRecordCount(count); }
  void Deliver(std::unique_ptr<DataRecord> record) override { CRecordSource::Deliver(std::move(record)); }
  bool RequestByIndex(int tag, int recordIndex) override;
  bool RequestByKey(int tag, const QString& key) override;

 private:
  CTavrinPrinter* m_printer = nullptr;  // not owned
};
