#include "DbgMsgLogWnd.h"

#include <QCloseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <algorithm>

#include "cameras/network/DbgMsgLog.h"
#include "cameras/network/DbgMsgLogHost.h"
#include "ui/framework/DialogUnits.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/WindowHelpers.h"

namespace {
// The log's hold on its dialog: the dialog goes with the log, or before it with its owner.
class CDbgMsgLogWindow : public IDbgMsgLogWindow {
 public:
  explicit CDbgMsgLogWindow(CDbgMsgLogWnd* dialog) : m_dialog(dialog) {}
  ~CDbgMsgLogWindow() override { delete m_dialog.data(); }
  void Show() override {
    if (m_dialog) m_dialog->show();
  }
  void Hide() override {
    if (m_dialog) m_dialog->hide();
  }

 private:
  QPointer<CDbgMsgLogWnd> m_dialog;
};
}  // namespace

CDbgMsgLogWnd::CDbgMsgLogWnd(CDbgMsgLog& log, QWidget* parent)
    : QDialog(parent), m_log(log), m_list(new CSftTree(this, kListId)) {
  // A tool window with a caption, its system menu and a sizing border.
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(m_log.Caption());
  m_list->SetAccessibleName(QString::fromLatin1(CDbgMsgLog::kCaption));

  // Verdana, 8 points on this screen.
  m_listFont = QFont(QStringLiteral("Verdana"));
  m_listFont.setPixelSize(std::max(1, (8 * logicalDpiY() + 36) / 72));
  m_listFont.setWeight(QFont::Normal);

  // The list asks the log for its rows; every cell on the log's colour.
  for (CSftCellAttr& cell : m_cells)
    cell.colors[0] = ZvColorRgb(CDbgMsgLog::kCellRed, CDbgMsgLog::kCellGreen, CDbgMsgLog::kCellBlue);
  CSftCallbackInfo callbacks;
  callbacks.version = 400;
  callbacks.owner = this;
  callbacks.itemCallback = &CDbgMsgLogWnd::GetItem;
  callbacks.releaseCallback = &CDbgMsgLogWnd::ReleaseItem;
  m_list->SetVirtualCallbacks(callbacks);
  m_list->SetVirtualItemCount(0, 0, 0);
  // A line longer than its cell shows whole in the cell's tooltip; the messages take the
  // list's width beyond the time stamps, so that a line is cut only where the window is
  // too narrow for it. The list only shows lines: no caret frame marks a cell.
  m_list->SetOption462(1);
  m_list->SetOption497(1, 1);
  m_list->SetOption420(0);
  CSftColumnInfo columns[2];
  columns[0].width = kTimestampWidth;
  columns[0].title = QStringLiteral("Timestamp");
  columns[0].dataColumn = 0;
  columns[1].width = kMessageWidth;
  columns[1].title = QStringLiteral("Message");
  columns[1].dataColumn = 1;
  m_list->SetColumns(2, columns);
  m_list->setFont(m_listFont);
  m_list->FitColumnWidths(-1, 0, 0);
  OnRowsChanged();
  connect(&m_log, &QAbstractItemModel::modelReset, this, &CDbgMsgLogWnd::OnRowsChanged);
  connect(m_list, &CSftTree::Notify, this, &CDbgMsgLogWnd::OnListNotify);

  // The template's size; the list inside it, its right and bottom edges kept 13 pixels in.
  m_list->move(kListMargin, kListMargin);
  resize(DialogUnitsToPixels(font(), QSize(kWidthUnits, kHeightUnits)));
  // At the log's cascade place.
  MoveWindowTo(this, m_log.Position());
  // The window exists from now on, hidden, as a dialog created without showing: the
  // program's windows (and the accessibility bus) count it.
  create();
}

CDbgMsgLogWnd::~CDbgMsgLogWnd() {
  // The list asks this window for its rows until it is gone: it goes first.
  delete m_list;
}

std::unique_ptr<IDbgMsgLogWindow> CDbgMsgLogWnd::Create(CDbgMsgLog& log, QWidget* parent) {
  return std::make_unique<CDbgMsgLogWindow>(new CDbgMsgLogWnd(log, parent));
}

CSftItemRecord* CDbgMsgLogWnd::GetItem(void* owner, int columnCount, int item, CSftItemRecord** record) {
  auto* self = static_cast<CDbgMsgLogWnd*>(owner);
  // Beyond the entries (trimmed since the count was set) the texts are empty.
  self->m_texts[0] = self->m_log.TimestampAt(item);
  self->m_texts[1] = self->m_log.MessageAt(item);
  self->m_record = CSftItemRecord();
  if (columnCount <= 2) {
    self->m_record.texts = self->m_texts;
    self->m_record.cellAttrs = self->m_cells;
  }
  if (record) *record = &self->m_record;
  return &self->m_record;
}

void CDbgMsgLogWnd::ReleaseItem(void* owner, int, int, CSftItemRecord** record) {
  auto* self = static_cast<CDbgMsgLogWnd*>(owner);
  self->m_texts[0].clear();
  self->m_texts[1].clear();
  if (record) *record = nullptr;
}

void CDbgMsgLogWnd::OnRowsChanged() { m_list->SetVirtualItemCount(m_log.rowCount(), 0, 0); }

void CDbgMsgLogWnd::OnListNotify(int code) {
  // The list shows lines, nothing to choose: a selection made is undone.
  if (code == kSftSelChange) m_list->SelectItem(-1, 0);
}

void CDbgMsgLogWnd::reject() { m_log.Close(); }

void CDbgMsgLogWnd::closeEvent(QCloseEvent* event) {
  m_log.Close();
  event->accept();
}

void CDbgMsgLogWnd::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const QPoint topLeft = m_list->pos();
  m_list->resize(std::max(0, event->size().width() - kListMargin - topLeft.x()),
                 std::max(0, event->size().height() - kListMargin - topLeft.y()));
}
