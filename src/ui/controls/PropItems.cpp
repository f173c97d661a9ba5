#include "PropItems.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

#include "PropWnd.h"

namespace {

constexpr int kMargin = 4;

// The program's choosers: Qt's dialogs.
class QtDialogProvider : public EPropDialogProvider {
 public:
  bool ChooseFont(QFont& font) override {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font);
    if (ok) font = chosen;
    return ok;
  }
  bool ChooseColor(ZvColorRef& colour) override {
    const QColor c = QColorDialog::getColor(Qt::black);
    if (!c.isValid()) return false;
    colour = EPropWnd::FromQColor(c);
    return true;
  }
  bool ChooseFile(const QString& filter, QString& path) override {
    const QString chosen = QFileDialog::getOpenFileName(nullptr, QString(), QString(), filter);
    if (chosen.isEmpty()) return false;
    path = chosen;
    return true;
  }
  bool ChooseFolder(const QString& title, QString& path) override {
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, title);
    if (chosen.isEmpty()) return false;
    path = chosen;
    return true;
  }
};

EPropDialogProvider* g_provider = nullptr;

}  // namespace

void EPropSetDialogProvider(EPropDialogProvider* provider) { g_provider = provider; }

EPropDialogProvider& EPropDialogs() {
  static QtDialogProvider qtDialogs;
  return g_provider ? *g_provider : qtDialogs;
}

// --- Base ------------------------------------------------------------------------------------

EBaseProperty::EBaseProperty(EPropOwner* owner, const QString& name, void* valueAddress, bool editable)
    : m_name(name), m_editable(editable), m_owner(owner), m_value(valueAddress) {}

EBaseProperty::~EBaseProperty() = default;

bool EBaseProperty::OnCommand(EPropWnd*, int) { return false; }

int EBaseProperty::GetValueWidth(const QFontMetrics&) const { return 50; }

void EBaseProperty::Draw(QPainter& p, EPropWnd* list) { p.fillRect(m_rowRect, EPropWnd::ToQColor(list->GetValueBackground())); }

bool EBaseProperty::IsEnabled() const {
  return m_value != nullptr && m_editable && m_owner != nullptr && m_owner->IsValueEnabled(m_value);
}

ZvColorRef EBaseProperty::GetBackColor(const EPropWnd* list) const {
  return m_controlsCreated ? list->GetShadeColor() : list->GetFaceColor();
}

bool EBaseProperty::IsGreater(const EBaseProperty* other) const {
  if (!other) return true;
  double a = 0, b = 0;
  if (GetNumber(&a) && other->GetNumber(&b)) return a > b;
  return GetSortText().compare(other->GetSortText(), Qt::CaseSensitive) > 0;
}

bool EBaseProperty::Propose(const void* newValue) const {
  return m_value != nullptr && m_owner != nullptr && m_owner->AcceptChange(m_value, newValue);
}

// --- Icon, text and button -------------------------------------------------------------------

EIconTextButtonProperty::~EIconTextButtonProperty() { EIconTextButtonProperty::DestroyControls(); }

QString EIconTextButtonProperty::GetTextValue() const {
  return QStringLiteral("Please override GetTextValue() in your EIconTextButtonProperty class");
}

void EIconTextButtonProperty::DrawIcon(QPainter& p, EPropWnd*, const QRect& r) {
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

int EIconTextButtonProperty::GetHeight(const QFontMetrics& fm) const {
  QString text = GetTextValue();
  if (text.isEmpty()) text = QStringLiteral("Q");
  return fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, text).height() + 6;
}

int EIconTextButtonProperty::GetValueWidth(const QFontMetrics& fm) const {
  const int icon = GetIconWidth();
  return (icon > 0 ? kMargin + icon : 0) + kMargin + fm.horizontalAdvance(GetTextValue()) + kMargin +
         (HasButton() ? m_buttonWidth + kMargin : 0);
}

QString EIconTextButtonProperty::EditText() const { return m_edit ? m_edit->text() : QString(); }

