// Access (Jet) database files: any bytes as a .mdb data file open or are refused without
// fault, and a file that opens reads every record within the table's field count.
#include "DatabaseFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zvfuzz::RunDatabaseFile("JetDatabase", "mdb", data, size);
}
