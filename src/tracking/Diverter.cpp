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
  if (!controller->SetOutputCmd(m_output, level, m_delayTicks, m_delaySource, 0, 0, 0, 0)) {
    // Not sent (the controller traced why): the output's state is not known, so the
    // next activation sends again instead of being skipped as already done.
    m_stateUnknown = true;
    return;
  }
  m_active = on;
  m_stateUnknown = false;
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->ShowDiverterState(m_id);
}
