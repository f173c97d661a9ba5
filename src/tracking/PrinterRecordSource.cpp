#include "PrinterRecordSource.h"

#include "Zentrova.h"
#include "datafile/DataFileSettings.h"

CPrinterRecordSource::CPrinterRecordSource(CZentrova* engine) : CRemoteRecordSource(engine) {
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

bool CPrinterRecordSource::RequestByIndex(int tag, int recordIndex) {
  return m_printer && m_printer->RequestRecordIndex(tag, recordIndex);
}

bool CPrinterRecordSource::RequestByKey(int tag, const QString& key) {
  return m_printer && m_printer->RequestRecordKey(tag, key);
}
