#pragma once
// One slot of the line: the piece in it and the sensors and devices that act there.
#include <QString>

class CPiece;

class CSlot {
 public:
  CPiece* m_piece = nullptr;  // owned by the engine
  QString m_name;
  bool m_detectJams = false;
  bool m_detectPhantoms = false;
  int m_shiftSensor = 0;
  int m_divertSensor = 0;
  int m_diverterId = 0;
  int m_diverterDisplayId = 0;
  int m_printSensor = 0;
  int m_printerId = 0;
  int m_printerDisplayId = 0;
  int m_doneSensor = 0;
  int m_removeSensor = 0;
  int m_verifyPrintedSensor = 0;
  int m_verifyDivertedSensor = 0;
  double m_timingShare = 0;
  bool m_jammed = false;
};
