#include "LockIndicators.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QLabel>
#include <QStatusBar>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {
// The panes in their order on the bar: what a pane shows while its lock is on, the name
// a screen reader reads, and the X keyboard indicator that holds the lock's state.
struct PaneText {
  const char* shown;
  const char* name;
  const char* indicator;
};
constexpr PaneText kPanes[3] = {{"CAP", "Caps Lock", "Caps Lock"},
                                {"NUM", "Num Lock", "Num Lock"},
                                {"SCRL", "Scroll Lock", "Scroll Lock"}};

// The state is asked for a few times a second, as the keys change it outside the program
// too (another window had the focus when the key was pressed).
constexpr int kPollMs = 250;

bool NamedIndicator(Display* display, const char* name) {
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return false;
  Bool on = False;
  if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) return false;
  return on != False;
}
}  // namespace

CKeyboardLocks ZvReadKeyboardLocks() {
  CKeyboardLocks locks;
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return locks;
  locks.caps = NamedIndicator(display, kPanes[0].indicator);
  locks.num = NamedIndicator(display, kPanes[1].indicator);
  locks.scroll = NamedIndicator(display, kPanes[2].indicator);
  return locks;
}

CLockIndicators::CLockIndicators(QStatusBar* statusBar) : QObject(statusBar) {
  for (size_t i = 0; i < m_panes.size(); ++i) {
    auto* pane = new QLabel(statusBar);
    pane->setAlignment(Qt::AlignCenter);
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    // As wide as its text, so that the bar does not move when a lock changes.
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(QString::fromLatin1(kPanes[i].shown)) + 12);
    pane->setAccessibleName(QString::fromLatin1(kPanes[i].name));
    statusBar->addPermanentWidget(pane);
    m_panes[i] = pane;
  }
  Show(CKeyboardLocks());
  m_poll.setInterval(kPollMs);
  connect(&m_poll, &QTimer::timeout, this, &CLockIndicators::Poll);
  m_poll.start();
  Poll();
}

void CLockIndicators::Show(const CKeyboardLocks& locks) {
  const bool on[3] = {locks.caps, locks.num, locks.scroll};
  for (size_t i = 0; i < m_panes.size(); ++i) {
    m_panes[i]->setText(on[i] ? QString::fromLatin1(kPanes[i].shown) : QString());
    m_panes[i]->setAccessibleDescription(on[i] ? QStringLiteral("On") : QStringLiteral("Off"));
  }
  m_shown = locks;
}

void CLockIndicators::Poll() {
  const CKeyboardLocks now = ZvReadKeyboardLocks();
  if (!(now == m_shown)) Show(now);
}
