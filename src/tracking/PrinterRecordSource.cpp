#include "PrinterRecordSource.h"

#include "Zentrova.h"
#include "datafile/DataFileSettings.h"

CPrinterRecordSource::CPrinterRecordSource(CZentrova* engine) : CRecordSource(engine) {
  m_timer.setInterval(kQueryPeriodMs);
  QObject::connect(&m_timer, &QTimer::timeout, [this] {
    if (m_printer) m_printer->QueryFileInfo();
  });
}

CPrinterRecordSource::~CPrinterRecordSource() { SetPrinter(nullptr); }

void CPrinterRecordSource::SetPrinter(CTavrinPrinter* printer) {
  if (m_printer && m_printer != printer) m_printer->SetRecordSource(nullptr);
  m_timer.stop();
  m_printer = printer;
  if (!printer) return;
  printer->SetRecordSource(this);
  printer->SetUsedByRecordSource(true);
  if (printer->IsConnected()) Start();
}

void CPrinterRecordSource::Start() { m_timer.start(); }

void CPrinterRecordSource::Stop() {
  m_timer.stop();
  if (m_engine) m_engine->OnDataFileLost();
}

void CPrinterRecordSource::SetRecordCount(int count) {
  if (count <= 0) {
    // The queries go on: only a positive count ends them.
    Reset();
    if (m_engine) m_engine->OnDataFileChanged();
    return;
  }
  m_timer.stop();
  m_recordCount = count;
  RequestByIndex(0, 0);
  if (m_engine && !CDataFileSettings::Get().m_namesInFirstRecord) m_engine->OnDataFileChanged();
}

bool CPrinterRecordSource::RequestByIndex(int tag, int recordIndex) {
  return m_printer && m_printer->RequestRecordIndex(tag, recordIndex);
}

bool CPrinterRecordSource::RequestByKey(int tag, const QString& key) {
  return m_printer && m_printer->RequestRecordKey(tag, key);
}
