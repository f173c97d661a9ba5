#pragma once
// The message log window of a network camera's image stream: "UDP Socket Message Log"
// with the stream's name, a tool window with a two-column list of the log's lines
// ("Timestamp", "Message"), each row asked from the log when the list shows it. It is made
// hidden, at the log's cascade place, under the main window; closing it hides it again.
#include <QDialog>
#include <QFont>
#include <QString>
#include <memory>

#include "ui/framework/SftTreeTypes.h"

class CDbgMsgLog;
class CSftTree;
class IDbgMsgLogWindow;

class CDbgMsgLogWnd : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 1324;
  static constexpr int kListId = 1000;
  // The dialog's size in dialog units.
  static constexpr int kWidthUnits = 240, kHeightUnits = 233;
  // The list's right and bottom edges stay this many pixels inside the dialog.
  static constexpr int kListMargin = 13;
  static constexpr int kTimestampWidth = 85, kMessageWidth = 110;

  // The dialog over the log, created (not shown) with parent as its owner window.
  CDbgMsgLogWnd(CDbgMsgLog& log, QWidget* parent);
  ~CDbgMsgLogWnd() override;

  // The window for the log to keep: it shows and hides the dialog and deletes it when the
  // log goes (the dialog may have gone before, with its owner window).
  static std::unique_ptr<IDbgMsgLogWindow> Create(CDbgMsgLog& log, QWidget* parent);

  CSftTree& GetList() const { return *m_list; }
  const QFont& GetListFont() const { return m_listFont; }

 public slots:
  // Escape hides the window as its close does.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static CSftItemRecord* GetItem(void* owner, int columnCount, int item, CSftItemRecord** record);
  static void ReleaseItem(void* owner, int columnCount, int item, CSftItemRecord** record);
  void OnRowsChanged();
  void OnListNotify(int code);

  CDbgMsgLog& m_log;
  CSftTree* m_list;
  QFont m_listFont;
  // The row being handed to the list: copies of an entry's texts, the cell colour.
  QString m_texts[2];
  CSftCellAttr m_cells[2];
  CSftItemRecord m_record;
};
