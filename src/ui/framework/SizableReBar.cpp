#include "SizableReBar.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

#include "AccessibleNames.h"
#include "core/StringTable.h"

namespace {
constexpr int kBandPad = 2;  // space around a band's child, each side
IReBarBandChild* AsBandChild(QWidget* w) { return dynamic_cast<IReBarBandChild*>(w); }
}  // namespace

CSizableReBar::CSizableReBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SizableReBar"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setMouseTracking(true);
}

CSizableReBar::~CSizableReBar() = default;

bool CSizableReBar::AddBar(QWidget* child, int id, quint32 style, const QString& name, bool cannotHide,
                           bool gripper) {
  if (!child || !AsBandChild(child) || IdToIndex(id) != -1) return false;
  Band band;
  band.id = id;
  band.name = name.left(259);
  band.cannotHide = cannotHide;
  band.gripper = gripper;
  band.style = style | RBBS_USECHEVRON;
  band.clip = new QWidget(this);
  child->setParent(band.clip);
  band.child = child;
  // The band's title names a child that has no name of its own (the toolbar "Toolbar").
  if (child->accessibleName().isEmpty() && child->windowTitle().isEmpty() && !name.isEmpty())
    child->setAccessibleName(TextWithoutMnemonics(name));
  band.chevron = new QToolButton(this);
  band.chevron->setText(QStringLiteral("\u00BB"));
  band.chevron->setAutoRaise(true);
  band.chevron->setFocusPolicy(Qt::NoFocus);
  band.chevron->hide();
  connect(band.chevron, &QToolButton::clicked, this, [this, id] { PushChevron(IdToIndex(id), 0); });
  ApplyGripper(band);
  band.clip->show();
  child->show();
  m_bands.append(band);
  DoLayout();
  updateGeometry();
  return true;
}

void CSizableReBar::ApplyGripper(Band& band) {
  if (m_locked || !band.gripper)
    band.style = (band.style | RBBS_NOGRIPPER) & ~quint32(RBBS_GRIPPERALWAYS);
  else
    band.style = (band.style | RBBS_GRIPPERALWAYS) & ~quint32(RBBS_NOGRIPPER);
}

bool CSizableReBar::SetLocked(bool lock) {
  const bool previous = m_locked;
  if (lock != m_locked) {
    m_locked = lock;
    for (Band& band : m_bands) ApplyGripper(band);
    DoLayout();
    updateGeometry();
    update();
    emit LayoutChanged();
  }
  return previous;
}

int CSizableReBar::IdToIndex(int id) const {
  for (int i = 0; i < m_bands.size(); ++i)
    if (m_bands[i].id == id) return i;
  return -1;
}
int CSizableReBar::BandIndexOfChild(const QWidget* child) const {
  for (int i = 0; i < m_bands.size(); ++i)
    if (m_bands[i].child == child) return i;
  return -1;
}
int CSizableReBar::GetBandId(int index) const { return index >= 0 && index < m_bands.size() ? m_bands[index].id : -1; }
quint32 CSizableReBar::GetBandStyle(int index) const {
  return index >= 0 && index < m_bands.size() ? m_bands[index].style : 0;
}
int CSizableReBar::GetBandWidth(int index) const {
  return index >= 0 && index < m_bands.size() ? m_bands[index].rect.width() : 0;
}
bool CSizableReBar::IsBandShown(int index) const {
  return index >= 0 && index < m_bands.size() && !(m_bands[index].style & RBBS_HIDDEN);
}
QRect CSizableReBar::GetBandRect(int index) const {
  return index >= 0 && index < m_bands.size() ? m_bands[index].rect : QRect();
}
int CSizableReBar::GetBandChildWidth(int index) const {
  return index >= 0 && index < m_bands.size() ? m_bands[index].childWidth : 0;
}
bool CSizableReBar::IsBandClipped(int index) const {
  return index >= 0 && index < m_bands.size() && m_bands[index].chevron->isVisibleTo(this);
}

void CSizableReBar::ShowBand(int index, bool show) {
  if (index < 0 || index >= m_bands.size()) return;
  Band& band = m_bands[index];
  if (show)
    band.style &= ~quint32(RBBS_HIDDEN);
  else
    band.style |= RBBS_HIDDEN;
  band.clip->setVisible(show);
  if (band.child->isVisibleTo(band.clip) != show) band.child->setVisible(show);
  DoLayout();
  updateGeometry();
  emit LayoutChanged();
}

