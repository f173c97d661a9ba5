#include "ToolBarEx.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QStatusTipEvent>
#include <QThread>
#include <QToolButton>
#include <QtEndian>
#include <utility>

#include "CustomizeDialog.h"
#include "DropDownButtonAccessible.h"
#include "ToolBarPopup.h"
#include "ToolbarResources.h"
#include "core/AppCore.h"
#include "core/StringTable.h"

namespace {
constexpr int kRecordSize = 4;
constexpr int kHeaderSize = 8;

void LogLine(const QString& text) {
  if (KovAppCore* app = GetAppCore())
    app->LogError(text);
  else
    qWarning("%s", qPrintable(text));
}

QRgb ColourRefToRgb(quint32 c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Gives the drop-down buttons of every CToolBarEx their drop-down interface. A button is asked for
// as it is added to the bar, before it has its menu: the bar tells which commands have one.
QAccessibleInterface* DropDownButtonFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("QToolButton")) return nullptr;
  auto* button = qobject_cast<QToolButton*>(object);
  auto* bar = button ? qobject_cast<CToolBarEx*>(button->parentWidget()) : nullptr;
  if (!bar) return nullptr;
  const QAction* a = button->defaultAction();
  if (!a || !bar->HasDropDown(a->data().toInt())) return nullptr;
  return new CDropDownButtonAccessible(button);
}
}  // namespace

CToolBarEx::CToolBarEx(QWidget* parent) : QToolBar(parent) {
  setMovable(false);
  setFloatable(false);
  setObjectName(QStringLiteral("ToolBarEx"));
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(&DropDownButtonFactory);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
}

CToolBarEx::~CToolBarEx() = default;

bool CToolBarEx::HasDropDown(int command) const {
  for (const ToolBarButtonDef& d : m_defs)
    if (!d.IsSeparator() && d.command == command && (d.style & BTNS_DROPDOWN)) return true;
  return false;
}

void CToolBarEx::SetBitmaps(int smallNormal, int smallHot, int smallDisabled, int largeNormal, int largeHot,
                            int largeDisabled, int defaultIconOption, quint32 maskColour) {
  const int ids[6] = {smallNormal, smallHot, smallDisabled, largeNormal, largeHot, largeDisabled};
  std::copy(ids, ids + 6, m_bitmaps);
  m_defaultIconOption = defaultIconOption;
  m_maskColour = maskColour;
  SetIconOptions(defaultIconOption, true);
}

void CToolBarEx::SetButtons(const QList<ToolBarButtonDef>& definitions, int defaultTextOption) {
  m_defs = definitions;
  m_current.clear();
  qDeleteAll(m_actions);
  m_actions.clear();
  for (int i = 0; i < m_defs.size(); ++i) {
    const ToolBarButtonDef& d = m_defs[i];
    if (!d.IsSeparator() && !m_actions.contains(d.command)) {
      auto* a = new QAction(this);
      a->setData(d.command);
      a->setIcon(GetButtonIcon(d.image));
      const int command = d.command;
      connect(a, &QAction::triggered, this, [this, command] { emit CommandTriggered(command); });
      m_actions.insert(d.command, a);
    }
    if (d.initiallyVisible) m_current.append(d.IsSeparator() ? -1 : i);
  }
  m_defaultTextOption = defaultTextOption;
  SetTextOptions(defaultTextOption, true);
}

QString CToolBarEx::GetButtonText(int command) const {
  QString text;
  LoadResString(text, command);
  const int nl = text.indexOf(QLatin1Char('\n'));
  return nl >= 0 ? text.mid(nl + 1) : QString();
}

bool CToolBarEx::ShouldShowTooltip(int command) const {
  switch (m_textOption) {
    case 1: return !HasTextOnRight(command);
    case 2: return true;
    default: return false;
  }
}

void CToolBarEx::SetTextOptions(int option, bool apply) {
  m_textOption = option;
  for (const ToolBarButtonDef& d : m_defs) {
    if (d.IsSeparator()) continue;
    if (QAction* a = m_actions.value(d.command)) {
      a->setText(GetButtonText(d.command));
      a->setToolTip(GetButtonTip(d.command));
    }
  }
  if (apply) {
    ReloadButtons();
    UpdateBandSize();
  }
}

QImage CToolBarEx::StripFor(int id) const {
  if (id == -1) return {};
  const QImage strip = LoadToolbarBitmap(id);
  return strip.isNull() ? strip : ApplyMaskColour(strip, ColourRefToRgb(m_maskColour));
}

QIcon CToolBarEx::GetButtonIcon(int image) const {
  const int base = m_iconOption == 0 ? 0 : 3;
  const int cell = GetImageSize().width();
  QIcon icon;
  const QImage normal = StripCell(StripFor(m_bitmaps[base]), cell, image);
  if (normal.isNull()) return icon;
  icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
  const QImage hot = StripCell(StripFor(m_bitmaps[base + 1]), cell, image);
  if (!hot.isNull()) icon.addPixmap(QPixmap::fromImage(hot), QIcon::Active);
  const QImage disabled = StripCell(StripFor(m_bitmaps[base + 2]), cell, image);
  if (!disabled.isNull()) icon.addPixmap(QPixmap::fromImage(disabled), QIcon::Disabled);
  return icon;
}

