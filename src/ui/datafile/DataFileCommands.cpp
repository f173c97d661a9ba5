#include "DataFileCommands.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTimer>
#include <algorithm>

#include "RecordNavigationDialogs.h"
#include "core/FileDialog.h"
#include "datafile/DataFileFront.h"
#include "ui/framework/FreePlacement.h"
#include "ui/framework/RheDlgFont.h"

namespace {
// Set on a navigation dialog that leaving the Data tab hid.
constexpr char kHiddenByTab[] = "zvHiddenByTab";

// "Data Files (*.csv;*.txt)|*.csv; *.txt|..." as the toolkit's file dialog takes it.
QString QtFilter(const QString& filter) {
  const QStringList parts = SplitDialogFilter(filter);
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << parts[i].section(QLatin1Char('('), 0, 0).trimmed() + QStringLiteral(" (") + patterns.simplified() +
               QLatin1Char(')');
  }
  return out.join(QStringLiteral(";;"));
}
}  // namespace

CDataFileCommands::CDataFileCommands(IDataFileCommandHost& host) : m_host(host) {}

CDataFileCommands::~CDataFileCommands() {
  DestroyDataFileDialogs();
  delete m_pane.data();
}

CDataFilePane* CDataFileCommands::CreatePane(QWidget* parent) {
  if (!m_pane) {
    m_pane = new CDataFilePane(*this, parent);
    m_pane->SetGridFont(m_host.DataFileFont());
    m_pane->Refresh();
  }
  return m_pane;
}

CDataFileFront& CDataFileCommands::GetDataFileFront() { return m_host.GetDataFileFront(); }

bool CDataFileCommands::IsDataFileLoaded() const { return m_host.GetDataFileFront().IsLoaded(); }

bool CDataFileCommands::CanUseDataFileCommands() const {
  return m_host.IsLocalRecordSource() && m_host.IsDataTabShowing() && m_host.GetDataFileFront().IsLoaded();
}

bool CDataFileCommands::IsDataFileCommand(int command) {
  switch (command) {
    case kOpenDataFile: case kDataFileOptions: case kSearch: case kLookupKey:
    case kFirstRecord: case kLastRecord: case kGoToRecord: case kDataFont:
      return true;
    default:
      return false;
  }
}

bool CDataFileCommands::IsCommandEnabled(int command) const {
  switch (command) {
    case kOpenDataFile: return m_host.IsLocalRecordSource();
    case kDataFileOptions: return true;
    case kLookupKey: return CanUseDataFileCommands() && m_host.IsLocalRecordSource() && m_pane;
    case kSearch: case kFirstRecord: case kLastRecord: case kGoToRecord:
      return CanUseDataFileCommands() && m_pane;
    case kDataFont: return m_host.IsLocalRecordSource() && m_host.IsDataTabShowing();
    default: return false;
  }
}

bool CDataFileCommands::OnCommand(int command) {
  if (!IsDataFileCommand(command)) return false;
  if (!IsCommandEnabled(command)) return true;
  switch (command) {
    case kOpenDataFile: OnOpenDataFile(); break;
    case kDataFileOptions: OnDataFileOptions(); break;
    case kSearch: OnSearch(); break;
    case kLookupKey: OnLookupKey(); break;
    case kFirstRecord: OnFirstRecord(); break;
    case kLastRecord: OnLastRecord(); break;
    case kGoToRecord: OnGoToRecord(); break;
    case kDataFont: OnDataFont(); break;
    default: break;
  }
  return true;
}

void CDataFileCommands::OnOpenDataFile() {
  CDataFileFront& front = m_host.GetDataFileFront();
  QString title, filter;
  front.OpenDialogText(m_host.DatabaseFilter(), title, filter);
  const QString path = QFileDialog::getOpenFileName(m_host.MainWindow(), title, front.Path(), QtFilter(filter), nullptr,
                                                    QFileDialog::DontUseNativeDialog);
  if (path.isEmpty()) return;
  const QString old = front.Path();
  m_host.OpenDataFile(path);
  if (front.Path() != old) m_host.SetJobModified();
}

void CDataFileCommands::OnDataFileOptions() {
  CDataFileFront& front = m_host.GetDataFileFront();
  RheDlgFileFormatDetails dialog(*this, m_host.MainWindow());
  dialog.SetReload(front.ReloadOnOptions());
  if (dialog.exec() != QDialog::Accepted) return;
  front.SetReloadOnOptions(dialog.GetReload());
  if (!dialog.GetReload() || !front.IsLoaded()) return;
  m_host.OpenDataFile(front.Path());
  m_host.SetJobModified();
  if (m_lookup) m_lookup->ShowKeyField();
}