void EIconTextButtonProperty::Draw(QPainter& p, EPropWnd* list) {
  const QRect r = m_rowRect;
  const int right = r.left() + r.width();
  const int bottom = r.top() + r.height();
  m_iconWidth = GetIconWidth();
  const int x0 = r.left() + kMargin;
  const int iconRight = x0 + m_iconWidth;
  const int textLeft = m_iconWidth > 0 ? iconRight + kMargin : x0;
  int buttonLeft = right, buttonRight = right;
  const QPoint offset = list->ScrollOffset();
  if (HasButton() && m_controlsCreated) {
    // The button stays inside the client area while the list is scrolled sideways.
    buttonRight = std::min(list->ClientWidth() + offset.x(), right);
    buttonLeft = buttonRight - m_buttonWidth;
  }
  const int textRight = buttonLeft - kMargin;
  m_iconRect = QRect(QPoint(x0, r.top() + 3), QPoint(x0 + m_iconWidth - 1, r.top() + 3 + m_iconWidth - 1));
  m_textRect = QRect(QPoint(textLeft, r.top() + 3), QPoint(textRight - 1, bottom - 3 - 1));
  m_buttonRect = QRect(QPoint(buttonLeft, r.top()), QPoint(buttonRight - 1, bottom - 1));
  const bool enabled = IsEnabled();
  p.fillRect(r, EPropWnd::ToQColor(enabled ? list->GetValueBackground() : list->GetFaceColor()));
  if (m_iconWidth > 0) DrawIcon(p, list, m_iconRect);
  if (HasEdit() && m_controlsCreated && enabled && m_edit) {
    // The list paints in content coordinates; its child windows live in client ones.
    m_edit->setGeometry(m_textRect.translated(-offset).adjusted(0, 0, 1, 0));
    // A value changed underneath the edit (by its owner) shows; what the user is typing
    // stays until it is committed or dropped.
    const QString value = GetTextValue();
    if (value != m_startText) {
      m_startText = value;
      m_edit->setText(value);
    }
    if (!m_edit->hasFocus()) m_edit->selectAll();
  } else {
    p.setPen(enabled ? QColor(Qt::black) : EPropWnd::ToQColor(list->GetShadeColor() - 0x404040));
    const QString text = GetTextValue();
    if (m_textRect.width() > 0 && !text.isEmpty()) {
      const QString fitted = list->FitText(text, m_textRect.width());
      int flags = Qt::AlignTop | Qt::TextDontClip;
      if (m_alignment == 1) flags |= Qt::AlignHCenter;
      if (m_alignment == 2 && fitted == text) flags |= Qt::AlignRight;
      if (!(flags & (Qt::AlignHCenter | Qt::AlignRight))) flags |= Qt::AlignLeft;
      p.drawText(m_textRect, flags, fitted);
    }
    p.setPen(Qt::black);
  }
  if (HasButton() && m_controlsCreated && enabled && m_button) m_button->setGeometry(m_buttonRect.translated(-offset));
}

void EIconTextButtonProperty::CreateControls(EPropWnd* list) {
  m_list = list;
  m_startText = GetTextValue();
  const QPoint offset = list->ScrollOffset();
  QWidget* host = list->viewport();
  if (HasEdit() && IsEnabled()) {
    auto* edit = new EPropEdit(host);
    edit->setProperty("propControlId", EPropWnd::kEditId);
    edit->setFrame(false);
    edit->setFont(list->GetFont());
    edit->setTextMargins(0, 0, 0, 0);
    if (m_alignment == 1) edit->setAlignment(Qt::AlignHCenter);
    if (m_alignment == 2) edit->setAlignment(Qt::AlignRight);
    edit->setGeometry(m_textRect.translated(-offset));
    edit->setText(m_startText);
    edit->setAccessibleName(GetName());
    edit->show();
    edit->setFocus();
    m_edit = edit;
  }
  if (HasButton() && IsEnabled()) {
    auto* button = new QPushButton(QStringLiteral("..."), host);
    button->setProperty("propControlId", EPropWnd::kButtonId);
    button->setFont(list->GetFont());
    button->setGeometry(m_buttonRect.translated(-offset));
    button->setFocusPolicy(Qt::StrongFocus);
    // Named for assistive technology after the item it belongs to.
    button->setAccessibleName(GetName());
    QObject::connect(button, &QPushButton::clicked, list, [list] { list->OnCommand(EPropWnd::kButtonId); });
    button->show();
    if (!m_edit) button->setFocus();
    m_button = button;
  }
  m_controlsCreated = true;
}

void EIconTextButtonProperty::DestroyControls() {
  if (m_edit) {
    // Leaving a focused edit is the end of its editing: the loss of focus commits it
    // while the item is still the selected one.
    if (m_list && !m_list->IsClosing() && m_edit && m_edit->hasFocus()) m_list->setFocus();
    if (EPropEdit* edit = m_edit) {
      m_edit = nullptr;
      edit->hide();
      edit->deleteLater();
    }
  }
  if (QPushButton* button = m_button) {
    m_button = nullptr;
    button->hide();
    button->deleteLater();
  }
  m_controlsCreated = false;
}

