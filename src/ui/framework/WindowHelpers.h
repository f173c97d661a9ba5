#pragma once
// Small window and drawing helpers shared by the bars, menus and dialogs.
#include <QFont>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QMainWindow;
class QPaintDevice;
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

// A painter on an existing paint device, released safely. When a painter is already active on
// an image or pixmap, the object works through that painter, saving its state and restoring it
// at the end without ending it; otherwise (an idle device, or a widget, which takes further
// painters while it paints) it begins a painter of its own and ends it when the object goes.
// A device that refuses a painter gives none (IsValid is false).
class CAttachedDC {
 public:
  explicit CAttachedDC(QPaintDevice* device);
  ~CAttachedDC();
  CAttachedDC(const CAttachedDC&) = delete;
  CAttachedDC& operator=(const CAttachedDC&) = delete;

  bool IsValid() const { return m_painter != nullptr; }
  // Whether the object began the painter itself (and ends it).
  bool OwnsPainter() const { return m_painter == &m_own; }
  QPainter* Painter() const { return m_painter; }
  QPainter* operator->() const { return m_painter; }

 private:
  QPainter m_own;
  QPainter* m_painter = nullptr;
};

// The control id a window carries (0 when none was given).
int GetControlId(const QWidget* window);
void SetControlId(QWidget* window, int id);

// Makes newWindow a clone of the existing control under the parent with the id: the same
// class (newWindow must be of the existing control's class), window flags, style, style sheet
// and palette, text (its "text" or "title" and its window title) and restored geometry; the
// font is set (with a repaint) when one is given. Returns newWindow, or null when the
// classes differ or a window is missing.
QWidget* CloneControl(const QWidget* existing, int id, const QFont* font, QWidget* parent, QWidget* newWindow);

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

// A dialog's check of what was typed failed: the control gets the focus (an edit control
// with its text selected when edit is set), the text shows in a message box with the
// exclamation icon, and false is returned so the dialog stays open.
bool FailDdxWithMessage(const QString& text, QWidget* control, bool edit);
// The same with the string-table text of the id.
bool FailDdxWithMessageId(int stringId, QWidget* control, bool edit);
