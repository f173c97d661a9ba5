#pragma once
// The base window of the property list: the colours, pens and font the items draw with,
// the frame and text-fitting helpers, scroll bars that follow a virtual content size, the
// observer told of changes, and the selected item with the protocol that creates, commits
// and destroys its in-place controls and routes their commands back to it.
#include <QAbstractScrollArea>
#include <QFont>
#include <QLineEdit>
#include <QPointer>

#include "PropOwner.h"

class EBaseProperty;
class QPainter;

// The in-place edit. Moving the focus from it to its item's "..." button neither commits
// nor ends the edit, so that the button's command reaches the item.
class EPropEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit EPropEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

 protected:
  void focusOutEvent(QFocusEvent* event) override;
};

// Colours are packed 0x00BBGGRR values, as the items compute with them.
class EPropWnd : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int kEditId = 600;
  static constexpr int kButtonId = 601;
  static constexpr int kLastId = 700;

  explicit EPropWnd(QWidget* parent = nullptr);
  ~EPropWnd() override;

  virtual QSize GetVirtualSize() const { return QSize(100, 100); }
  virtual void GetControlIdRange(int& first, int& last) const {
    first = kEditId;
    last = kLastId;
  }

  void SetSelectedItem(EBaseProperty* item);
  EBaseProperty* GetSelectedItem() const { return m_selected; }
  void CommitEdit();
  void EndEdit();
  void NotifyChanged();
  void UpdateScrollBars();
  // A button or menu command with its control id (the platform's command route).
  bool OnCommand(int id);
  // The in-place edit lost the focus.
  void OnEditKillFocus();
  void ClearEditFlags() { m_commitOnKillFocus = m_endOnKillFocus = false; }
  void ClearCommitOnKillFocus() { m_commitOnKillFocus = false; }

  void DrawFrame(QPainter& p, const QRect& r, bool raised, qint64 fill) const;
  QString FitText(const QString& text, int width) const;

  void SetObserver(EPropObserver* observer) { m_observer = observer; }
  EPropObserver* GetObserver() const { return m_observer; }
  void SetCommentPane(QWidget* pane) { m_commentPane = pane; }
  QWidget* GetCommentPane() const { return m_commentPane; }

  const QFont& GetFont() const { return m_font; }
  ZvColorRef GetFaceColor() const { return m_face; }
  ZvColorRef GetShadeColor() const { return m_face - 0x202020; }
  ZvColorRef GetValueBackground() const { return 0xFFFFFF; }
  int GetFrameInset() const { return m_frameInset; }
  // The content point at the client's top-left corner (the scroll positions).
  QPoint ScrollOffset() const;
  // The client width (for button placement while scrolled).
  int ClientWidth() const;

  // True while the window is being destroyed: controls then go without committing.
  bool IsClosing() const { return m_closing; }

  static QColor ToQColor(ZvColorRef c);
  static ZvColorRef FromQColor(const QColor& c);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void RepaintAll();

  EPropObserver* m_observer = nullptr;
  ZvColorRef m_highlight;
  ZvColorRef m_face;
  ZvColorRef m_shadow;
  QFont m_font;
  EBaseProperty* m_selected = nullptr;
  int m_fontHeight = 13;
  int m_frameInset = 1;
  QPointer<QWidget> m_commentPane;
  bool m_commitOnKillFocus = true;
  bool m_endOnKillFocus = true;
  // Set while the selection changes, so that an end-edit request raised by the old
  // edit's loss of focus leaves the change intact.
  bool m_changingSelection = false;
  bool m_closing = false;
};