// --- Strings ---------------------------------------------------------------------------------

QString EStringProperty::GetTextValue() const { return Value() ? *Value() : QString(); }

bool EStringProperty::ApplyEditText() {
  if (!Value() || !m_edit) return false;
  const QString text = EditText();
  if (text == *Value()) return false;
  if (!Propose(&text)) return false;
  *Value() = text;
  return true;
}

EStaticTextProperty::EStaticTextProperty(EPropOwner* owner, const QString& name, const char* text, int length)
    : EIconTextButtonProperty(owner, name, const_cast<char*>(text), false), m_text(text), m_length(length) {}

QString EStaticTextProperty::GetTextValue() const {
  if (!m_text) return QString();
  // Never past the terminator, whatever length was given.
  const size_t limit = m_length > 0 ? size_t(m_length) : SIZE_MAX;
  const size_t n = strnlen(m_text, limit);
  return QString::fromLatin1(m_text, qsizetype(n));
}

// --- Multi-line text and its popup -------------------------------------------------------------

EPropTextPopup::EPropTextPopup(EMultiLineProperty* item, EPropWnd* list, const QString& caption, const QString& text,
                               const QPoint& corner)
    : QWidget(list, Qt::Window), m_item(item) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(caption);
  m_edit = new QPlainTextEdit(this);
  m_edit->setObjectName(QStringLiteral("PopupEdit"));
  m_edit->setFont(list->GetFont());
  m_edit->setPlainText(text);
  m_bar = new QLabel(this);
  m_bar->setFrameShape(QFrame::Panel);
  m_ok = new QPushButton(tr("OK"), this);
  m_ok->setObjectName(QStringLiteral("PopupOk"));
  m_cancel = new QPushButton(tr("Cancel"), this);
  m_cancel->setObjectName(QStringLiteral("PopupCancel"));
  m_ok->setFont(list->GetFont());
  m_cancel->setFont(list->GetFont());
  connect(m_ok, &QPushButton::clicked, this, [this] {
    if (m_item) m_item->ApplyPopupText();
  });
  connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
  setGeometry(QRect(corner, QSize(200, 200)));
}

QString EPropTextPopup::Text() const { return m_edit->toPlainText(); }

void EPropTextPopup::resizeEvent(QResizeEvent*) {
  const int cx = width(), cy = height();
  m_edit->setGeometry(0, 0, cx, cy - 30);
  m_bar->setGeometry(0, cy - 30, cx, 30);
  const int top = cy - 30 + (30 - 22) / 2;
  m_ok->setGeometry(5, top, 60, 22);
  m_cancel->setGeometry(70, top, 60, 22);
}

EMultiLineProperty::~EMultiLineProperty() {
  if (m_popup) {
    m_popup->Detach();
    m_popup->close();
  }
}

QString EMultiLineProperty::GetTextValue() const {
  const auto* v = static_cast<const QString*>(m_value);
  if (!v) return QString();
  QString out = *v;
  out.replace(QLatin1Char('\r'), QStringLiteral("<>"));
  out.replace(QLatin1Char('\n'), QStringLiteral("<>"));
  return out;
}

bool EMultiLineProperty::OnCommand(EPropWnd* list, int id) {
  if (id != EPropWnd::kButtonId || m_popup || !m_value) return false;
  m_popupList = list;
  // The popup opens at the middle of the button, turned towards the screen's centre.
  QPoint corner = list->viewport()->mapToGlobal(m_buttonRect.translated(-list->ScrollOffset()).center());
  const QRect screen = list->screen() ? list->screen()->geometry() : QRect(0, 0, 1024, 768);
  if (corner.x() >= screen.width() / 2) corner.rx() -= 200;
  if (corner.y() >= screen.height() / 2) corner.ry() -= 200;
  QString text = *static_cast<QString*>(m_value);
  text.remove(QLatin1Char('\r'));
  // (The plain-text editor keeps its lines with line feeds.)
  m_popup = new EPropTextPopup(this, list, m_name, text, corner);
  m_popup->show();
  return false;
}

bool EMultiLineProperty::ApplyPopupText() {
  // The popup's OK runs the list's commit, which reaches ApplyEditText.
  if (m_popupList) {
    m_popupList->CommitEdit();
  }
  bool stored = m_lastPopupStored;
  if (m_popup) {
    m_popup->Detach();
    m_popup->close();
  }
  return stored;
}

