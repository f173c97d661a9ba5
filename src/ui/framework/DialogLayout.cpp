#include "DialogLayout.h"

#include <QSizeGrip>
#include <QStyle>
#include <algorithm>

void CLayoutAnchor::Place(const QRect& rect) {
  if (!m_control) return;
  m_control->setGeometry(rect);
  m_control->update();
}

CHorzLayoutAnchor::CHorzLayoutAnchor(QWidget* control, bool stretch, int clientWidth) : CLayoutAnchor(control), m_stretch(stretch) {
  const QRect r = control->geometry();
  m_rightMargin = clientWidth - (r.x() + r.width());
  m_left = r.x();
  m_width = stretch ? 0 : r.width();
}

void CHorzLayoutAnchor::Apply(int clientWidth, int) {
  if (!m_control) return;
  QRect r = m_control->geometry();
  if (m_stretch) {
    r.setRect(m_left, r.y(), std::max(0, clientWidth - m_rightMargin - m_left), r.height());
  } else {
    r.moveLeft(clientWidth - m_rightMargin - m_width);
  }
  Place(r);
}

CVertLayoutAnchor::CVertLayoutAnchor(QWidget* control, bool stretch, int clientHeight) : CLayoutAnchor(control), m_stretch(stretch) {
  const QRect r = control->geometry();
  m_bottomMargin = clientHeight - (r.y() + r.height());
  m_top = r.y();
  m_height = stretch ? 0 : r.height();
}

void CVertLayoutAnchor::Apply(int, int clientHeight) {
  if (!m_control) return;
  QRect r = m_control->geometry();
  if (m_stretch) {
    r.setRect(r.x(), m_top, r.width(), std::max(0, clientHeight - m_bottomMargin - m_top));
  } else {
    r.moveTop(clientHeight - m_bottomMargin - m_height);
  }
  Place(r);
}

CCornerLayoutAnchor::CCornerLayoutAnchor(QWidget* control, int clientWidth, int clientHeight) : CLayoutAnchor(control) {
  const QRect r = control->geometry();
  m_rightMargin = clientWidth - (r.x() + r.width());
  m_bottomMargin = clientHeight - (r.y() + r.height());
}

void CCornerLayoutAnchor::Apply(int clientWidth, int clientHeight) {
  if (!m_control) return;
  QRect r = m_control->geometry();
  r.setWidth(std::max(0, clientWidth - m_rightMargin - r.x()));
  r.setHeight(std::max(0, clientHeight - m_bottomMargin - r.y()));
  Place(r);
}

LumGripper::~LumGripper() { delete m_grip.data(); }

bool LumGripper::Create(QWidget* owner) {
  if (!owner) return false;
  m_owner = owner;
  m_grip = new QSizeGrip(owner);
  m_grip->setObjectName(QStringLiteral("LumGripper"));
  // The grip is a scroll bar's width by a scroll bar's height.
  const int extent = owner->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, owner);
  m_grip->resize(extent, extent);
  Reposition();
  return true;
}

void LumGripper::Reposition() {
  if (!m_owner || !m_grip) return;
  const QRect client = m_owner->rect();
  m_grip->move(client.right() + 1 - m_grip->width(), client.bottom() + 1 - m_grip->height());
  m_grip->raise();
  m_grip->setVisible(!m_owner->isMaximized());
}

CDialogLayout::CDialogLayout(QWidget* dialog) : m_dialog(dialog) {}

CDialogLayout::~CDialogLayout() = default;

void CDialogLayout::AnchorRight(QWidget* control, bool stretch) {
  if (!control || !m_dialog) return;
  m_anchors.push_back(std::make_unique<CHorzLayoutAnchor>(control, stretch, m_dialog->width()));
}

void CDialogLayout::AnchorRightById(const QString& controlName, bool stretch) {
  if (m_dialog) AnchorRight(m_dialog->findChild<QWidget*>(controlName), stretch);
}

void CDialogLayout::AnchorBottom(QWidget* control, bool stretch) {
  if (!control || !m_dialog) return;
  m_anchors.push_back(std::make_unique<CVertLayoutAnchor>(control, stretch, m_dialog->height()));
}

void CDialogLayout::AnchorBottomById(const QString& controlName, bool stretch) {
  if (m_dialog) AnchorBottom(m_dialog->findChild<QWidget*>(controlName), stretch);
}

void CDialogLayout::AnchorBottomRight(QWidget* control) {
  if (!control || !m_dialog) return;
  m_anchors.push_back(std::make_unique<CCornerLayoutAnchor>(control, m_dialog->width(), m_dialog->height()));
}

void CDialogLayout::RemoveControl(QWidget* control) {
  m_anchors.erase(std::remove_if(m_anchors.begin(), m_anchors.end(),
                                 [control](const auto& a) { return a->GetControl() == control; }),
                  m_anchors.end());
}

int CDialogLayout::CreateGripper() {
  if (m_gripper) return 0;
  auto gripper = std::make_unique<LumGripper>();
  if (!gripper->Create(m_dialog)) return 1;
  m_gripper = std::move(gripper);
  return 0;
}

void CDialogLayout::OnSize() {
  if (!m_dialog) return;
  if (m_gripper) m_gripper->Reposition();
  const int w = m_dialog->width();
  const int h = m_dialog->height();
  for (const auto& anchor : m_anchors) anchor->Apply(w, h);
}