void CSizableReBar::MoveBand(int from, int to) {
  if (from < 0 || from >= m_bands.size() || to < 0 || to >= m_bands.size() || from == to) return;
  m_bands.move(from, to);
  DoLayout();
}

QList<QList<int>> CSizableReBar::Rows() const {
  QList<QList<int>> rows;
  for (int i = 0; i < m_bands.size(); ++i) {
    if (m_bands[i].style & RBBS_HIDDEN) continue;
    if (rows.isEmpty() || (m_bands[i].style & RBBS_BREAK)) rows.append(QList<int>());
    rows.last().append(i);
  }
  return rows;
}

int CSizableReBar::GetRowCount() const { return int(Rows().size()); }

int CSizableReBar::RowHeight(const QList<int>& row) const {
  int h = 0;
  for (int i : row) h = qMax(h, AsBandChild(m_bands[i].child)->MinimumBandHeight());
  return h + 2 * kBandPad;
}

QSize CSizableReBar::sizeHint() const {
  int h = 0;
  for (const QList<int>& row : Rows()) h += RowHeight(row);
  if (!m_locked) h += kEdgeHeight;
  return {400, h};
}

QSize CSizableReBar::minimumSizeHint() const { return {0, sizeHint().height()}; }

void CSizableReBar::DoLayout() {
  for (Band& band : m_bands) {
    band.rect = QRect();
    band.chevron->hide();
  }
  int y = 0;
  const int total = width();
  for (const QList<int>& row : Rows()) {
    const int rowH = RowHeight(row);
    int x = 0;
    for (int k = 0; k < row.size(); ++k) {
      Band& band = m_bands[row[k]];
      auto* child = AsBandChild(band.child);
      const int grip = (band.style & RBBS_GRIPPERALWAYS) ? kGripperWidth : 0;
      const int ideal = child->IdealWidth();
      const int remainingBands = int(row.size()) - k - 1;
      int w;
      if (remainingBands == 0) {
        w = total - x;
      } else {
        w = band.cx > 0 ? band.cx : grip + ideal + 2 * kBandPad;
        w = qMax(0, qMin(w, total - x - remainingBands * (kGripperWidth + kChevronWidth)));
      }
      band.rect = QRect(x, y, w, rowH);
      int area = qMax(0, w - grip - 2 * kBandPad);
      const bool clipped = ideal > area && (band.style & RBBS_USECHEVRON);
      if (clipped) {
        area = qMax(0, area - kChevronWidth);
        band.chevron->setGeometry(x + w - kChevronWidth - kBandPad, y + kBandPad, kChevronWidth, rowH - 2 * kBandPad);
        band.chevron->show();
      }
      band.childWidth = area;
      band.clip->setGeometry(x + grip + kBandPad, y + kBandPad, area, rowH - 2 * kBandPad);
      band.child->setGeometry(0, 0, qMax(ideal, area), rowH - 2 * kBandPad);
      x += w;
    }
    y += rowH;
  }
  update();
}

void CSizableReBar::SizeToHeight(int height) {
  const QList<QList<int>> rows = Rows();
  if (rows.isEmpty()) return;
  QList<int> shown;
  for (const auto& row : rows) shown += row;
  const int rowH = RowHeight(rows.first());
  const int available = height - (m_locked ? 0 : kEdgeHeight);
  const int wanted = qBound(1, available / qMax(1, rowH), int(shown.size()));
  int current = int(rows.size());
  // More rows: break bands from the end; fewer: join rows from the end.
  for (int k = int(shown.size()) - 1; k > 0 && current < wanted; --k)
    if (!(m_bands[shown[k]].style & RBBS_BREAK)) {
      m_bands[shown[k]].style |= RBBS_BREAK;
      ++current;
    }
  for (int k = int(shown.size()) - 1; k > 0 && current > wanted; --k)
    if (m_bands[shown[k]].style & RBBS_BREAK) {
      m_bands[shown[k]].style &= ~quint32(RBBS_BREAK);
      --current;
    }
  if (current != rows.size()) {
    DoLayout();
    updateGeometry();
    emit LayoutChanged();
  }
}