bool EMultiLineProperty::ApplyEditText() {
  m_lastPopupStored = false;
  if (!m_popup || !m_value) return false;
  QString text = m_popup->Text();
  text.remove(QLatin1Char('\r'));
  if (!Propose(&text)) return false;
  *static_cast<QString*>(m_value) = text;
  m_lastPopupStored = true;
  return true;
}

void EMultiLineProperty::DestroyControls() {
  if (m_popup) {
    m_popup->Detach();
    m_popup->close();
  }
  EIconTextButtonProperty::DestroyControls();
}

// --- Choice ----------------------------------------------------------------------------------

void EChoiceProperty::AddEntry(const QString& text, int value) {
  m_texts << text;
  m_values.push_back(value);
}

void EChoiceProperty::AddSeparator() { m_separators.push_back(int(m_texts.size())); }

QString EChoiceProperty::GetTextValue() const {
  const int* v = static_cast<const int*>(m_value);
  if (v) {
    for (size_t k = 0; k < m_values.size(); ++k) {
      if (m_values[k] == *v) return m_texts[qsizetype(k)];
    }
  }
  return QStringLiteral("N/A");
}

QStringList EChoiceProperty::MenuTexts() const {
  QStringList out;
  size_t sep = 0;
  for (qsizetype k = 0; k < m_texts.size(); ++k) {
    while (sep < m_separators.size() && m_separators[sep] == k) {
      out << QString();
      ++sep;
    }
    out << m_texts[k];
  }
  return out;
}

bool EChoiceProperty::OnCommand(EPropWnd* list, int id) {
  int first = 0, last = 0;
  list->GetControlIdRange(first, last);
  int* v = static_cast<int*>(m_value);
  if (id == first + 1) {
    QMenu menu(list);
    size_t sep = 0;
    for (qsizetype k = 0; k < m_texts.size(); ++k) {
      while (sep < m_separators.size() && m_separators[sep] == k) {
        menu.addSeparator();
        ++sep;
      }
      QAction* action = menu.addAction(m_texts[k]);
      action->setCheckable(true);
      action->setChecked(v && m_values[size_t(k)] == *v);
      action->setData(first + 2 + int(k));
    }
    const QPoint at = list->viewport()->mapToGlobal(m_buttonRect.translated(-list->ScrollOffset()).center());
    if (QAction* chosen = menu.exec(at)) list->OnCommand(chosen->data().toInt());
    return false;
  }
  if (id >= first + 2 && id <= last && v) {
    const size_t k = size_t(id - (first + 2));
    if (k >= m_values.size() || m_values[k] == *v) return false;
    const int value = m_values[k];
    if (!Propose(&value)) return false;
    *v = value;
    return true;
  }
  return false;
}

// --- Font, colour, check, file, folder, integer, caption ------------------------------------------

QString EFontProperty::GetTextValue() const {
  const auto* f = static_cast<const QFont*>(m_value);
  return f ? f->family() : QString();
}

bool EFontProperty::OnCommand(EPropWnd*, int id) {
  auto* f = static_cast<QFont*>(m_value);
  if (id != EPropWnd::kButtonId || !f) return false;
  QFont chosen = *f;
  if (!EPropDialogs().ChooseFont(chosen)) return false;
  if (!Propose(&chosen)) return false;
  *f = chosen;
  return true;
}

QString EColorProperty::GetTextValue() const {
  const auto* c = static_cast<const ZvColorRef*>(m_value);
  if (!c) return QString();
  return QStringLiteral("%1,%2,%3").arg(*c & 0xFF).arg((*c >> 8) & 0xFF).arg((*c >> 16) & 0xFF);
}

void EColorProperty::DrawIcon(QPainter& p, EPropWnd*, const QRect& r) {
  const auto* c = static_cast<const ZvColorRef*>(m_value);
  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  p.drawRect(r.adjusted(0, 0, -1, -1));
  if (c) p.fillRect(r.adjusted(1, 1, -1, -1), EPropWnd::ToQColor(*c));
}

bool EColorProperty::ApplyEditText() {
  auto* c = static_cast<ZvColorRef*>(m_value);
  if (!c || !m_edit) return false;
  const QByteArray text = EditText().toLatin1();
  int r = -1, g = -1, b = -1;
  if (std::sscanf(text.constData(), "%d,%d,%d", &r, &g, &b) != 3 && std::sscanf(text.constData(), "%d %d %d", &r, &g, &b) != 3)
    return false;
  if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return false;
  const ZvColorRef value = ZvColorRgb(r, g, b);
  if (value == *c) return false;
  if (!Propose(&value)) return false;
  *c = value;
  return true;
}

