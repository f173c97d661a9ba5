#pragma once
// One data record as the record sources deliver it to the engine.
#include <QStringList>

struct DataRecord {
  int index = -1;  // record index in the data file (from 0); -1 when unknown
  int tag = 0;     // tag of the piece the record was asked for
  QStringList fields;
};
