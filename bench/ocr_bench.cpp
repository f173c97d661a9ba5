// OCR benchmark: a font trained from the Hershey renderer reads generated lines in
// 640 x 480 frames. Prints, per corpus, the share of characters read correctly (edit
// distance against the printed text, blanks not counted), how many wrong characters
// were rejects ('?') and how many misreads, the share of lines read whole, and
// milliseconds per line (median, mean, largest).
//   ocr_bench [lines per corpus, default 300]
#include <algorithm>
#include <cstdlib>

#include "OcrBench.h"

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  return ocrbench::RunOcrBench(lines) ? 0 : 1;
}
