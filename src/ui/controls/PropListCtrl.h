#pragma once
// The scrolling two-column property list: one row per visible item of the current tab
// (the name on the left, the item's value cell on the right), a bar between the columns
// that the user drags, and nested rows that expand and collapse with a short slide.
#include <QBasicTimer>
#include <vector>

#include "PropRoot.h"
#include "PropWnd.h"

class EPropListCtrl : public EPropWnd, public ECommentSource {
  Q_OBJECT
 public:
  explicit EPropListCtrl(QWidget* parent = nullptr);
  ~EPropListCtrl() override;

  QSize GetVirtualSize() const override { return m_virtualSize; }
  void SetOwner(EPropOwner* owner);
  // The owner is being destroyed: its items go, with any edit left uncommitted.
  void OnOwnerDestroyed();
  EPropOwner* GetPropOwner() const { return m_owner; }
  void SelectTab(int index);
  void AutoSizeNameColumn();
  void SetAutoSizeNameColumn(bool on) { m_autoSize = on; }
  void MoveSelection(int delta);
  void EnsureVisible(EBaseProperty* item);
  void Expand(EBaseProperty* item);
  void Collapse(EBaseProperty* item);
  QString GetCommentText(QString& name) override;

  EPropRoot& GetContainer() { return m_container; }
  const std::vector<EBaseProperty*>& GetVisibleRows() const { return m_visible; }
  int GetSplitPosition() const { return m_split; }
  const QRect& GetSplitBarRect() const { return m_splitBar; }
  bool IsAnimating() const { return m_animating; }
  int GetAnimationStep() const { return m_animStep; }
  int GetAnimationDistance() const { return m_animDistance; }
  static const EPropImage& ExpandImage(bool expanded);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  void LayoutRows();
  // Sets m_owner and keeps the owner's list of lists showing it up to date.
  void SetOwnerLink(EPropOwner* owner);
  void Toggle(EBaseProperty* item);
  // The keys the list takes for itself and for its in-place controls; true when handled.
  bool HandleKey(QKeyEvent* event, bool listHasFocus);
  QPoint ToContent(const QPoint& client) const { return client + ScrollOffset(); }
  int IndexOfVisible(const EBaseProperty* item) const;

  EPropOwner* m_owner = nullptr;
  QSize m_virtualSize{0, 0};
  QRect m_splitBar;
  int m_split = 100;
  bool m_autoSize = false;
  int m_splitGap = 6;
  int m_widestValue = 0;
  int m_dragSplit = -1;
  int m_dragX = -1;
  int m_animRow = 0;
  int m_animStep = 0;
  int m_animDistance = 0;
  bool m_animating = false;
  QBasicTimer m_animTimer;
  EPropRoot m_container;
  std::vector<EBaseProperty*> m_visible;
};
