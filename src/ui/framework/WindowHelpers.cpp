#include "WindowHelpers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMainWindow>
#include <QPainter>
#include <QStatusBar>

CLogFont::CLogFont(const QString& face, int h) : faceName(face), height(h) {}
CLogFont::CLogFont(const QFont& font) : faceName(font.family()), height(font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height()) {}

QFont CLogFont::ToFont() const {
  QFont font(faceName);
  if (height != 0) font.setPixelSize(qAbs(height));
  return font;
}

CSaveDC::CSaveDC(QPainter& painter) : m_painter(painter) { m_painter.save(); }
CSaveDC::~CSaveDC() { m_painter.restore(); }

QSize MeasureText(const QFont& font, const QString& text) {
  const QFontMetrics fm(font);
  if (text.isEmpty()) return {0, fm.height()};
  int width = fm.horizontalAdvance(text);
  const int bearing = fm.rightBearing(text.back());
  if (bearing < 0) width -= bearing;
  return {width, fm.height()};
}

QMainWindow* GetMainFrame() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* frame = qobject_cast<QMainWindow*>(w); frame && !frame->parentWidget()) return frame;
  return nullptr;
}

QString GetWindowTextString(const QWidget* window) { return window ? window->windowTitle() : QString(); }

void CopyFont(const QWidget* source, QWidget* target) {
  if (source && target) target->setFont(source->font());
}

QRect GetWindowNormalRect(const QWidget* window) {
  if (!window) return {};
  return window->isWindow() && (window->isMaximized() || window->isMinimized()) ? window->normalGeometry()
                                                                                : window->frameGeometry();
}

QSize GetWindowNormalSize(const QWidget* window) { return GetWindowNormalRect(window).size(); }

void OffsetWindow(QWidget* window, const QPoint& delta) {
  if (window) window->move(GetWindowNormalRect(window).topLeft() + delta);
}

void MoveWindowTo(QWidget* window, const QPoint& point) {
  if (window) window->move(point);
}

void SetWindowSize(QWidget* window, const QSize& size, bool absolute) {
  if (!window) return;
  window->resize(absolute ? size : window->size() + size);
}

QRect GetClientRectOf(const QWidget* window) { return window ? window->rect() : QRect(); }
QSize GetClientSize(const QWidget* window) { return window ? window->size() : QSize(); }
