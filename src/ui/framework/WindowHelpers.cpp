#include "WindowHelpers.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFontMetrics>
#include <QMainWindow>
#include <QPaintEngine>
#include <QPainter>
#include <QVariant>
#include <QStatusBar>
#include <QComboBox>
#include <QLineEdit>

#include "core/MessageBoxService.h"
#include "core/StringTable.h"

CLogFont::CLogFont(const QString& face, int h) : faceName(face), height(h) {}
CLogFont::CLogFont(const QFont& font) : faceName(font.family()), height(font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height()) {}

QFont CLogFont::ToFont() const {
  QFont font(faceName);
  if (height != 0) font.setPixelSize(qAbs(height));
  return font;
}

CSaveDC::CSaveDC(QPainter& painter) : m_painter(painter) { m_painter.save(); }
CSaveDC::~CSaveDC() { m_painter.restore(); }

CAttachedDC::CAttachedDC(QPaintDevice* device) {
  if (!device) return;
  // A widget takes further painters while it paints (they share its paint engine).
  if (!device->paintingActive() || device->devType() == QInternal::Widget) {
    if (m_own.begin(device)) m_painter = &m_own;
    return;
  }
  QPaintEngine* engine = device->paintEngine();
  m_painter = engine ? engine->painter() : nullptr;
  if (m_painter) m_painter->save();
}

CAttachedDC::~CAttachedDC() {
  if (!m_painter) return;
  if (OwnsPainter())
    m_own.end();
  else
    m_painter->restore();
}

namespace {
const char* const kControlIdProperty = "zvControlId";
}

int GetControlId(const QWidget* window) { return window ? window->property(kControlIdProperty).toInt() : 0; }
void SetControlId(QWidget* window, int id) {
  if (window) window->setProperty(kControlIdProperty, id);
}

QWidget* CloneControl(const QWidget* existing, int id, const QFont* font, QWidget* parent, QWidget* newWindow) {
  if (!existing || !newWindow || !newWindow->inherits(existing->metaObject()->className())) return nullptr;
  newWindow->setParent(parent, existing->windowFlags());
  if (existing->testAttribute(Qt::WA_SetStyle)) newWindow->setStyle(existing->style());
  newWindow->setStyleSheet(existing->styleSheet());
  if (existing->testAttribute(Qt::WA_SetPalette)) newWindow->setPalette(existing->palette());
  for (const char* name : {"text", "title"}) {
    const QVariant value = existing->property(name);
    if (value.isValid()) newWindow->setProperty(name, value);
  }
  newWindow->setWindowTitle(existing->windowTitle());
  newWindow->setGeometry(GetWindowNormalRect(existing));
  SetControlId(newWindow, id);
  if (font) {
    newWindow->setFont(*font);
    newWindow->update();
  }
  return newWindow;
}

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

bool FailDdxWithMessage(const QString& text, QWidget* control, bool edit) {
  if (control) {
    control->setFocus(Qt::OtherFocusReason);
    if (edit) {
      if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->selectAll();
      } else if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit()) {
        combo->lineEdit()->selectAll();
      } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) {
        spin->selectAll();
      }
    }
  }
  ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
  return false;
}

bool FailDdxWithMessageId(int stringId, QWidget* control, bool edit) {
  QString text;
  LoadResString(text, stringId);
  return FailDdxWithMessage(text, control, edit);
}
