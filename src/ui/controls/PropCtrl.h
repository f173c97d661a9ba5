#pragma once
// The property grid as one child window for dialogs: from top to bottom the property
// list, a tab strip shown only when the owner defines tabs, an 8-pixel splitter bar, and
// the comment pane with the selected property's comment (or the owner's description).
#include <QTabBar>
#include <QWidget>

#include "PropListCtrl.h"

class ECommentPane : public QWidget {
  Q_OBJECT
 public:
  explicit ECommentPane(QWidget* parent = nullptr);
  void SetList(EPropWnd* list) { m_list = list; }
  void SetCommentSource(ECommentSource* source) { m_source = source; }
  // The text the pane shows for a comment in its current size ("-" when empty).
  QString FittedComment(const QString& comment) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRect TextRect() const { return rect().adjusted(5, 3, -5, -3); }
  QFont PaneFont() const;
  EPropWnd* m_list = nullptr;
  ECommentSource* m_source = nullptr;
};

class EPropCtrl : public QWidget {
  Q_OBJECT
 public:
  explicit EPropCtrl(QWidget* parent = nullptr);
  ~EPropCtrl() override;

  // Takes the place of the parent's placeholder child with that object name.
  bool Create(QWidget* parent, const QString& placeholder);
  void CreateChildren(QWidget* parent, const QRect& rect, EPropObserver* observer);
  void SetPropertyOwner(EPropOwner* owner);
  void ShowComment(bool show);
  void SetAutoSizeNameColumn(bool on) { m_list->SetAutoSizeNameColumn(on); }
  void SelectProperty(EBaseProperty* item) { m_list->SetSelectedItem(item); }
  void SetObserver(EPropObserver* observer) { m_list->SetObserver(observer); }
  void SetCommentHeight(int height);
  void RefreshTabs();

  EPropListCtrl* GetList() const { return m_list; }
  ECommentPane* GetCommentPane() const { return m_pane; }
  QTabBar* GetTabStrip() const { return m_tabs; }
  int GetCommentHeight() const { return m_commentHeight; }
  const QRect& GetSplitterRect() const { return m_splitter; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void RecalcLayout(int w, int h);

  bool m_showComment = false;
  int m_tabHeight = 30;
  EPropListCtrl* m_list;
  ECommentPane* m_pane;
  QTabBar* m_tabs;
  QRect m_splitter;
  int m_commentHeight = 45;
  bool m_dragging = false;
};
