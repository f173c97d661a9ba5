#pragma once
// A framed banner showing one line of bold text on a coloured ground, which can blink by
// swapping between an on and an off phase. The jam recovery dialog shows "Jam Recovery In
// Progress" in it while a recovery runs.
#include <QFont>
#include <QTimer>
#include <QWidget>

#include "core/IniFile.h"  // ZvColorRef

class CTextWindow : public QWidget {
  Q_OBJECT
 public:
  // A bold font of the face, pointSize points high on this screen.
  CTextWindow(const QString& faceName, int pointSize, QWidget* parent = nullptr);

  // With a period (milliseconds) the phases swap at that period; 0 stops the blinking.
  void SetBlink(int period);
  bool IsBlinking() const { return m_blinkTimer.isActive(); }
  bool GetPhase() const { return m_phase; }
  const QFont& GetFont() const { return m_font; }
  QSize sizeHint() const override;

  // Set by the owner before the window is shown (and repainted after a change).
  QString m_text = QStringLiteral("<text>");
  ZvColorRef m_onTextColor = 0xFFFFFF;
  ZvColorRef m_onBackColor = 0x0000FF;
  ZvColorRef m_offTextColor = 0xFFFFFF;
  ZvColorRef m_offBackColor = 0x0000FF;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont m_font;
  bool m_phase = true;
  QTimer m_blinkTimer;
};
