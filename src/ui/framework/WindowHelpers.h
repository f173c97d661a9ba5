#pragma once
// Small window and drawing helpers shared by the bars, menus and dialogs.
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QMainWindow;
class QPainter;
class QWidget;

// A font description: face name and height in pixels (everything else default).
struct CLogFont {
  CLogFont(const QString& faceName, int height);
  explicit CLogFont(const QFont& font);
  QFont ToFont() const;
  QString faceName;
  int height = 0;
};

// Restores the painter's state when the guard ends.
class CSaveDC {
 public:
  explicit CSaveDC(QPainter& painter);
  ~CSaveDC();
  CSaveDC(const CSaveDC&) = delete;
  CSaveDC& operator=(const CSaveDC&) = delete;

 private:
  QPainter& m_painter;
};

// The text's extent in the font; when the last character's right bearing is negative the
// width grows by that overhang. An empty text is 0 wide.
QSize MeasureText(const QFont& font, const QString& text);

// The application's main frame (null when the main window is none).
QMainWindow* GetMainFrame();
QString GetWindowTextString(const QWidget* window);
void CopyFont(const QWidget* source, QWidget* target);
// Moves the window by delta from its normal (restored) position; size unchanged.
void OffsetWindow(QWidget* window, const QPoint& delta);
void MoveWindowTo(QWidget* window, const QPoint& point);
// Absolute: the size becomes the given one; otherwise it grows by it.
void SetWindowSize(QWidget* window, const QSize& size, bool absolute);
QRect GetWindowNormalRect(const QWidget* window);
QSize GetWindowNormalSize(const QWidget* window);
QRect GetClientRectOf(const QWidget* window);
QSize GetClientSize(const QWidget* window);