void CSizableReBar::RecalcLayout() {
  DoLayout();
  updateGeometry();
  emit LayoutChanged();
}

CSizableReBar* CSizableReBar::OfChild(QWidget* child) {
  QWidget* clip = child ? child->parentWidget() : nullptr;
  return clip ? qobject_cast<CSizableReBar*>(clip->parentWidget()) : nullptr;
}

void CSizableReBar::LoadState(QSettings& settings, const QString& section) {
  settings.beginGroup(section);
  const int version = settings.value(QStringLiteral("Version"), -1).toInt();
  const bool locked = settings.value(QStringLiteral("Locked"), 0).toInt() != 0;
  const QString info = settings.value(QStringLiteral("BandStateInfo")).toString();
  settings.endGroup();
  if (version != 1) return;
  m_locked = locked;
  if (!info.isEmpty()) {
    static const QRegularExpression line(
        QStringLiteral("^wID=([0-9A-Fa-f]{1,4}),cx=(-?[0-9]{1,9}),fStyle=([0-9A-Fa-f]{1,8})$"));
    const QStringList lines = info.split(QLatin1Char('\n'));
    for (int i = 0; i < m_bands.size() && i < lines.size(); ++i) {
      const QRegularExpressionMatch m = line.match(lines[i]);
      if (!m.hasMatch()) continue;  // an incomplete line leaves the band as it is
      const int id = m.captured(1).toInt(nullptr, 16);
      const int from = IdToIndex(id);
      if (from != -1 && from != i) m_bands.move(from, i);
      Band& band = m_bands[i];
      band.cx = qMax(0, m.captured(2).toInt());
      band.style = (band.style & ~quint32(RBBS_BREAK | RBBS_HIDDEN)) | m.captured(3).toUInt(nullptr, 16);
    }
  }
  for (Band& band : m_bands) {
    ApplyGripper(band);
    // The child follows a band that the stored layout hides, so that the layout pass
    // does not show the band again.
    const bool shown = !(band.style & RBBS_HIDDEN);
    band.clip->setVisible(shown);
    band.child->setVisible(shown);
  }
  DoLayout();
  updateGeometry();
  emit LayoutChanged();
}

void CSizableReBar::SaveState(QSettings& settings, const QString& section) const {
  QStringList lines;
  for (const Band& band : m_bands)
    lines << QString::asprintf("wID=%04X,cx=%d,fStyle=%08X", unsigned(band.id) & 0xFFFF,
                               band.rect.isNull() ? band.cx : band.rect.width(), band.style);
  settings.beginGroup(section);
  settings.setValue(QStringLiteral("Version"), 1);
  settings.setValue(QStringLiteral("Locked"), m_locked ? 1 : 0);
  settings.setValue(QStringLiteral("BandStateInfo"), lines.join(QLatin1Char('\n')));
  settings.endGroup();
}

CSizableReBar::Band* CSizableReBar::BandAt(const QPoint& pos) {
  for (Band& band : m_bands)
    if (!(band.style & RBBS_HIDDEN) && band.rect.contains(pos)) return &band;
  return nullptr;
}

QMenu* CSizableReBar::BuildContextMenu(const QPoint& pos, QWidget** bandChild) {
  auto* menu = new QMenu(this);
  for (const Band& band : m_bands) {
    if (band.name.isEmpty()) continue;
    QAction* a = menu->addAction(band.name);
    a->setData(band.id);
    a->setCheckable(true);
    a->setChecked(!(band.style & RBBS_HIDDEN));
    a->setEnabled(!band.cannotHide);
  }
  menu->addSeparator();
  QString lockText;
  LoadResString(lockText, 145);
  QAction* lock = menu->addAction(lockText);
  lock->setData(kLockCommand);
  lock->setCheckable(true);
  lock->setChecked(m_locked);
  Band* band = BandAt(pos);
  if (bandChild) *bandChild = band ? band->child : nullptr;
  if (band) AsBandChild(band->child)->OnReBarContextMenu(menu);
  return menu;
}

void CSizableReBar::ExecuteContextCommand(int command, QWidget* bandChild) {
  const int index = command != 0 ? IdToIndex(command) : -1;
  if (index != -1) {
    ShowBand(index, !IsBandShown(index));
  } else if (command == kLockCommand) {
    SetLocked(!m_locked);
  } else if (bandChild) {
    AsBandChild(bandChild)->OnReBarCommand(command);
  }
}