void CToolBarEx::SetIconOptions(int option, bool apply) {
  m_iconOption = option;
  setIconSize(GetImageSize());
  for (const ToolBarButtonDef& d : m_defs)
    if (!d.IsSeparator())
      if (QAction* a = m_actions.value(d.command)) a->setIcon(GetButtonIcon(d.image));
  if (apply) {
    ReloadButtons();
    UpdateBandSize();
  }
}

void CToolBarEx::SetDropDownMenu(int command, QMenu* menu) {
  m_dropDownMenus.insert(command, menu);
  ReloadButtons();
}

void CToolBarEx::ReloadButtons() {
  QList<QPointer<QWidget>> taken;
  for (QAction* a : actions())
    if (QWidget* w = widgetForAction(a)) taken.append(w);
  for (QAction* a : actions())
    if (a->isSeparator()) delete a;
  clear();
  // The toolbar hides the buttons and separators it takes away and leaves their deletion to
  // the event loop. Taken away before the program's event loop runs (while the frame is
  // built and its saved layout applied), Qt keeps them until that loop ends: hidden copies
  // of every button, still the toolbar's children and listed on the accessibility bus. No
  // event can be under way to them then, so they go at once.
  if (QThread::currentThread()->loopLevel() == 0)
    for (const QPointer<QWidget>& w : taken) delete w.data();
  for (int index : m_current) {
    if (index < 0 || index >= m_defs.size() || m_defs[index].IsSeparator()) {
      addSeparator();
      continue;
    }
    const ToolBarButtonDef& d = m_defs[index];
    QAction* a = m_actions.value(d.command);
    if (!a) continue;
    addAction(a);
    auto* button = qobject_cast<QToolButton*>(widgetForAction(a));
    if (!button) continue;
    button->installEventFilter(this);
    button->setIconSize(GetImageSize());
    button->setMaximumWidth(QWIDGETSIZE_MAX);
    switch (m_textOption) {
      case 0:
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setMaximumWidth(kMaxTextButtonWidth);
        break;
      case 1:
        button->setToolButtonStyle(HasTextOnRight(d.command) ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        break;
      default:
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        break;
    }
    if (d.style & BTNS_DROPDOWN) {
      button->setPopupMode(QToolButton::MenuButtonPopup);
      if (QMenu* menu = m_dropDownMenus.value(d.command)) button->setMenu(menu);
    }
  }
}

bool CToolBarEx::eventFilter(QObject* watched, QEvent* event) {
  auto* button = qobject_cast<QToolButton*>(watched);
  if (!button) return QToolBar::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ToolTip:
      if (QAction* a = button->defaultAction(); a && !ShouldShowTooltip(a->data().toInt())) return true;
      break;
    case QEvent::StatusTip:
      FollowButtonTip(button, static_cast<QStatusTipEvent*>(event)->tip());
      break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::EnabledChange:
    case QEvent::WindowBlocked:
    case QEvent::ParentChange:
      if (button == m_tipButton) CheckButtonTip();
      break;
    default:
      break;
  }
  return QToolBar::eventFilter(watched, event);
}

void CToolBarEx::FollowButtonTip(QToolButton* button, const QString& tip) {
  // A button's own prompt comes from its Enter; an empty one from its Leave, and any other
  // text through the button (the items of its drop-down menu) replaces the prompt.
  if (!tip.isEmpty() && tip == button->statusTip()) {
    if (m_tipButton != button) {
      if (m_tipButton) disconnect(m_tipButton, &QObject::destroyed, this, nullptr);
      connect(button, &QObject::destroyed, this, &CToolBarEx::CheckButtonTip);
    }
    m_tipButton = button;
    m_shownTip = tip;
    emit ButtonTipShown(tip);
  } else if (button == m_tipButton) {
    disconnect(m_tipButton, &QObject::destroyed, this, nullptr);
    m_tipButton = nullptr;
    m_shownTip.clear();
  }
}

bool CToolBarEx::IsUnderPointer(const QToolButton* button) const {
  if (!button || !button->isVisible()) return false;
  const QWidget* window = button->window();
  // A modal window or a pop-up of another window takes the pointer from the button.
  if (const QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) return false;
  if (const QWidget* popup = QApplication::activePopupWidget(); popup && popup != window) return false;
  const QPoint at = button->mapFromGlobal(QCursor::pos());
  return button->visibleRegion().contains(at);
}

void CToolBarEx::CheckButtonTip() {
  if (m_shownTip.isEmpty() || IsUnderPointer(m_tipButton)) return;
  if (m_tipButton) disconnect(m_tipButton, &QObject::destroyed, this, nullptr);
  m_tipButton = nullptr;
  const QString tip = std::exchange(m_shownTip, QString());
  emit ButtonTipGone(tip);
}

