#pragma once
// The log window: a scrolling, colour-coded list of the application log's lines.
//
// Lines are kept in a ring of a fixed capacity (the oldest line is overwritten); the
// view follows the newest line unless the operator has scrolled away from the bottom.
// The operator selects lines with the mouse and the keyboard (Up/Down, Shift, Ctrl,
// Ctrl+A), copies them with Ctrl+C, searches with Ctrl+F and repeats with F3.
//
// Positions are in pixels as the scroll bars see them: the vertical position is the
// pixel row of the stored lines at the top of the window. A line is named by its line
// number (appends counted from 0 since construction, the last Clear or SetMaxLines, in
// 64 bits so that it never wraps); its display position is its place among the stored
// lines, 0 being the oldest.
#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "core/PostedMsg.h"

#include <QDialog>

class CLogWnd : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit CLogWnd(QWidget* parent = nullptr);
  ~CLogWnd() override;

  // Empties the window and gives the ring a new capacity (at least 1); returns it.
  int SetMaxLines(int lines);
  // Appends a line with its colours. Safe from any thread: the ring is guarded by the
  // window's mutex and the scroll bars are brought up to date on the window's thread.
  void AddLine(const QString& text, ZvRgb textColour, ZvRgb backColour);
  // Empties the window.
  void Clear();

  // Searches the stored lines from the oldest for text; the first match is selected and
  // scrolled into view. Shows the window's messages when nothing matches.
  std::optional<QString> Find(const QString& text, bool matchCase);
  // Repeats the last search from the line after the last match.
  std::optional<QString> FindNext();
  // Opens the find dialog (find only); a search from it runs Find.
  void ShowFindDialog();
  QDialog* GetFindDialog() const { return m_findDialog; }

  void SelectAll();
  // Copies the selected lines, in the order they were selected, each followed by CR LF.
  void CopySelection();
  // The text CopySelection puts on the clipboard.
  QString SelectionText() const;

  // --- State, for the owner and tests -----------------------------------------------
  int GetCapacity() const { return m_capacity; }
  uint64_t GetCount() const;
  int GetStoredLines() const;
  // The text of the line at a display position (0 = oldest); empty when none.
  QString GetLineText(int displayPosition) const;
  bool IsLineSelected(int displayPosition) const;
  // Display positions of the selected lines in the order they were selected.
  std::vector<int> GetSelection() const;
  int GetLineHeight() const { return m_lineHeight; }
  int GetCharWidth() const { return m_charWidth; }
  int GetExtent() const { return m_extent; }
  int GetTotalHeight() const;
  int GetVerticalPosition() const;
  bool IsAutoScroll() const { return m_autoScroll; }
  std::optional<int> GetLastFoundDisplayPosition() const;
  // The display position of the line at the top of the window.
  int FirstVisibleLine() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct LogWndLine {
    QString text;
    bool used = false;
    bool selected = false;
    ZvRgb textColour = 0;
    ZvRgb backColour = 0;
  };

  // Ring arithmetic (the caller holds the mutex or is on the window's thread).
  int StoredLinesLocked() const;
  uint64_t OldestLineLocked() const;
  int RingIndex(uint64_t line) const { return int(line % uint64_t(m_capacity)); }
  bool IsStoredLine(uint64_t line) const;
  std::optional<uint64_t> LineAtDisplayPosition(int p) const;
  int DisplayPositionOf(uint64_t line) const;

  void UpdateScrollBars();
  void SetVerticalPosition(int position);
  void ScrollAfterVerticalMove();
  int RowAt(int y) const;
  void ClearSelection();
  void SelectLine(uint64_t line);
  void DeselectLine(uint64_t line);
  void SelectRange(int from, int to);
  void SelectPrevious(bool clear);
  void SelectNext(bool clear);
  void EnsureVisible(uint64_t line);
  std::optional<QString> SearchFrom(uint64_t firstLine);
  void ShowMessage(const QString& text, const QString& caption);

  mutable std::mutex m_mutex;
  std::vector<LogWndLine> m_ring;
  int m_capacity = 512;
  uint64_t m_count = 0;
  int m_extent = 0;
  bool m_pendingScrollUpdate = false;
  // Lines overwritten since the scroll bars were last brought up to date.
  uint64_t m_overwrittenSinceUpdate = 0;

  QFont m_font;
  int m_charWidth = -1;
  int m_lineHeight = -1;
  QColor m_selectionText;
  QColor m_selectionBack;

  std::vector<uint64_t> m_selection;  // line numbers, in the order selected
  QString m_searchText;
  bool m_hasSearchText = false;
  bool m_matchCase = true;
  std::optional<uint64_t> m_lastFound;
  bool m_autoScroll = true;
  bool m_dragging = false;
  int m_anchor = 0;
  QPointer<QDialog> m_findDialog;
  QString m_findBuffer;
};
