#include "PropCtrl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

// --- Comment pane -----------------------------------------------------------------------------

ECommentPane::ECommentPane(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("ECommentPane")); }

QFont ECommentPane::PaneFont() const {
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(13);
  f.setWeight(QFont::Medium);
  return f;
}

QString ECommentPane::FittedComment(const QString& source) const {
  if (source.isEmpty()) return QStringLiteral("-");
  const QFontMetrics fm(PaneFont());
  const QRect t = TextRect();
  QString comment = source;
  for (;;) {
    const QRect measured = fm.boundingRect(QRect(0, 0, std::max(1, t.width()), 1 << 20), Qt::TextWordWrap, comment);
    if (measured.height() <= t.height()) return comment;
    if (comment.size() <= 4) return QStringLiteral("...");
    comment = comment.left(comment.size() - 4) + QStringLiteral("...");
  }
}

void ECommentPane::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor face = palette().color(QPalette::Button);
  p.fillRect(rect(), face);
  if (m_list) m_list->DrawFrame(p, rect(), true, m_list->GetFaceColor());
  p.setFont(PaneFont());
  p.setPen(Qt::black);
  if (!m_source) return;
  QString name;
  const QString comment = m_source->GetCommentText(name);
  if (comment.isEmpty()) {
    p.drawText(TextRect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("-"));
    return;
  }
  p.drawText(TextRect(), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, FittedComment(comment));
}

void ECommentPane::mouseReleaseEvent(QMouseEvent*) {
  // A click on the pane hides it; dragging the splitter up shows it again.
  if (auto* grid = qobject_cast<EPropCtrl*>(parentWidget())) grid->SetCommentHeight(0);
}

// --- Grid ------------------------------------------------------------------------------------

EPropCtrl::EPropCtrl(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("EPropCtrl"));
  m_list = new EPropListCtrl(this);
  m_pane = new ECommentPane(this);
  m_tabs = new QTabBar(this);
  m_tabs->setShape(QTabBar::RoundedSouth);
  m_tabs->setFont(m_list->GetFont());
  m_tabs->hide();
  m_pane->SetList(m_list);
  m_pane->SetCommentSource(m_list);
  m_list->SetCommentPane(m_pane);
  setMouseTracking(true);
  connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0) m_list->SelectTab(index);
  });
}

EPropCtrl::~EPropCtrl() = default;

bool EPropCtrl::Create(QWidget* parent, const QString& placeholder) {
  QWidget* holder = parent ? parent->findChild<QWidget*>(placeholder) : nullptr;
  if (!holder) return false;
  const QRect r = holder->geometry();
  delete holder;
  CreateChildren(parent, r, nullptr);
  return true;
}

void EPropCtrl::CreateChildren(QWidget* parent, const QRect& r, EPropObserver* observer) {
  setParent(parent);
  setGeometry(r);
  const int w = r.width(), h = r.height();
  m_list->setGeometry(0, 0, w, h - m_tabHeight - m_commentHeight);
  m_pane->setGeometry(0, h - m_tabHeight - m_commentHeight, w, m_commentHeight);
  m_tabs->setGeometry(0, h - m_tabHeight, w, m_tabHeight);
  m_list->SetObserver(observer);
  show();
}

void EPropCtrl::SetPropertyOwner(EPropOwner* owner) {
  m_list->SetOwner(owner);
  RefreshTabs();
}

void EPropCtrl::ShowComment(bool show) {
  m_showComment = show;
  RecalcLayout(width(), height());
}

void EPropCtrl::SetCommentHeight(int pixels) {
  if (pixels == m_commentHeight) return;
  m_commentHeight = pixels;
  RecalcLayout(width(), height());
}

void EPropCtrl::RefreshTabs() {
  const QSignalBlocker block(m_tabs);
  while (m_tabs->count() > 0) m_tabs->removeTab(0);
  EPropRoot& root = m_list->GetContainer();
  if (m_list->GetPropOwner() && root.HasTabs()) {
    for (int i = 0; i < root.GetTabCount(); ++i) m_tabs->addTab(root.GetTab(i)->name);
    m_tabs->setCurrentIndex(root.GetCurrentTab());
  }
  RecalcLayout(width(), height());
}

void EPropCtrl::RecalcLayout(int w, int h) {
  const bool tabs = m_list->GetContainer().HasTabs();
  const int tabHeight = tabs ? m_tabHeight : 0;
  m_tabs->setVisible(tabs);
  const int comment = m_showComment ? m_commentHeight : 0;
  m_pane->setVisible(comment > 0);
  const int listHeight = h - comment - tabHeight - 8;
  m_list->setGeometry(0, 0, w, std::max(0, listHeight));
  m_tabs->setGeometry(0, listHeight, w, tabHeight);
  m_splitter = QRect(0, listHeight + tabHeight, w, 8);
  m_pane->setGeometry(0, listHeight + tabHeight + 8, w, comment);
  update();
}

void EPropCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  RecalcLayout(width(), height());
}

void EPropCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  m_list->DrawFrame(p, m_splitter, true, m_list->GetFaceColor());
}

void EPropCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_splitter.contains(event->position().toPoint())) {
    m_dragging = true;
    setCursor(Qt::SizeVerCursor);
  }
}

void EPropCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  if (m_dragging && (event->buttons() & Qt::LeftButton)) {
    // The pane is hidden (0), or 6 pixels plus whole 13-pixel lines, at least 19.
    const int h = height() - pt.y();
    int next = ((h - 4) / 13) * 13 + 6;
    if (next < 19) next = 0;
    SetCommentHeight(next);
    return;
  }
  setCursor(m_splitter.contains(pt) ? Qt::SizeVerCursor : Qt::ArrowCursor);
}

void EPropCtrl::mouseReleaseEvent(QMouseEvent*) { m_dragging = false; }