void CSizableReBar::PushChevron(int index, int value) {
  if (index < 0 || index >= m_bands.size()) return;
  Band& band = m_bands[index];
  QRect r = band.chevron->geometry();
  if (!band.chevron->isVisibleTo(this)) r = QRect(band.rect.right() - kChevronWidth, band.rect.top(), kChevronWidth, band.rect.height());
  AsBandChild(band.child)->OnReBarChevronPushed(QRect(mapToGlobal(r.topLeft()), r.size()), value);
}

void CSizableReBar::contextMenuEvent(QContextMenuEvent* event) {
  QWidget* child = nullptr;
  QMenu* menu = BuildContextMenu(event->pos(), &child);
  QAction* chosen = menu->exec(event->globalPos());
  const int command = chosen ? chosen->data().toInt() : 0;
  delete menu;
  ExecuteContextCommand(command, child);
}

QRect CSizableReBar::EdgeRect() const {
  if (m_locked) return {};
  return QRect(0, height() - kEdgeHeight, width(), kEdgeHeight);
}

QRect CSizableReBar::GetGripperRect(int index) const {
  if (index < 0 || index >= m_bands.size()) return {};
  const Band& band = m_bands[index];
  if (band.rect.isNull() || !(band.style & RBBS_GRIPPERALWAYS)) return {};
  return QRect(band.rect.left(), band.rect.top(), kGripperWidth, band.rect.height());
}

void CSizableReBar::ApplyRows(const QList<QList<int>>& rows) {
  QList<Band> ordered;
  for (int r = 0; r < rows.size(); ++r)
    for (int k = 0; k < rows[r].size(); ++k) {
      Band band = m_bands[IdToIndex(rows[r][k])];
      if (k == 0 && r > 0)
        band.style |= RBBS_BREAK;
      else
        band.style &= ~quint32(RBBS_BREAK);
      ordered.append(band);
    }
  // Hidden bands keep their order after the shown ones.
  for (const Band& band : m_bands)
    if (band.style & RBBS_HIDDEN) ordered.append(band);
  m_bands = ordered;
}

void CSizableReBar::DragBand(int index, const QPoint& point, int grabOffset) {
  if (index < 0 || index >= m_bands.size() || (m_bands[index].style & RBBS_HIDDEN)) return;
  const int id = m_bands[index].id;
  QList<QList<int>> rows;  // band ids per row
  int fromRow = -1, fromPos = -1;
  for (const QList<int>& row : Rows()) {
    rows.append(QList<int>());
    for (int i : row) {
      if (i == index) {
        fromRow = int(rows.size()) - 1;
        fromPos = int(rows.last().size());
      }
      rows.last().append(m_bands[i].id);
    }
  }
  if (fromRow < 0) return;
  // The row under the point: -1 above the first, rows.size() below the last.
  int toRow = -1;
  if (point.y() >= 0) {
    toRow = int(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
      const QRect rowRect = m_bands[IdToIndex(rows[r].first())].rect;
      if (point.y() < rowRect.bottom() + 1) {
        toRow = r;
        break;
      }
    }
  }
  const int newLeft = point.x() - grabOffset;
  bool changed = false;
  if (toRow == fromRow) {
    QList<int>& row = rows[fromRow];
    Band& band = m_bands[index];
    if (fromPos > 0 && newLeft < m_bands[IdToIndex(row[fromPos - 1])].rect.left() + kGripperWidth) {
      // Onto the gripper of the band before: the two change places.
      band.cx = band.rect.width();
      row.swapItemsAt(fromPos, fromPos - 1);
      changed = true;
    } else if (fromPos + 1 < row.size() && newLeft >= m_bands[IdToIndex(row[fromPos + 1])].rect.left()) {
      Band& next = m_bands[IdToIndex(row[fromPos + 1])];
      next.cx = next.rect.width();
      row.swapItemsAt(fromPos, fromPos + 1);
      changed = true;
    } else if (fromPos > 0) {
      // The band before takes the room up to the new edge; narrower than its child, it
      // shows its chevron.
      Band& before = m_bands[IdToIndex(row[fromPos - 1])];
      const int minimum = kGripperWidth + kChevronWidth + 2 * kBandPad;
      const int cx = qMax(minimum, newLeft - before.rect.left());
      if (cx != before.rect.width()) {
        before.cx = cx;
        DoLayout();
      }
      return;
    } else {
      return;  // the first band of a row keeps its left edge
    }
  } else {
    const bool alone = rows[fromRow].size() == 1;
    // A band alone in its row dragged just above or below it stays where it is.
    const int last = int(rows.size()) - 1;
    if (alone && ((toRow < 0 && fromRow == 0) || (toRow > last && fromRow == last))) return;
    rows[fromRow].removeAt(fromPos);
    if (rows[fromRow].isEmpty()) {
      rows.removeAt(fromRow);
      if (toRow > fromRow) --toRow;
    }
    m_bands[index].cx = 0;  // its own width again
    if (toRow < 0) {
      rows.prepend(QList<int>{id});
    } else if (toRow >= rows.size()) {
      rows.append(QList<int>{id});
    } else {
      QList<int>& row = rows[toRow];
      int at = 0;
      // After every band that begins left of the dragged band's new left edge.
      while (at < row.size() && m_bands[IdToIndex(row[at])].rect.left() < newLeft) ++at;
      row.insert(at, id);
    }
    changed = true;
  }
  if (changed) {
    ApplyRows(rows);
    DoLayout();
    updateGeometry();
    emit LayoutChanged();
  }
}

void CSizableReBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && EdgeRect().contains(event->pos())) {
    m_sizing = true;
    m_startHeight = height();
    m_startY = int(event->globalPosition().y());
    grabMouse();
    return;
  }
  if (event->button() == Qt::LeftButton && !m_locked) {
    for (int i = 0; i < m_bands.size(); ++i)
      if (GetGripperRect(i).contains(event->pos())) {
        m_dragId = m_bands[i].id;
        m_dragOffset = event->pos().x() - m_bands[i].rect.left();
        grabMouse(Qt::SizeAllCursor);
        return;
      }
  }
  QWidget::mousePressEvent(event);
}

void CSizableReBar::mouseMoveEvent(QMouseEvent* event) {
  if (m_sizing) {
    SizeToHeight(m_startHeight + int(event->globalPosition().y()) - m_startY);
    return;
  }
  if (m_dragId != -1) {
    DragBand(IdToIndex(m_dragId), event->pos(), m_dragOffset);
    return;
  }
  bool overGripper = false;
  for (int i = 0; i < m_bands.size() && !m_locked; ++i) overGripper = overGripper || GetGripperRect(i).contains(event->pos());
  setCursor(EdgeRect().contains(event->pos()) ? Qt::SizeVerCursor : overGripper ? Qt::SizeAllCursor : Qt::ArrowCursor);
  QWidget::mouseMoveEvent(event);
}

void CSizableReBar::mouseReleaseEvent(QMouseEvent* event) {
  if (m_sizing) {
    m_sizing = false;
    releaseMouse();
    return;
  }
  if (m_dragId != -1) {
    // The drag ends: the frame lays itself out for the final rows.
    m_dragId = -1;
    releaseMouse();
    updateGeometry();
    emit LayoutChanged();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void CSizableReBar::resizeEvent(QResizeEvent*) { DoLayout(); }

void CSizableReBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.window());
  for (const Band& band : m_bands) {
    if (band.rect.isNull()) continue;
    // Etched band border.
    p.setPen(pal.mid().color());
    p.drawRect(band.rect.adjusted(0, 0, -1, -1));
    p.setPen(pal.light().color());
    p.drawLine(band.rect.left() + 1, band.rect.top() + 1, band.rect.right() - 1, band.rect.top() + 1);
    if (band.style & RBBS_GRIPPERALWAYS) {
      const int x = band.rect.left() + 3;
      for (int yy = band.rect.top() + 4; yy < band.rect.bottom() - 3; yy += 3) {
        p.fillRect(x, yy, 2, 2, pal.dark());
        p.fillRect(x + 3, yy, 2, 2, pal.dark());
      }
    }
  }
  if (!m_locked) {
    const QRect edge = EdgeRect();
    p.setPen(pal.mid().color());
    p.drawLine(edge.left(), edge.bottom(), edge.right(), edge.bottom());
  }
}
