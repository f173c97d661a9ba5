#include "MenuBar.h"

#include <QMenu>

CMenuBar::CMenuBar(QWidget* parent) : QMenuBar(parent) {
  setNativeMenuBar(false);
  setObjectName(QStringLiteral("MenuBar"));
}

bool CMenuBar::SetMenu(QMenu* menu) {
  clear();
  m_menu = menu;
  if (menu)
    for (QAction* a : menu->actions()) addAction(a);
  adjustSize();
  if (CSizableReBar* rebar = CSizableReBar::OfChild(this)) rebar->RecalcLayout();
  return true;
}

bool CMenuBar::IsButtonClipped(int position) const {
  const QList<QAction*> list = actions();
  if (position < 0 || position >= list.size()) return false;
  const int visible = parentWidget() ? parentWidget()->width() : width();
  return actionGeometry(list[position]).right() >= visible;
}

QMenu* CMenuBar::BuildChevronMenu(QWidget* parent) const {
  auto* popup = new QMenu(parent);
  const QList<QAction*> list = actions();
  for (int i = 0; i < list.size(); ++i) {
    if (!IsButtonClipped(i)) continue;
    if (list[i]->isSeparator() && popup->actions().isEmpty()) continue;
    popup->addAction(list[i]);  // shared: the submenus stay the frame's
  }
  return popup;
}

void CMenuBar::OnReBarChevronPushed(const QRect& chevronRect, int value) {
  Q_UNUSED(value)
  QMenu* popup = BuildChevronMenu(this);
  if (!popup->actions().isEmpty()) popup->exec(chevronRect.bottomLeft());
  delete popup;
}

int CMenuBar::IdealWidth() const {
  int w = 0;
  for (QAction* a : actions()) w = qMax(w, actionGeometry(a).right() + 1);
  return qMax(w, sizeHint().width());
}

int CMenuBar::MinimumBandHeight() const { return sizeHint().height(); }
