#include "TabBar.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "ui/framework/WindowHelpers.h"

namespace {

// One tab as assistive technology sees it: a page tab with the tab's text, selected while
// current, unavailable while the owner refuses it; pressing it is a click on it.
class CTabItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  CTabItemAccessible(CTabBar* bar, int index) : m_bar(bar), m_index(index) {}
  bool isValid() const override { return m_bar && m_index < m_bar->GetTabCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    QAccessibleInterface* p = parent();
    return p ? p->window() : nullptr;
  }
  QAccessibleInterface* parent() const override { return m_bar ? QAccessible::queryAccessibleInterface(m_bar) : nullptr; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return m_bar->GetTabText(m_index);
    // A flagged tab (flashing for attention) says so.
    if (t == QAccessible::Description) return m_bar->IsTabAcknowledged(m_index) ? QString() : QStringLiteral("flagged");
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = m_bar->TabOutline(m_index).boundingRect();
    return QRect(m_bar->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.selectable = true;
    s.selected = m_bar->GetCurSel() == m_index;
    s.disabled = !m_bar->IsTabAllowed(m_index);
    s.invisible = !m_bar->isVisible();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name != pressAction() || !isValid()) return;
    m_bar->ClickAt(m_bar->TabLeft(m_index) + CTabBar::kSlant + 1);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<CTabBar> m_bar;
  int m_index;
};

// The strip: a page-tab list whose children are its tabs.
class CTabBarAccessible : public QAccessibleWidget {
 public:
  explicit CTabBarAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::PageTabList) {}
  ~CTabBarAccessible() override {
    for (QAccessible::Id id : std::as_const(m_children)) QAccessible::deleteAccessibleInterface(id);
  }
  int childCount() const override { return Bar()->GetTabCount(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    if (const auto found = m_children.constFind(index); found != m_children.constEnd())
      return QAccessible::accessibleInterface(*found);
    auto* item = new CTabItemAccessible(Bar(), index);
    m_children.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (auto it = m_children.cbegin(); it != m_children.cend(); ++it)
      if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = Bar()->mapFromGlobal(QPoint(x, y));
    if (!Bar()->rect().contains(local)) return nullptr;
    const int index = Bar()->HitTest(local.x());
    return index >= 0 ? child(index) : nullptr;
  }

 private:
  CTabBar* Bar() const { return static_cast<CTabBar*>(widget()); }
  mutable QHash<int, QAccessible::Id> m_children;
};

QAccessibleInterface* TabBarAccessibleFactory(const QString&, QObject* object) {
  if (auto* bar = qobject_cast<CTabBar*>(object)) return new CTabBarAccessible(bar);
  return nullptr;
}

}  // namespace

CTabBar::CTabBar(const QString& texts, ITabBarOwner* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
  static const bool factoryInstalled = (QAccessible::installFactory(&TabBarAccessibleFactory), true);
  (void)factoryInstalled;
  // The interface's default font: the size that the platform's dialogs use (8 points where
  // that is the system's dialog size, larger on desktops whose default is larger).
  m_font = QApplication::font();
  if (!texts.isEmpty()) {
    const QStringList parts = texts.mid(1).split(texts.at(0));
    for (const QString& text : parts) {
      Tab tab;
      tab.text = text;
      tab.width = MeasureText(m_font, text).width();
      m_tabs << tab;
    }
  }
  int tallest = 0;
  int widths = 0;
  for (const Tab& tab : std::as_const(m_tabs)) {
    tallest = std::max(tallest, MeasureText(m_font, tab.text).height());
    widths += tab.width;
  }
  const int count = int(m_tabs.size());
  m_size = QSize(widths + kSlant * (count + 1) + 2 * kTextMargin * count, tallest + 2);
  setFixedSize(m_size);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName(tr("Tabs"));
  m_flashTimer.setInterval(kFlashTimerMs);
  connect(&m_flashTimer, &QTimer::timeout, this, &CTabBar::OnFlashTimer);
}

CTabBar::~CTabBar() = default;

QString CTabBar::GetTabText(int index) const {
  return index >= 0 && index < m_tabs.size() ? m_tabs[index].text : QString();
}

int CTabBar::TabLeft(int index) const {
  int x = 0;
  for (int i = 0; i < index && i < m_tabs.size(); ++i) x += kSlant + m_tabs[i].width + 2 * kTextMargin;
  return x;
}

int CTabBar::TabTextWidth(int index) const { return index >= 0 && index < m_tabs.size() ? m_tabs[index].width : 0; }

