#include "OcrAddressReader.h"

#include "vision/ProOcr.h"

COcrAddressReader::COcrAddressReader() : CToolReader(true), engine(std::make_unique<CProOcrBinary2>()) {}

COcrAddressReader::~COcrAddressReader() = default;

void COcrAddressReader::Configure() {
  CProOcrBinary2& e = *engine;
  e.SetMinCharPerString(1);
  e.SetMultiStringEnabled(true);
  e.SetMaxStrings(100);
  e.SetMinStringSpacing(1);
  e.SetMinCharWidth(1);
  e.SetMinCharHeight(5);
  e.SetMinCharArea(10);
  e.SetTimeout(timeout);
  e.LoadFont(fontFile.toStdString(), true);
  e.SetThreshType(0);
  e.SetThreshValue(threshold);
  e.SetMaxGapX(maxGapHorz);
  e.SetMaxGapY(maxGapVert);
  e.SetMinScale(float(minScale));
  e.SetMaxScale(float(maxScale));
  e.SetAspectRatioTolerance(float(aspectTolerance));
}
