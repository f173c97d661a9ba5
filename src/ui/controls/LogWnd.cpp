#include "LogWnd.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "LogWndAccessible.h"
#include "core/MessageBoxService.h"

namespace {

// The largest ring the window accepts: the scroll range is in pixels and must stay
// within an int at any line height.
constexpr int kMaxCapacity = 1000000;
// The find dialog's text buffer holds 128 characters with its terminator.
constexpr int kFindTextLimit = 127;

QColor ToColor(ZvRgb c) { return QColor(ZvRed(c), ZvGreen(c), ZvBlue(c)); }

}  // namespace

CLogWnd::CLogWnd(QWidget* parent) : QAbstractScrollArea(parent) {
  // On the accessibility bus the window is a list of its lines.
  CLogWndAccessible::InstallFactory();
  m_font = QFont(QStringLiteral("Courier New"));
  m_font.setStyleHint(QFont::TypeWriter);
  m_font.setFixedPitch(true);
  m_font.setPixelSize(13);
  m_font.setWeight(QFont::Normal);
  const QFontMetrics metrics(m_font);
  m_charWidth = std::max(1, metrics.averageCharWidth());
  m_lineHeight = std::max(1, metrics.height() + metrics.leading());
  viewport()->setFont(m_font);
  const QPalette pal = palette();
  m_selectionText = pal.color(QPalette::HighlightedText);
  m_selectionBack = pal.color(QPalette::Highlight);
  viewport()->setAutoFillBackground(false);
  viewport()->setCursor(Qt::ArrowCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::StyledPanel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_ring.resize(size_t(m_capacity));
  verticalScrollBar()->setSingleStep(m_lineHeight);
  horizontalScrollBar()->setSingleStep(m_charWidth);
  // A scroll made with the scroll bar itself decides whether the view follows new lines.
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int) {
    const int p = verticalScrollBar()->sliderPosition();
    m_autoScroll = p >= GetTotalHeight() - viewport()->height() - 4 * m_lineHeight;
  });
  UpdateScrollBars();
}

CLogWnd::~CLogWnd() {
  if (m_findDialog) delete m_findDialog;
}

// --- Ring ---------------------------------------------------------------------------------

int CLogWnd::StoredLinesLocked() const {
  return m_count < uint64_t(m_capacity) ? int(m_count) : m_capacity;
}

uint64_t CLogWnd::OldestLineLocked() const {
  return m_count <= uint64_t(m_capacity) ? 0 : m_count - uint64_t(m_capacity);
}

bool CLogWnd::IsStoredLine(uint64_t line) const { return line >= OldestLineLocked() && line < m_count; }

std::optional<uint64_t> CLogWnd::LineAtDisplayPosition(int p) const {
  if (p < 0 || p >= StoredLinesLocked()) return std::nullopt;
  return OldestLineLocked() + uint64_t(p);
}

int CLogWnd::DisplayPositionOf(uint64_t line) const { return int(line - OldestLineLocked()); }

int CLogWnd::SetMaxLines(int lines) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_capacity = std::clamp(lines, 1, kMaxCapacity);
    m_ring.assign(size_t(m_capacity), LogWndLine{});
    m_count = 0;
    m_overwrittenSinceUpdate = 0;
  }
  m_selection.clear();
  m_lastFound.reset();
  return m_capacity;
}

