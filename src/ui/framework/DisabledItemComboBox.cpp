#include "DisabledItemComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
// Entries of the open list: disabled ones grey and never highlighted.
class DisabledItemDelegate : public QStyledItemDelegate {
 public:
  explicit DisabledItemDelegate(const CDisabledItemComboBox& combo) : QStyledItemDelegate(nullptr), m_combo(combo) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!m_combo.isEnabled() || !m_combo.IsItemEnabled(index.row())) {
      option->state &= ~QStyle::State_Selected;
      option->palette.setColor(QPalette::Text, QColor(128, 128, 128));
      option->palette.setColor(QPalette::WindowText, QColor(128, 128, 128));
    }
  }

 private:
  const CDisabledItemComboBox& m_combo;
};
}  // namespace

CDisabledItemComboBox::CDisabledItemComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  auto* delegate = new DisabledItemDelegate(*this);
  delegate->setParent(this);
  setItemDelegate(delegate);
  view()->viewport()->installEventFilter(this);
  view()->installEventFilter(this);
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (m_restoring) return;
    m_previousIndex = m_currentIndex;
    m_currentIndex = index;
  });
  // A choice confirmed by the user is checked once the combo has taken it.
  connect(this, &QComboBox::activated, this,
          [this] { QMetaObject::invokeMethod(this, [this] { CheckSelection(); }, Qt::QueuedConnection); });
}

bool CDisabledItemComboBox::IsItemEnabled(int index) const {
  if (index < 0 || index >= count()) return true;
  return (itemData(index).toUInt() & 1u) != 0;
}

void CDisabledItemComboBox::CheckSelection() {
  const int index = findText(currentText(), Qt::MatchExactly);
  if (index < 0 || IsItemEnabled(index)) return;
  // The entry chosen before comes back.
  const int back = IsItemEnabled(m_previousIndex) ? m_previousIndex : -1;
  m_restoring = true;
  setCurrentIndex(back);
  m_restoring = false;
  m_currentIndex = back;
}

bool CDisabledItemComboBox::SearchByTyping(const QString& text, bool listOpen) {
  QAbstractItemView* list = view();
  const QModelIndex start = listOpen ? list->currentIndex() : model()->index(currentIndex(), modelColumn(), rootModelIndex());
  list->setCurrentIndex(start);
  list->keyboardSearch(text);
  const QModelIndex found = list->currentIndex();
  if (found == start || !found.isValid()) return true;
  if (!IsItemEnabled(found.row())) {
    // The keystroke is used up and nothing is selected.
    list->setCurrentIndex(start);
    return true;
  }
  if (!listOpen) {
    setCurrentIndex(found.row());
    emit activated(found.row());
    emit textActivated(itemText(found.row()));
  }
  return true;
}

void CDisabledItemComboBox::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  const bool printable = !text.isEmpty() && text.at(0).isPrint() &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (printable && SearchByTyping(text, false)) {
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

bool CDisabledItemComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    const QModelIndex index = view()->indexAt(pos);
    // A release over a disabled entry is swallowed: the list stays open, nothing chosen.
    if (mouse->button() == Qt::LeftButton && view()->viewport()->rect().contains(pos) && index.isValid() &&
        !IsItemEnabled(index.row()))
      return true;
  }
  if (watched == view() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
      return SearchByTyping(text, true);
  }
  return QComboBox::eventFilter(watched, event);
}
