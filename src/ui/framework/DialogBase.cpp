#include "DialogBase.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "WindowPlacement.h"
#include "core/AppCore.h"
#include "core/SystemConfig.h"

namespace {

CSystemConfig* g_store = nullptr;

CSystemConfig* Store() {
  if (g_store) return g_store;
  KovAppCore* app = GetAppCore();
  return app ? &app->GetSystemConfig() : nullptr;
}

// True when some part of the rectangle lies on a screen that exists now.
bool OnAScreen(const QRect& r) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->availableGeometry().intersects(r)) return true;
  }
  return false;
}

}  // namespace

void CDialogBase::SetPlacementStore(CSystemConfig* store) { g_store = store; }

CSystemConfig* CDialogBase::GetPlacementStore() { return Store(); }

CDialogBase::CDialogBase(int templateId, QWidget* parent) : QDialog(parent), m_templateId(templateId) {}

CDialogBase::~CDialogBase() {
  // The placement is saved on every destruction, also of a dialog that was cancelled.
  if (m_initialised) SavePlacement();
}

bool CDialogBase::OnInitDialog() {
  // The tooltip watches the dialog's widgets itself, so every event reaches it first.
  m_tooltip.Create(this, true);
  m_tooltip.SetDelayTime(CPPToolTip::TTDT_AUTOPOP, 60000);
  setWindowIcon(QApplication::windowIcon());
  const bool result = OnInitControls();
  if (CSystemConfig* store = m_restorePlacement ? Store() : nullptr) {
    const QRect before = geometry();
    if (RestoreWindowPlacement(*store, m_templateId, m_restoreSize, *this, 0) && !OnAScreen(geometry())) {
      // A place on a screen that is gone: the dialog stays where its template puts it.
      setGeometry(before);
    }
  }
  return result;
}

void CDialogBase::showEvent(QShowEvent* event) {
  m_placementSaved = false;
  if (!m_initialised) {
    m_initialised = true;
    m_initResult = OnInitDialog();
  }
  QDialog::showEvent(event);
}

void CDialogBase::SavePlacement() {
  if (m_placementSaved) return;
  m_placementSaved = true;
  if (!m_restorePlacement) return;
  if (CSystemConfig* store = Store()) SaveWindowPlacement(*store, m_templateId, *this, 0);
}

void CDialogBase::done(int result) {
  if (m_initialised) SavePlacement();
  QDialog::done(result);
}
