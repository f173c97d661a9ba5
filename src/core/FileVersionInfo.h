#pragma once
// The program's own version as its version resource states it, compiled in from the
// build's project version.
#include <QString>

class CFileVersionInfo {
 public:
  // Takes the program's version (there is one module: the program itself).
  bool ReadFromModule() { return true; }
  // "ProductVersion": the four numbers with ", " between them ("1, 2, 3, 4").
  void GetProductVersion(QString& out) const;
};