bool EColorProperty::OnCommand(EPropWnd*, int id) {
  auto* c = static_cast<ZvColorRef*>(m_value);
  if (id != EPropWnd::kButtonId || !c) return false;
  ZvColorRef chosen = 0;
  if (!EPropDialogs().ChooseColor(chosen)) return false;
  if (!Propose(&chosen)) return false;
  *c = chosen;
  return true;
}

QImage ECheckProperty::CheckImage(bool enabled, bool set) {
  QImage img(13, 13, QImage::Format_RGB32);
  const QRgb frame = enabled ? qRgb(0x80, 0x51, 0x1C) : qRgb(0xBB, 0xC8, 0xCA);
  for (int y = 0; y < 13; ++y) {
    for (int x = 0; x < 13; ++x) {
      QRgb c = qRgb(255, 255, 255);
      if (enabled) {
        // Shaded from (0xDD, 0xE2, 0xE2) at the top left to white at the bottom right.
        const int t = (x + y) * 255 / 24;
        c = qRgb(0xDD + (255 - 0xDD) * t / 255, 0xE2 + (255 - 0xE2) * t / 255, 0xE2 + (255 - 0xE2) * t / 255);
      }
      if (x == 0 || y == 0 || x == 12 || y == 12) c = frame;
      img.setPixel(x, y, c);
    }
  }
  if (set) {
    const QRgb mark = enabled ? qRgb(0x21, 0xA1, 0x21) : qRgb(0xBB, 0xC8, 0xCA);
    const std::vector<std::pair<int, std::vector<int>>> rows = {
        {3, {9}}, {4, {8, 9}}, {5, {3, 7, 8, 9}}, {6, {3, 4, 6, 7, 8}}, {7, {3, 4, 5, 6, 7}}, {8, {4, 5, 6}}, {9, {5}}};
    for (const auto& [row, cols] : rows) {
      for (int col : cols) img.setPixel(col, row, mark);
    }
  }
  return img;
}

void ECheckProperty::DrawIcon(QPainter& p, EPropWnd*, const QRect& r) {
  const auto* v = static_cast<const bool*>(m_value);
  p.drawImage(r.topLeft(), CheckImage(IsEnabled(), v && *v));
}

bool ECheckProperty::Toggle() {
  auto* v = static_cast<bool*>(m_value);
  if (!v || !IsEnabled()) return false;
  const bool value = !*v;
  if (!Propose(&value)) return false;
  *v = value;
  return true;
}

bool ECheckProperty::OnClick(EPropWnd*, int x, int y) {
  if (!m_iconRect.contains(x, y)) return false;
  return Toggle();
}

bool ECheckProperty::OnSpace() { return Toggle(); }

bool EFileProperty::OnCommand(EPropWnd*, int id) {
  auto* v = Value();
  if (id != EPropWnd::kButtonId || !v) return false;
  QString path;
  if (!EPropDialogs().ChooseFile(m_filter, path)) return false;
  if (!Propose(&path)) return false;
  *v = path;
  return true;
}

bool EFolderProperty::OnCommand(EPropWnd*, int id) {
  auto* v = Value();
  if (id != EPropWnd::kButtonId || !v) return false;
  QString path;
  if (!EPropDialogs().ChooseFolder(QStringLiteral("Select the folder"), path)) return false;
  if (!Propose(&path)) return false;
  *v = path;
  return true;
}

QString EIntProperty::GetTextValue() const {
  const int* v = static_cast<const int*>(m_value);
  return v ? QString::number(*v) : QString();
}

bool EIntProperty::OnCommand(EPropWnd*, int id) {
  if (id != EPropWnd::kButtonId || !m_editor || !m_value) return false;
  return m_editor->EditValue(static_cast<int*>(m_value));
}

ZvColorRef ECaptionProperty::GetBackColor(const EPropWnd* list) const { return list->GetShadeColor(); }

void ECaptionProperty::Draw(QPainter& p, EPropWnd* list) { p.fillRect(m_rowRect, EPropWnd::ToQColor(list->GetShadeColor())); }

// --- Stored images ---------------------------------------------------------------------------

QImage EPropImage::ToImage() const {
  QImage img(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) img.setPixel(x, y, 0xFF000000u | pixels[size_t(y) * size_t(width) + size_t(x)]);
  }
  return img;
}

void EPropDrawImage(QPainter& p, const EPropImage& image, const QRect* target) {
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() < size_t(image.width) * size_t(image.height)) return;
  const QImage img = image.ToImage();
  if (target) {
    p.drawImage(*target, img);
  } else {
    p.drawImage(QPoint(0, 0), img);
  }
}