void CLogWnd::AddLine(const QString& text, ZvRgb textColour, ZvRgb backColour) {
  bool schedule = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int i = RingIndex(m_count);
    LogWndLine& slot = m_ring[size_t(i)];
    if (slot.used) {
      const uint64_t overwritten = m_count - uint64_t(m_capacity);
      if (slot.selected) {
        // Selection and search belong to the window's thread; an append from another
        // thread leaves them to the next update, which drops lines no longer stored.
        if (QThread::currentThread() == thread()) {
          m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), overwritten), m_selection.end());
        }
      }
      if (m_lastFound && *m_lastFound == overwritten && QThread::currentThread() == thread()) m_lastFound.reset();
      ++m_overwrittenSinceUpdate;
    }
    slot.text = text;
    slot.used = true;
    slot.selected = false;
    slot.textColour = textColour;
    slot.backColour = backColour;
    // The widest line sets the horizontal extent; it only grows until Clear.
    const int64_t width = (int64_t(text.size()) + 2) * m_charWidth;
    m_extent = int(std::min<int64_t>(std::max<int64_t>(m_extent, width), 1 << 30));
    ++m_count;
    if (QThread::currentThread() != thread()) {
      schedule = !m_pendingScrollUpdate;
      m_pendingScrollUpdate = true;
    }
  }
  if (QThread::currentThread() == thread()) {
    UpdateScrollBars();
    viewport()->update();
  } else if (schedule) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pendingScrollUpdate = false;
          }
          UpdateScrollBars();
          viewport()->update();
        },
        Qt::QueuedConnection);
  }
}

void CLogWnd::Clear() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ring.assign(size_t(m_capacity), LogWndLine{});
    m_count = 0;
    m_extent = 0;
    m_overwrittenSinceUpdate = 0;
  }
  m_selection.clear();
  m_lastFound.reset();
  UpdateScrollBars();
  SetVerticalPosition(0);
  viewport()->update();
}

uint64_t CLogWnd::GetCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_count;
}

int CLogWnd::GetStoredLines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return StoredLinesLocked();
}

int CLogWnd::GetTotalHeight() const { return GetStoredLines() * m_lineHeight; }

QString CLogWnd::GetLineText(int displayPosition) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto line = LineAtDisplayPosition(displayPosition);
  return line ? m_ring[size_t(RingIndex(*line))].text : QString();
}

bool CLogWnd::IsLineSelected(int displayPosition) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto line = LineAtDisplayPosition(displayPosition);
  return line && m_ring[size_t(RingIndex(*line))].selected;
}

std::vector<int> CLogWnd::GetSelection() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<int> out;
  for (uint64_t line : m_selection) {
    if (IsStoredLine(line)) out.push_back(DisplayPositionOf(line));
  }
  return out;
}

std::optional<int> CLogWnd::GetLastFoundDisplayPosition() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_lastFound || !IsStoredLine(*m_lastFound)) return std::nullopt;
  return DisplayPositionOf(*m_lastFound);
}

// --- Scrolling ----------------------------------------------------------------------------

int CLogWnd::GetVerticalPosition() const { return verticalScrollBar()->value(); }

int CLogWnd::FirstVisibleLine() const { return GetVerticalPosition() / m_lineHeight; }

void CLogWnd::UpdateScrollBars() {
  int total = 0;
  int extent = 0;
  uint64_t overwritten = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    total = StoredLinesLocked() * m_lineHeight;
    extent = m_extent;
    overwritten = m_overwrittenSinceUpdate;
    m_overwrittenSinceUpdate = 0;
    // Selections and the last match of lines that are no longer stored are dropped.
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                                     [this](uint64_t line) { return !IsStoredLine(line); }),
                      m_selection.end());
    if (m_lastFound && !IsStoredLine(*m_lastFound)) m_lastFound.reset();
  }
  const int clientH = viewport()->height();
  const int clientW = viewport()->width();
  QScrollBar* v = verticalScrollBar();
  const int oldPosition = v->value();
  v->setPageStep(std::max(1, clientH - m_lineHeight));
  v->setRange(0, std::max(0, total - clientH));
  v->setEnabled(total > clientH);
  if (m_autoScroll && total > clientH) {
    v->setValue(total - clientH);
  } else if (overwritten > 0) {
    // Lines were overwritten: move up with them so the lines in view stay in view.
    const int64_t up = int64_t(overwritten) * m_lineHeight;
    v->setValue(int(std::max<int64_t>(0, oldPosition - up)));
  }
  QScrollBar* h = horizontalScrollBar();
  h->setPageStep(std::max(1, clientW - m_charWidth));
  h->setRange(0, std::max(0, extent - clientW));
  h->setEnabled(extent > clientW);
}

void CLogWnd::SetVerticalPosition(int position) {
  verticalScrollBar()->setValue(position);
  viewport()->update();
}

