#include "OwnerDrawButton.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOption>
#include <QUrl>

namespace {
std::function<bool(const QUrl&)>& LinkOpener() {
  static std::function<bool(const QUrl&)> opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return opener;
}
QRgb Sys(QPalette::ColorRole role) { return QApplication::palette().color(role).rgb(); }

QPixmap MapPixels(const QPixmap& icon, QRgb (*map)(QRgb)) {
  if (icon.isNull()) return {};
  QImage img = icon.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = line[x];
      if ((c & 0xFFFFFF) == 0) continue;  // black stays black
      line[x] = (map(c) & 0xFFFFFF) | (c & 0xFF000000u);
    }
  }
  return QPixmap::fromImage(img);
}
}  // namespace

COwnerDrawButton::COwnerDrawButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  setAttribute(Qt::WA_Hover);
  ResetColors(false);
  connect(this, &QPushButton::clicked, this, &COwnerDrawButton::OnClicked);
}

COwnerDrawButton::~COwnerDrawButton() = default;

void COwnerDrawButton::SetLinkOpener(std::function<bool(const QUrl&)> opener) { LinkOpener() = std::move(opener); }

QPixmap COwnerDrawButton::MakeGreyIcon(const QPixmap& icon) {
  return MapPixels(icon, [](QRgb c) {
    const int g = int(0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c));
    return qRgb(g, g, g);
  });
}

QPixmap COwnerDrawButton::MakeDimmedIcon(const QPixmap& icon) {
  return MapPixels(icon, [](QRgb c) {
    auto d = [](int v) { return int(v - 0.25 * v); };
    return qRgb(d(qRed(c)), d(qGreen(c)), d(qBlue(c)));
  });
}

int COwnerDrawButton::SetIcons(const QPixmap& first, const QPixmap& second, int secondKind) {
  m_first = QPixmap();
  m_second = QPixmap();
  if (first.isNull()) {
    update();
    return ODB_ERR_RESOURCE;
  }
  m_first = first;
  if (secondKind == ODB_ICON_GREY)
    m_second = MakeGreyIcon(first);
  else if (secondKind == ODB_ICON_DIMMED)
    m_second = MakeDimmedIcon(first);
  else
    m_second = second;
  update();
  return ODB_OK;
}

int COwnerDrawButton::SetFlat(bool flat, bool repaint) {
  m_flat = flat;
  if (repaint) update();
  return ODB_OK;
}

int COwnerDrawButton::SetDrawBorder(bool draw, bool repaint) {
  m_drawBorder = draw;
  if (repaint) update();
  return ODB_OK;
}

int COwnerDrawButton::SetImagePosition(int position, bool repaint) {
  if (position < 0 || position > 3) return ODB_ERR_POSITION;
  m_imagePosition = position;
  if (repaint) update();
  return ODB_OK;
}

int COwnerDrawButton::SetPushOffset(int style, bool repaint) {
  if (style == 0)
    m_pushOffset = {1, 1};
  else if (style == 1)
    m_pushOffset = {0, 2};
  else
    return ODB_ERR_PUSH_STYLE;
  if (repaint) update();
  return ODB_OK;
}

void COwnerDrawButton::ResetColors(bool repaint) {
  const QRgb face = Sys(QPalette::Button) & 0xFFFFFF;
  const QRgb text = Sys(QPalette::ButtonText) & 0xFFFFFF;
  for (int i = 0; i < 6; ++i) m_colours[i] = (i % 2 == 0) ? face : text;
  if (repaint) update();
}

int COwnerDrawButton::ShiftStateColor(int index, int shade, bool repaint) {
  if (index < 0 || index > 5) return ODB_ERR_INDEX;
  if (shade < -255 || shade > 255) return ODB_ERR_SHADE;
  const QRgb c = m_colours[index];
  const int r = qRed(c), g = qGreen(c), b = qBlue(c);
  const int amount = shade > 0 ? qMin(qMin(shade, 255 - r), qMin(255 - g, 255 - b)) : qMax(qMax(shade, -r), qMax(-g, -b));
  m_colours[index] = qRgb(r + amount, g + amount, b + amount) & 0xFFFFFF;
  if (repaint) update();
  return ODB_OK;
}

void COwnerDrawButton::SetChecked(bool checked, bool repaint) {
  if (!m_checkBoxMode) return;
  m_checked = checked;
  if (repaint) update();
}

