// dBase tables: any bytes as a .dbf data file open or are refused without fault, and a
// table that opens reads every record within its field count.
#include "DatabaseFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zvfuzz::RunDatabaseFile("DBaseTable", "dbf", data, size);
}