QPolygon CTabBar::TabOutline(int index) const {
  const int x = TabLeft(index);
  const int w = TabTextWidth(index);
  const int h = m_size.height();
  QPolygon outline;
  outline << QPoint(x, 0) << QPoint(x + kSlant, h - 1) << QPoint(x + kSlant + w + 2 * kTextMargin, h - 1)
          << QPoint(x + w + 2 * kSlant + 2 * kTextMargin, 0) << QPoint(x, 0);
  return outline;
}

int CTabBar::HitTest(int x) const {
  for (int i = 0; i < m_tabs.size(); ++i) {
    const int left = TabLeft(i) + kSlant;
    if (x >= left && x < left + m_tabs[i].width + 2 * kTextMargin) return i;
  }
  return -1;
}

bool CTabBar::IsTabAllowed(int index) const { return !m_owner || m_owner->CanSelectTab(const_cast<CTabBar*>(this), index); }

int CTabBar::ClickAt(int x) {
  const int index = HitTest(x);
  if (index < 0 || !IsTabAllowed(index)) return -1;
  if (m_owner) m_owner->OnTabSelected(this, index);
  return index;
}

bool CTabBar::AnyUnacknowledged() const {
  for (const Tab& tab : m_tabs)
    if (!tab.acknowledged) return true;
  return false;
}

bool CTabBar::IsTabAcknowledged(int index) const {
  return index < 0 || index >= m_tabs.size() || m_tabs[index].acknowledged;
}

void CTabBar::UpdateFlashTimer(bool wasFlashing) {
  const bool flashing = AnyUnacknowledged();
  if (flashing && !wasFlashing) {
    m_flashTimer.start();
  } else if (!flashing && m_flashTimer.isActive()) {
    m_flashTimer.stop();
    m_flashPhase = false;
  }
}

void CTabBar::NotifyStateChanged(int index) {
  if (!QAccessible::isActive()) return;
  QAccessible::State changed;
  changed.selected = true;
  changed.disabled = true;
  QAccessibleStateChangeEvent event(this, changed);
  event.setChild(index);
  QAccessible::updateAccessibility(&event);
}

void CTabBar::SetCurSel(int index) {
  if (index < 0 || index >= m_tabs.size()) return;
  const bool wasFlashing = AnyUnacknowledged();
  const int previous = m_selected;
  m_selected = index;
  m_tabs[index].acknowledged = true;
  UpdateFlashTimer(wasFlashing);
  update();
  if (previous != index) NotifyStateChanged(previous);
  NotifyStateChanged(index);
}

void CTabBar::SetTabAcknowledged(int index, bool acknowledged) {
  if (index < 0 || index >= m_tabs.size()) return;
  const bool wasFlashing = AnyUnacknowledged();
  m_tabs[index].acknowledged = acknowledged;
  UpdateFlashTimer(wasFlashing);
  update();
}

void CTabBar::FlagTab(int index, const QColor& textColour, const QColor& backColour) {
  if (index < 0 || index >= m_tabs.size()) return;
  m_tabs[index].flashText = textColour;
  m_tabs[index].flashBack = backColour;
  SetTabAcknowledged(index, false);
}

void CTabBar::OnFlashTimer() {
  m_flashPhase = !m_flashPhase;
  update();
}

void CTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  const QColor face = pal.color(QPalette::Button);
  p.fillRect(rect(), face);
  p.setFont(m_font);
  const QPen outlinePen(pal.color(QPalette::WindowText));
  auto drawText = [&](int i, const QColor& colour) {
    p.setPen(colour);
    p.drawText(QRect(TabLeft(i) + kSlant + kTextMargin, 1, m_tabs[i].width + 1, m_size.height() - 1),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_tabs[i].text);
  };
  for (int i = 0; i < m_tabs.size(); ++i) {
    if (i == m_selected) continue;
    const Tab& tab = m_tabs[i];
    const QPolygon outline = TabOutline(i);
    if (tab.acknowledged || !m_flashPhase) {
      p.setPen(outlinePen);
      p.setBrush(face);
      p.drawPolygon(outline);
      drawText(i, IsTabAllowed(i) ? pal.color(QPalette::ButtonText) : pal.color(QPalette::Disabled, QPalette::Text));
    } else {
      p.setPen(outlinePen);
      p.setBrush(tab.flashBack);
      p.drawPolygon(outline);
      drawText(i, tab.flashText);
    }
  }
  if (m_selected >= 0 && m_selected < m_tabs.size()) {
    const QPolygon outline = TabOutline(m_selected);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(outline);
    // Open at the top: the selected tab joins the page above.
    p.setPen(outlinePen);
    p.drawPolyline(outline.constData(), 4);
    drawText(m_selected, Qt::black);
  }
}

void CTabBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ClickAt(int(event->position().x()));
  QWidget::mousePressEvent(event);
}