void COwnerDrawButton::SetTooltipText(const QString& text, bool activate) {
  if (text.isEmpty()) return;
  setToolTip(activate ? text : QString());
}

void COwnerDrawButton::SetLink(const QString& link) { m_link = link.left(259); }

bool COwnerDrawButton::IsSafeLink(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

int COwnerDrawButton::SetDropDownMenu(int menuId, int drawStyle, int toolbarId, int iconWidth, int iconHeight,
                                      QRgb maskColour, bool repaint) {
  m_menu.reset();
  if (menuId != 0) {
    BCMenu::SetDrawStyle(drawStyle);
    auto menu = std::make_unique<BCMenu>();
    if (!menu->LoadMenu(menuId)) return ODB_ERR_RESOURCE;
    if (toolbarId != 0) {
      menu->SetImageMaskColour(maskColour);
      menu->SetIconSize(iconWidth, iconHeight);
      if (!menu->LoadToolbarImages(toolbarId)) return ODB_ERR_RESOURCE;
    }
    m_menu = std::move(menu);
  }
  if (repaint) update();
  return ODB_OK;
}

void COwnerDrawButton::SizeToContent() {
  if (m_first.isNull()) return;
  m_margin = QMargins();
  setFixedSize(m_first.deviceIndependentSize().toSize());
}

bool COwnerDrawButton::DrawnPressed() const {
  if (m_checkBoxMode) return isDown() || m_checked;
  return isDown() || m_menuShowing;
}

void COwnerDrawButton::OnClicked() {
  setFocus(Qt::MouseFocusReason);
  if (m_checkBoxMode) {
    m_checked = !m_checked;
    update();
    return;
  }
  if (m_menu) {
    COwnerDrawnMenuBase* popup = m_menu->GetSubMenu(0);
    if (!popup) return;
    m_menuShowing = true;
    repaint();
    if (m_dropDownCallback) m_dropDownCallback(popup->GetMenu());
    QAction* chosen = popup->GetMenu()->exec(mapToGlobal(rect().bottomLeft()));
    m_menuShowing = false;
    update();
    if (chosen && chosen->data().toInt() != 0) {
      const int command = chosen->data().toInt();
      QMetaObject::invokeMethod(this, [this, command] { emit MenuCommand(command); }, Qt::QueuedConnection);
    }
    return;
  }
  if (!m_link.isEmpty()) {
    if (IsSafeLink(m_link))
      LinkOpener()(QUrl(m_link, QUrl::StrictMode));
    else
      qWarning("Link not opened (only web and mail links are): %s", qPrintable(m_link));
  }
}

void COwnerDrawButton::enterEvent(QEnterEvent* event) {
  QPushButton::enterEvent(event);
  if (!m_flat || ((QApplication::mouseButtons() & Qt::LeftButton) && !m_hover)) return;
  if (!m_hover) {
    m_hover = true;
    update();
  }
}

void COwnerDrawButton::EndHover() {
  if (m_flat && m_hover) {
    m_hover = false;
    update();
  }
}

void COwnerDrawButton::leaveEvent(QEvent* event) {
  QPushButton::leaveEvent(event);
  EndHover();
}

void COwnerDrawButton::focusOutEvent(QFocusEvent* event) {
  QPushButton::focusOutEvent(event);
  EndHover();
}

void COwnerDrawButton::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    EndHover();
    if (QWidget* p = parentWidget()) {
      // The focus moves on to the parent's next tab item (or the parent).
      QWidget* next = nextInFocusChain();
      if (next && next != this && p->isAncestorOf(next) && next->isEnabled())
        next->setFocus(Qt::TabFocusReason);
      else
        p->setFocus(Qt::OtherFocusReason);
    }
  } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
    EndHover();
  } else if (event->type() == QEvent::PaletteChange) {
    ResetColors(true);
  }
}

QPixmap COwnerDrawButton::CurrentIcon() const {
  const bool pressed = DrawnPressed();
  const bool firstShown = m_checkBoxMode ? pressed : (pressed || m_hover);
  if (firstShown || m_second.isNull()) return m_first;
  return m_second;
}