void CDataFileCommands::Present(QWidget* dialog, bool created) {
  dialog->setProperty(kHiddenByTab, false);
  if (created) {
    dialog->show();
    PlaceNavigationDialog(dialog);
  }
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

QList<QWidget*> CDataFileCommands::OpenNavigationDialogs() const {
  QList<QWidget*> open;
  for (QWidget* dialog : {static_cast<QWidget*>(m_search), static_cast<QWidget*>(m_lookup), static_cast<QWidget*>(m_goTo)})
    if (dialog && dialog->isVisible()) open << dialog;
  return open;
}

void CDataFileCommands::PlaceNavigationDialog(QWidget* dialog) {
  QWidget* rows = m_pane && m_pane->isVisible() ? static_cast<QWidget*>(m_pane) : m_host.View();
  if (!rows) return;
  // The row of the record found and the other navigation dialogs open must stay clear.
  // The pane centres a record found on its rows, so the middle third had rather stay
  // clear too, and so had the file's name and the column titles at the top; but a record
  // near the start or the end of the file lands on the top or bottom rows. The corners of
  // the rows come first, then the room above and below the row found, then the room
  // beside the main window.
  const QRect pane(rows->mapToGlobal(QPoint(0, 0)), rows->size());
  int titlesBottom = pane.top() + 3 * rows->fontMetrics().height();
  for (const QHeaderView* header : rows->findChildren<QHeaderView*>())
    if (header->isVisible() && header->orientation() == Qt::Horizontal)
      titlesBottom = std::max(titlesBottom, header->mapToGlobal(QPoint(0, header->height())).y());
  const QRect titles(pane.topLeft(), QPoint(pane.right(), titlesBottom));
  const QRect area = pane.adjusted(0, titles.height(), 0, 0);
  const QRect middle(pane.left(), pane.center().y() - pane.height() / 6, pane.width(), pane.height() / 3);
  const QRect row = m_pane && m_pane->isVisible() ? m_pane->GetSelectedRowRect() : QRect();
  QList<QRect> mustStayClear;
  if (!row.isEmpty()) mustStayClear << row;
  for (QWidget* other : OpenNavigationDialogs())
    if (other != dialog) mustStayClear << FrameRectOf(other);
  const QSize size = FrameRectOf(dialog).size();
  const QList<QPoint> corners = CornersOf(area, size);  // top left, top right, bottom left, bottom right
  QList<QPoint> candidates{corners[3], corners[1], corners[2], corners[0]};
  if (!row.isEmpty()) {
    constexpr int kGap = 4;
    const int above = row.top() - kGap - size.height(), below = row.bottom() + 1 + kGap;
    candidates << QPoint(corners[3].x(), above) << QPoint(corners[0].x(), above) << QPoint(corners[3].x(), below)
               << QPoint(corners[0].x(), below);
  }
  if (QWidget* main = rows->window()) candidates << PlacesAround(FrameRectOf(main), size, 4);
  MoveFrameTo(dialog, FindPlaceClearOf(size, AvailableRoomAt(area.center()), candidates, mustStayClear, {middle, titles}));
}

void CDataFileCommands::OnRecordShown() {
  // After the grid has taken its new rows: a dialog over the row found makes room for it.
  QTimer::singleShot(0, m_pane, [this] {
    if (!m_pane || !m_pane->isVisible()) return;
    const QRect row = m_pane->GetSelectedRowRect();
    if (row.isEmpty()) return;
    for (QWidget* dialog : OpenNavigationDialogs())
      if (FrameRectOf(dialog).intersects(row)) PlaceNavigationDialog(dialog);
  });
}

void CDataFileCommands::OnSearch() {
  const bool created = !m_search;
  if (created) m_search = new RheDlgSearchFile(m_host.GetDataFileFront(), *m_pane, m_host.MainWindow());
  Present(m_search, created);
}

void CDataFileCommands::OnLookupKey() {
  const bool created = !m_lookup;
  if (created) m_lookup = new RheDlgLookupKey(m_host.GetDataFileFront(), *m_pane, m_host.MainWindow());
  Present(m_lookup, created);
}

void CDataFileCommands::OnGoToRecord() {
  const bool created = !m_goTo;
  if (created) m_goTo = new RheDlgGoToRecord(m_host.GetDataFileFront(), *m_pane, m_host.MainWindow());
  Present(m_goTo, created);
}

void CDataFileCommands::OnFirstRecord() {
  if (m_pane) m_pane->GoToRecord(0);
}

void CDataFileCommands::OnLastRecord() {
  if (m_pane) m_pane->GoToRecord(m_host.GetDataFileFront().RecordCount() - 1);
}

void CDataFileCommands::OnDataFont() {
  CFontRecord& stored = m_host.DataFileFont();
  RheDlgFont dialog(m_host.MainWindow(), &stored);
  dialog.SetApplyHandler([this](const CFontRecord& font) {
    m_host.DataFileFont() = font;
    if (m_pane) m_pane->SetGridFont(font);
  });
  if (dialog.exec() != QDialog::Accepted) return;
  stored = dialog.GetCurrentFontInPoints();
  if (m_pane) m_pane->SetGridFont(stored);
}

void CDataFileCommands::RefreshDataPane() {
  if (m_pane) m_pane->Refresh();
}

void CDataFileCommands::ShowDataFileDialogs(bool shown) {
  // Only the dialogs that leaving the Data tab hid come back with it: a dialog the
  // operator closed (Go To Record's Close only hides it) stays closed.
  for (QWidget* dialog : {static_cast<QWidget*>(m_lookup.data()), static_cast<QWidget*>(m_search.data()),
                          static_cast<QWidget*>(m_goTo.data())}) {
    if (!dialog) continue;
    if (!shown && dialog->isVisible()) {
      dialog->setProperty(kHiddenByTab, true);
      dialog->hide();
    } else if (shown && dialog->property(kHiddenByTab).toBool()) {
      dialog->setProperty(kHiddenByTab, false);
      dialog->show();
    }
  }
}

void CDataFileCommands::DestroyDataFileDialogs() {
  delete m_goTo.data();
  delete m_lookup.data();
  delete m_search.data();
}

void CDataFileCommands::CenterRecordInDataPane(int record) {
  const CDataFileFront& front = m_host.GetDataFileFront();
  if (!m_pane || !front.IsLoaded() || record < 0 || record >= front.RecordCount()) return;
  m_pane->CenterRecord(record);
}