void CLogWnd::scrollContentsBy(int, int) { viewport()->update(); }

void CLogWnd::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const bool follow = m_autoScroll;
  UpdateScrollBars();
  if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void CLogWnd::ScrollAfterVerticalMove() {
  m_autoScroll = GetVerticalPosition() >= GetTotalHeight() - viewport()->height() - 4 * m_lineHeight;
  viewport()->update();
}

// --- Painting -----------------------------------------------------------------------------

void CLogWnd::paintEvent(QPaintEvent*) {
  // Qt paints widgets through its own back buffer; only the visible lines are drawn.
  QPainter painter(viewport());
  const QRect client = viewport()->rect();
  painter.fillRect(client, palette().color(QPalette::Base));
  painter.setFont(m_font);
  const int position = GetVerticalPosition();
  int y = -(position % m_lineHeight);
  const int x = -horizontalScrollBar()->value();
  const int ascent = QFontMetrics(m_font).ascent();
  const int rows = client.height() / m_lineHeight + 2;
  std::lock_guard<std::mutex> lock(m_mutex);
  int p = position / m_lineHeight;
  for (int n = 0; n < rows; ++n, ++p, y += m_lineHeight) {
    const auto line = LineAtDisplayPosition(p);
    if (!line) break;
    const LogWndLine& rec = m_ring[size_t(RingIndex(*line))];
    const QColor back = rec.selected ? m_selectionBack : ToColor(rec.backColour);
    const QColor fore = rec.selected ? m_selectionText : ToColor(rec.textColour);
    painter.fillRect(QRect(x, y, std::max(client.width() - x, m_extent + m_charWidth), m_lineHeight), back);
    painter.setPen(fore);
    painter.drawText(x, y + ascent, rec.text);
  }
}

// --- Selection ----------------------------------------------------------------------------

int CLogWnd::RowAt(int y) const {
  const int position = GetVerticalPosition();
  const int row = position / m_lineHeight + (y + position % m_lineHeight) / m_lineHeight;
  // A click or drag below the last line lands on the last line.
  return std::clamp(row, 0, std::max(0, GetStoredLines() - 1));
}

void CLogWnd::ClearSelection() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (uint64_t line : m_selection) {
    if (IsStoredLine(line)) m_ring[size_t(RingIndex(line))].selected = false;
  }
  m_selection.clear();
}

void CLogWnd::SelectLine(uint64_t line) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!IsStoredLine(line)) return;
  // A line selected again becomes the most recently selected one.
  m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), line), m_selection.end());
  m_selection.push_back(line);
  m_ring[size_t(RingIndex(line))].selected = true;
}

void CLogWnd::DeselectLine(uint64_t line) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), line), m_selection.end());
  if (IsStoredLine(line)) m_ring[size_t(RingIndex(line))].selected = false;
}

void CLogWnd::SelectRange(int from, int to) {
  ClearSelection();
  for (int p = from; p <= to; ++p) {
    std::optional<uint64_t> line;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      line = LineAtDisplayPosition(p);
    }
    if (line) SelectLine(*line);
  }
  viewport()->update();
}

void CLogWnd::SelectAll() {
  const int stored = GetStoredLines();
  if (stored > 0) {
    SelectRange(0, stored - 1);
  } else {
    ClearSelection();
  }
  viewport()->update();
}

void CLogWnd::SelectPrevious(bool clear) {
  if (m_selection.empty()) return;
  const uint64_t q = m_selection.back();
  uint64_t oldest = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    oldest = OldestLineLocked();
  }
  if (clear) ClearSelection();
  if (q <= oldest) {
    if (clear) SelectLine(q);
    viewport()->update();
    return;
  }
  SelectLine(q - 1);
  EnsureVisible(q - 1);
  viewport()->update();
}

void CLogWnd::SelectNext(bool clear) {
  if (m_selection.empty()) return;
  const uint64_t q = m_selection.back();
  if (q + 1 >= GetCount()) return;
  if (clear) ClearSelection();
  SelectLine(q + 1);
  EnsureVisible(q + 1);
  viewport()->update();
}

