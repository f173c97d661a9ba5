#pragma once
// One diverter of the line: a controller output that takes failed pieces off the line.

class CDiverter {
 public:
  // Sends the output command for the on or off state through the diverter's controller
  // when it is connected and the state is not already known to be the same.
  void Activate(bool on);

  int m_controllerIndex = -1;
  int m_id = 0;
  int m_polarity = 0;
  int m_output = 0;
  int m_delayTicks = 0;
  int m_delaySource = 0;
  // A diverter starts with limbo E-stops on and enabled, so that an unconfigured flag
  // never lets an unread piece pass silently.
  bool m_estopOnLimbo = true;
  bool m_enabled = true;
  bool m_active = false;
  bool m_stateUnknown = true;
};
