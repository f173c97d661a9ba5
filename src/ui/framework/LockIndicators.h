#pragma once
// The Caps Lock, Num Lock and Scroll Lock indicators of a status bar: three panes at its
// right end that show "CAP", "NUM" and "SCRL" while the lock is on and stay blank while it
// is off. The keyboard's lock state is read from the X server's keyboard extension; on a
// platform without one (offscreen) every lock reads as off.
#include <QObject>
#include <QTimer>
#include <array>

class QLabel;
class QStatusBar;

struct CKeyboardLocks {
  bool caps = false;
  bool num = false;
  bool scroll = false;
  bool operator==(const CKeyboardLocks&) const = default;
};

// The keyboard's lock state now; every lock off when it cannot be read.
CKeyboardLocks ZvReadKeyboardLocks();

class CLockIndicators : public QObject {
  Q_OBJECT
 public:
  // The panes are added to the status bar as permanent widgets, after what it holds.
  explicit CLockIndicators(QStatusBar* statusBar);

  // Shows the given state (the poll calls it with what the keyboard reports).
  void Show(const CKeyboardLocks& locks);
  const CKeyboardLocks& Shown() const { return m_shown; }

 private:
  void Poll();

  std::array<QLabel*, 3> m_panes{};
  CKeyboardLocks m_shown;
  QTimer m_poll;
};