void CLogWnd::EnsureVisible(uint64_t line) {
  int i = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!IsStoredLine(line)) return;
    i = DisplayPositionOf(line);
  }
  const int h = m_lineHeight;
  const int clientH = viewport()->height();
  const int rows = clientH / h;
  const int top = i * h;
  const int position = GetVerticalPosition();
  if (top > position && top < position + clientH - h) return;
  SetVerticalPosition(i < rows / 2 ? 0 : top - (rows / 2) * h);
}

QString CLogWnd::SelectionText() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  QString out;
  for (uint64_t line : m_selection) {
    if (!IsStoredLine(line)) continue;
    out += m_ring[size_t(RingIndex(line))].text;
    out += QStringLiteral("\r\n");
  }
  return out;
}

void CLogWnd::CopySelection() {
  // Qt's clipboard cannot fail to open or to be emptied; the text always reaches it.
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(SelectionText());
}

// --- Search -------------------------------------------------------------------------------

void CLogWnd::ShowMessage(const QString& text, const QString& caption) { ZvMessageBox(text, caption, ZV_MB_OK); }

std::optional<QString> CLogWnd::SearchFrom(uint64_t firstLine) {
  const QString needle = m_matchCase ? m_searchText : m_searchText.toLower();
  std::optional<uint64_t> found;
  QString foundText;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (uint64_t line = std::max(firstLine, OldestLineLocked()); line < m_count; ++line) {
      const QString& text = m_ring[size_t(RingIndex(line))].text;
      if ((m_matchCase ? text : text.toLower()).contains(needle)) {
        found = line;
        foundText = text;
        break;
      }
    }
  }
  if (!found) return std::nullopt;
  SelectLine(*found);
  EnsureVisible(*found);
  m_lastFound = found;
  viewport()->update();
  return foundText;
}

std::optional<QString> CLogWnd::Find(const QString& text, bool matchCase) {
  m_lastFound.reset();
  m_searchText = text;
  m_hasSearchText = true;
  m_matchCase = matchCase;
  if (GetStoredLines() == 0) {
    ShowMessage(QStringLiteral("No entries exist to search for string '%1'").arg(m_searchText), QStringLiteral("Find"));
    return std::nullopt;
  }
  ClearSelection();
  uint64_t oldest = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    oldest = OldestLineLocked();
  }
  auto result = SearchFrom(oldest);
  if (!result) {
    ShowMessage(QStringLiteral("Unable to find the string '%1'").arg(m_searchText), QStringLiteral("Find"));
    viewport()->update();
  }
  return result;
}

std::optional<QString> CLogWnd::FindNext() {
  if (m_lastFound && !GetLastFoundDisplayPosition()) m_lastFound.reset();
  if (m_lastFound) {
    ClearSelection();
    viewport()->update();
    const uint64_t last = *m_lastFound;
    if (auto result = SearchFrom(last + 1)) return result;
    // No further match: the last match is kept, so F3 repeats the message.
    m_lastFound = last;
  }
  if (m_hasSearchText) {
    ShowMessage(QStringLiteral("No additional occurences of string '%1' found.").arg(m_searchText),
                QStringLiteral("Find Next"));
  } else {
    ShowMessage(QStringLiteral("No search string entered."), QStringLiteral("Find Next"));
  }
  return std::nullopt;
}

void CLogWnd::ShowFindDialog() {
  if (m_findDialog) delete m_findDialog;
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("LogFindDialog"));
  dialog->setWindowTitle(tr("Find"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* edit = new QLineEdit(dialog);
  edit->setObjectName(QStringLiteral("FindWhat"));
  edit->setMaxLength(kFindTextLimit);
  if (m_hasSearchText) m_findBuffer = m_searchText.left(kFindTextLimit);
  edit->setText(m_findBuffer);
  auto* matchCase = new QCheckBox(tr("Match &case"), dialog);
  matchCase->setObjectName(QStringLiteral("MatchCase"));
  matchCase->setChecked(m_matchCase);
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* findNext = buttons->addButton(tr("&Find Next"), QDialogButtonBox::AcceptRole);
  findNext->setObjectName(QStringLiteral("FindNext"));
  findNext->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(tr("Fi&nd what:"), dialog));
  row->addWidget(edit, 1);
  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(row);
  layout->addWidget(matchCase);
  layout->addWidget(buttons);
  // One search from the dialog; the operator goes on with F3. The dialog closes after
  // every notification and the log window takes the focus back.
  connect(buttons, &QDialogButtonBox::accepted, this, [this, dialog, edit, matchCase] {
    m_findBuffer = edit->text();
    const bool caseOn = matchCase->isChecked();
    dialog->close();
    setFocus();
    Find(m_findBuffer, caseOn);
  });
  connect(buttons, &QDialogButtonBox::rejected, dialog, [this, dialog] {
    dialog->close();
    setFocus();
  });
  m_findDialog = dialog;
  dialog->show();
}