QRect COwnerDrawButton::LayoutImage(bool hasCaption, const QRect& item, QRect& caption, bool pressed, QSize image) const {
  const int w = image.width(), h = image.height();
  const int W = item.width(), H = item.height();
  QRect r = item;
  switch (m_imagePosition) {
    case 0:
      if (hasCaption) {
        r.setLeft(r.left() + m_margin.left());
        caption.setLeft(caption.left() + w + m_margin.left());
      } else {
        r.setLeft(r.left() + (W - w) / 2);
      }
      r.setTop(r.top() + (H - h) / 2);
      break;
    case 1:
      r.setLeft(r.left() + (W - w) / 2);
      if (hasCaption) {
        r.setTop(m_margin.top());
        caption.setTop(caption.top() + h);
      } else {
        r.setTop(r.top() + (H - h) / 2);
      }
      break;
    case 2:
      if (hasCaption) {
        caption.setRight(caption.width() - w - m_margin.left());
        caption.setLeft(m_margin.left());
        r.setLeft(rect().right() + 1 - w - m_margin.left());
        r.setTop(r.top() + (H - h) / 2);
      } else {
        r.setLeft(r.left() + (W - w) / 2);
      }
      break;
    default:
      break;
  }
  r.setSize(image);
  if (pressed && !m_checkBoxMode) r.translate(m_pushOffset);
  return r;
}

void COwnerDrawButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool pressed = DrawnPressed();
  const bool focused = hasFocus();
  const bool disabled = !isEnabled();
  QRect item = rect();
  // Background.
  if (!m_flat && (focused || isDefault())) {
    p.setPen(Qt::black);
    p.drawRect(item.adjusted(0, 0, -1, -1));
    item.adjust(1, 1, -1, -1);
  }
  const bool hot = m_hover || pressed;
  const int pair = hot ? ODB_COLOR_HOT_BK : (focused ? ODB_COLOR_FOCUS_BK : ODB_COLOR_IDLE_BK);
  p.fillRect(item, QColor::fromRgb(m_colours[pair]));
  // Frame.
  const QColor light = palette().color(QPalette::Light), shadow = palette().color(QPalette::Dark);
  auto draw3d = [&](const QColor& topLeft, const QColor& bottomRight) {
    p.setPen(topLeft);
    p.drawLine(item.topLeft(), item.topRight());
    p.drawLine(item.topLeft(), item.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(item.bottomLeft(), item.bottomRight());
    p.drawLine(item.topRight(), item.bottomRight());
  };
  if (pressed) {
    if (m_flat) {
      if (m_drawBorder) draw3d(shadow, light);
    } else {
      p.setPen(shadow);
      p.drawRect(item.adjusted(0, 0, -1, -1));
    }
  } else if (m_flat) {
    if (m_hover && m_drawBorder) draw3d(light, shadow);
  } else {
    draw3d(light, palette().color(QPalette::Shadow));
    p.setPen(shadow);
    p.drawLine(item.left() + 1, item.bottom() - 1, item.right() - 1, item.bottom() - 1);
    p.drawLine(item.right() - 1, item.top() + 1, item.right() - 1, item.bottom() - 1);
  }
  // Icon and caption.
  const QString caption = text();
  QRect captionRect = item;
  if (!m_first.isNull()) {
    const QPixmap icon = CurrentIcon();
    const QRect at = LayoutImage(!caption.isEmpty(), item, captionRect, pressed, icon.deviceIndependentSize().toSize());
    if (disabled)
      p.drawPixmap(at.topLeft(), MakeGreyIcon(icon));
    else
      p.drawPixmap(at.topLeft(), icon);
  }
  if (!caption.isEmpty()) {
    if (pressed && !m_checkBoxMode) captionRect.translate(m_pushOffset);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    if (disabled) {
      p.setPen(light);
      p.drawText(captionRect.translated(1, 1), flags, caption);
      p.setPen(shadow);
      p.drawText(captionRect, flags, caption);
    } else {
      const int textIndex = hot ? ODB_COLOR_HOT_TEXT : (focused ? ODB_COLOR_FOCUS_TEXT : ODB_COLOR_IDLE_TEXT);
      p.setPen(QColor::fromRgb(m_colours[textIndex]));
      p.drawText(captionRect, flags, caption);
    }
  }
  if (!m_flat && focused) {
    QStyleOptionFocusRect fr;
    fr.initFrom(this);
    fr.rect = item.adjusted(3, 3, -3, -3);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, &p, this);
  }
}