void CToolBarEx::UpdateBandSize() {
  if (layout()) {
    layout()->invalidate();
    layout()->activate();
  }
  adjustSize();
  if (CSizableReBar* rebar = CSizableReBar::OfChild(this)) rebar->RecalcLayout();
  update();
  emit ToolbarChanged();
}

int CToolBarEx::IdealWidth() const { return sizeHint().width(); }
int CToolBarEx::MinimumBandHeight() const { return sizeHint().height(); }

void CToolBarEx::SetCurrentButtons(const QList<int>& definitionIndexes) {
  m_current.clear();
  for (int index : definitionIndexes)
    if (index == -1 || (index >= 0 && index < m_defs.size())) m_current.append(index);
  ReloadButtons();
  UpdateBandSize();
}

void CToolBarEx::ResetToDefaults() {
  m_current.clear();
  for (int i = 0; i < m_defs.size(); ++i)
    if (m_defs[i].initiallyVisible) m_current.append(m_defs[i].IsSeparator() ? -1 : i);
  SetIconOptions(m_defaultIconOption, false);
  SetTextOptions(m_defaultTextOption, false);
  ReloadButtons();
  UpdateBandSize();
}

QByteArray CToolBarEx::SaveStateData() const {
  QByteArray data(kHeaderSize + kRecordSize * m_current.size(), '\0');
  char* p = data.data();
  qToLittleEndian<qint32>(m_textOption, p);
  qToLittleEndian<qint32>(m_iconOption, p + 4);
  p += kHeaderSize;
  for (int index : m_current) {
    const bool separator = index < 0 || index >= m_defs.size() || m_defs[index].IsSeparator();
    qToLittleEndian<qint32>(separator ? -1 : m_defs[index].command, p);
    p += kRecordSize;
  }
  return data;
}

bool CToolBarEx::RestoreStateData(const QByteArray& data) {
  if (data.size() < kHeaderSize || (data.size() - kHeaderSize) % kRecordSize != 0) {
    LogLine(QStringLiteral("Saved toolbar layout ignored: %1 bytes is not a whole number of button records.")
                .arg(data.size()));
    return false;
  }
  const char* p = data.constData();
  const qint32 text = qFromLittleEndian<qint32>(p);
  const qint32 icon = qFromLittleEndian<qint32>(p + 4);
  if (text < 0 || text > 2) {
    LogLine(QStringLiteral("Saved toolbar layout ignored: unknown text option %1.").arg(text));
    return false;
  }
  const int count = (data.size() - kHeaderSize) / kRecordSize;
  QList<int> buttons;
  for (int i = 0; i < count; ++i) {
    const qint32 command = qFromLittleEndian<qint32>(p + kHeaderSize + i * kRecordSize);
    if (command == -1) {
      buttons.append(-1);
      continue;
    }
    int found = -1;
    for (int d = 0; d < m_defs.size() && found < 0; ++d)
      if (!m_defs[d].IsSeparator() && m_defs[d].command == command) found = d;
    if (found < 0 || buttons.contains(found)) {
      LogLine(QStringLiteral("Saved toolbar layout: button %1 skipped (unknown or repeated command).").arg(command));
      continue;
    }
    buttons.append(found);
  }
  SetTextOptions(text, false);
  SetIconOptions(icon, false);
  if (count > 0) m_current = buttons;
  ReloadButtons();
  UpdateBandSize();
  return true;
}

void CToolBarEx::LoadState(QSettings& settings, const QString& section) {
  const QString key = section + QStringLiteral("/ToolbarStateInfo");
  if (!settings.contains(key)) return;
  RestoreStateData(settings.value(key).toByteArray());
}

void CToolBarEx::SaveState(QSettings& settings, const QString& section) const {
  settings.setValue(section + QStringLiteral("/ToolbarStateInfo"), SaveStateData());
}

void CToolBarEx::Customize() {
  CCustomizeDialog dialog(this);
  m_customizeDialog = &dialog;
  dialog.exec();
  m_customizeDialog = nullptr;
  ReloadButtons();
  UpdateBandSize();
}

QList<QAction*> CToolBarEx::GetClippedActions() const {
  QList<QAction*> clipped;
  const int visible = parentWidget() ? parentWidget()->width() : width();
  for (QAction* a : actions()) {
    if (a->isSeparator() || !a->isVisible()) continue;
    if (QWidget* w = widgetForAction(a); w && w->geometry().right() >= visible) clipped.append(a);
  }
  return clipped;
}

void CToolBarEx::OnReBarChevronPushed(const QRect& chevronRect, int value) {
  Q_UNUSED(value)
  CToolBarPopup popup(this);
  popup.ShowPopup(chevronRect.bottomLeft(), chevronRect);
}

void CToolBarEx::OnReBarContextMenu(QMenu* menu) {
  QString text;
  LoadResString(text, 142);
  QAction* a = menu->addAction(text);
  a->setData(kCustomizeCommand);
  a->setEnabled(m_adjustable);
}

void CToolBarEx::OnReBarCommand(int command) {
  if (command == kCustomizeCommand && m_adjustable) Customize();
}
