#include "Diverter.h"

#include "IoController.h"
#include "RunScreen.h"
#include "Zentrova.h"

void CDiverter::Activate(bool on) {
  CZentrova* engine = CZentrova::Get();
  CIoController* controller = engine ? engine->GetController(m_controllerIndex) : nullptr;
  if (!controller || !controller->IsConnected()) return;
  if (!m_stateUnknown && on == m_active) return;
  const int level = on ? m_polarity : 1 - m_polarity;
  controller->SetOutputCmd(m_output, level, m_delayTicks, m_delaySource, 0, 0, 0, 0);
  m_active = on;
  m_stateUnknown = false;
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->ShowDiverterState(m_id);
}
