#pragma once
// The message log of one image stream: the latest trace lines of the stream, each with
// its local time stamp, kept for a two-column list ("Timestamp", "Message").
//
// Lines arrive on the stream's receive thread (AddMessage); the list's row count is
// brought up to date on the owning (user-interface) thread through a posted event, never
// directly from the receive thread. The log is a table model; its window (given by the
// application, see DbgMsgLogHost.h) lists the lines. The program creates the window hidden
// and no operation shows it.
#include <QAbstractTableModel>
#include <QPoint>
#include <QString>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "DbgMsgLogHost.h"

class CDbgMsgLog : public QAbstractTableModel {
  Q_OBJECT
 public:
  // The event that tells the owning thread about new lines.
  static constexpr int kRefreshEvent = 0x1000;
  // Lines kept after a trim; a trim happens when kKeep + 100 lines are held.
  static constexpr int kKeep = 400;
  static constexpr int kTrimAt = kKeep + 100;
  // The dialog caption; a named log appends " - " and its name.
  static const char* const kCaption;
  // Cell background colour (red, green, blue).
  static constexpr int kCellRed = 244, kCellGreen = 231, kCellBlue = 189;

  // visibleFlag: the owning sink's window-visible flag, cleared by Close().
  explicit CDbgMsgLog(std::atomic<bool>* visibleFlag, QObject* parent = nullptr);
  ~CDbgMsgLog() override;

  void SetName(const QString& name);
  QString Caption() const { return m_caption; }
  // Cascade slot (0..30 in use, 31 shared when all are taken) and the window position.
  int Slot() const { return m_slot; }
  QPoint Position() const;

  // The window that lists the lines (owned; null when the program made none).
  void SetWindow(std::unique_ptr<IDbgMsgLogWindow> window);
  IDbgMsgLogWindow* GetWindow() const { return m_window.get(); }

  // Shows the window and sets the owner's visible flag; Hide hides it.
  void Show();
  void Hide();
  // As the window's close: clears the owner's visible flag and hides the window.
  void Close();
  bool IsShown() const { return m_shown; }

  // Any thread: stamps the text with the local time "%I:%M:%S %p", trims white space at
  // both ends, appends it and posts the refresh event.
  void AddMessage(const QString& text);

  // Entries held now (any thread); the row count the list shows (owning thread).
  int EntryCount() const;
  int ShownRowCount() const { return m_rowCount; }
  // Time stamp and message of entry r; empty texts beyond the entries.
  QString TimestampAt(int r) const;
  QString MessageAt(int r) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 protected:
  bool event(QEvent* e) override;

 private:
  struct Entry {
    QString stamp;
    QString message;
  };
  std::atomic<bool>* m_visibleFlag;
  int m_slot;
  QString m_caption;
  bool m_shown = false;
  int m_rowCount = 0;
  mutable std::mutex m_entriesMutex;
  std::deque<Entry> m_entries;
  std::unique_ptr<IDbgMsgLogWindow> m_window;
};