// --- Keyboard and mouse -------------------------------------------------------------------

void CLogWnd::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const int h = m_lineHeight;
  const int total = GetTotalHeight();
  const int page = viewport()->height();
  const int p = GetVerticalPosition();
  switch (event->key()) {
    case Qt::Key_Up:
      if (!ctrl) SelectPrevious(!shift);
      return;
    case Qt::Key_Down:
      if (!ctrl) SelectNext(!shift);
      return;
    case Qt::Key_A:
      if (ctrl) {
        SelectAll();
        return;
      }
      break;
    case Qt::Key_C:
      if (ctrl) {
        CopySelection();
        return;
      }
      break;
    case Qt::Key_F:
      if (ctrl) {
        ShowFindDialog();
        return;
      }
      break;
    case Qt::Key_F3:
      if (!ctrl) FindNext();
      return;
    case Qt::Key_Home:
      SetVerticalPosition(0);
      m_autoScroll = false;
      return;
    case Qt::Key_End:
      SetVerticalPosition(total - h);
      m_autoScroll = true;
      return;
    case Qt::Key_PageUp:
      if (!ctrl) {
        if (p > 0) SetVerticalPosition(std::max(0, p - page + h));
        m_autoScroll = false;
        return;
      }
      break;
    case Qt::Key_PageDown:
      if (!ctrl) {
        if (p < total) SetVerticalPosition(std::min(total, p + page - h));
        return;
      }
      break;
    default:
      break;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void CLogWnd::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    m_autoScroll = true;
    ClearSelection();
    viewport()->update();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  m_autoScroll = false;
  setFocus();
  if (GetStoredLines() > 0) {
    const int row = RowAt(int(event->position().y()));
    if (event->modifiers() & Qt::ShiftModifier) {
      SelectRange(std::min(m_anchor, row), std::max(m_anchor, row));
    } else {
      const bool wasSelected = IsLineSelected(row);
      if (!(event->modifiers() & Qt::ControlModifier)) ClearSelection();
      std::optional<uint64_t> line;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        line = LineAtDisplayPosition(row);
      }
      if (line) {
        if (wasSelected) {
          DeselectLine(*line);
        } else {
          SelectLine(*line);
        }
      }
      m_anchor = row;
    }
  }
  m_dragging = true;
  viewport()->update();
}

void CLogWnd::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging || GetStoredLines() == 0) return;
  const int row = RowAt(int(event->position().y()));
  SelectRange(std::min(m_anchor, row), std::max(m_anchor, row));
}

void CLogWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_dragging = false;
}

void CLogWnd::wheelEvent(QWheelEvent* event) {
  // One line per notch; the wheel does not change whether the view follows new lines.
  const int delta = event->angleDelta().y();
  const int h = m_lineHeight;
  const int total = GetTotalHeight();
  const int p = GetVerticalPosition();
  if (delta > 0) {
    SetVerticalPosition(p > h ? p - h : 0);
  } else if (delta < 0) {
    SetVerticalPosition(p < total + h ? p + h : total);
  }
  event->accept();
}

bool CLogWnd::event(QEvent* event) {
  // The short-cuts of the window win over the application's.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if ((ctrl && (key->key() == Qt::Key_A || key->key() == Qt::Key_C || key->key() == Qt::Key_F)) ||
        key->key() == Qt::Key_F3) {
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}
