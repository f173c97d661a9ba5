// The run screen: construction and layout, the engine's calls, the health gauge and list,
// the lamps, the E-stop banner and the buttons. The slot/piece grid is in
// ZentrovaDialogGrid.cpp.
#include "ZentrovaDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "DialGauge.h"
#include "DialogNextSequentialRecord.h"
#include "LumLEDWnd.h"
#include "SlotDisplayDlg.h"
#include "TextWindow.h"
#include "core/AppCore.h"
#include "core/MessageBoxService.h"
#include "core/Settings.h"
#include "core/Utilities.h"
#include "tracking/HealthMeter.h"
#include "tracking/Log.h"
#include "tracking/ToolErrorRegistry.h"
#include "tracking/Zentrova.h"
#include "ui/framework/GdiSelectors.h"
#include "ui/framework/SftTreeTypes.h"
#include "ui/framework/WindowHelpers.h"

namespace {

constexpr int kGaugeWidth = 170;
constexpr int kGaugeHeight = 150;
// The narrowest the health column gets where the grid needs the room for the reads.
constexpr int kHealthMinimumWidth = 120;
// The room the health list keeps for its bars beside the names.
constexpr int kHealthBarRoom = 80;
// The health column takes at most this part (1/n) of the run screen's width.
constexpr int kHealthShareDivisor = 3;
// The least of the health list's width the names keep when the list is too narrow for them.
constexpr int kHealthNameShare = 55;
constexpr int kLabelHeight = 20;
// The slot display's height: a row of slots with the devices above them and the cycle
// marker below, and its scroll bar.
constexpr int kSlotDisplayHeight = 150;
// The list's bottom edge stays this far above the run screen's.
constexpr int kListBottomGap = 8;
// The E-stop lamp: the strip's dark and bright red.
constexpr int kRedLampOff = 2;
constexpr int kRedLampOn = 3;

const CHealthSettings* HealthSettings() {
  KovAppCore* app = GetAppCore();
  return app ? &app->GetSettings().Health : nullptr;
}

// A health list row's data (column 1) that tells the row counts good pieces, not a failure.
constexpr int kGoodPiecesRole = Qt::UserRole + 1;

// The bar colour of a row that counts good pieces (the pieces printed before their journal
// note was on the disk): steel blue, which reads as neither a failure (the failures' bars
// take the gauge's lowest section colour, red by default) nor the gauge's good green;
// slate grey where a gauge section has been given steel blue.
QColor GoodPiecesBarColour(const CHealthSettings* health) {
  const QColor steelBlue(70, 130, 180);
  if (health)
    for (const CHealthSettings::MeterSection& s : health->Sections)
      if (SftColorToQColor(s.color) == steelBlue) return QColor(112, 128, 144);
  return steelBlue;
}

// Column 1 of the health list: a framed bar of the row's value, with the value written
// at the right when the settings ask for item numbers; a failure's bar in the gauge's lowest
// section colour, a row of good pieces in a colour of its own. Column 0 is drawn by the list.
class CHealthBarDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.column() == 0) {
      // The name as ShownHealthName gives it (whole, or elided where the column is too
      // narrow), so that what accessibility clients are told is what is drawn.
      QStyleOptionViewItem look(option);
      initStyleOption(&look, index);
      if (look.widget) look.text = CZentrovaDialog::ShownHealthName(*look.widget, look.text, look.rect.width());
      look.textElideMode = Qt::ElideNone;
      const QWidget* widget = look.widget;
      (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &look, painter, widget);
      return;
    }
    const QRect r = option.rect;
    painter->fillRect(r, Qt::white);
    const CHealthSettings* health = HealthSettings();
    const QColor bar = index.data(kGoodPiecesRole).toBool() ? GoodPiecesBarColour(health)
                       : health && !health->Sections.empty() ? SftColorToQColor(health->Sections.front().color)
                                                              : QColor(192, 0, 0);
    const double value = index.data(Qt::UserRole).toDouble();
    CPenSelector pen(*painter, Qt::SolidLine, 1, Qt::black);
    painter->setBrush(Qt::NoBrush);
    int frameRight = r.right() + 1 - 4;
    int width = int((r.width() - 5) * value / 100.0 + 0.5);
    int t = 0;
    if (health && health->ShowItemNumbers) {
      t = MeasureText(option.font, QStringLiteral("100")).width();
      frameRight = r.right() + 1 - t - 5;
      width = int((r.width() - 6 - t) * value / 100.0 + 0.5);
    }
    const QPoint frame[4] = {QPoint(r.left(), r.top() + 1), QPoint(frameRight, r.top() + 1),
                             QPoint(frameRight, r.bottom() + 1 - 1), QPoint(r.left(), r.bottom() + 1 - 1)};
    painter->drawPolygon(frame, 4);
    painter->fillRect(QRect(r.left() + 1, r.top() + 2, std::max(0, width), r.height() - 3), bar);
    if (health && health->ShowItemNumbers) {
      CFontSelector font(*painter, CLogFont(option.font));
      const QString number = QString::asprintf("%d", int(value));
      const int w = MeasureText(option.font, number).width();
      painter->drawText(QRect(r.right() + 1 - w, r.top(), w, r.height()), Qt::AlignLeft | Qt::AlignTop, number);
    }
  }
};

}  // namespace

CZentrovaDialog::CZentrovaDialog(QWidget* parent)
    : QWidget(parent),
      m_slotDisplay(new CSlotDisplayDlg(this, this)),
      m_estopBanner(new CTextWindow(QStringLiteral("Verdana"), 14, this)),
      m_printStop(new QPushButton(QStringLiteral("Button1"), this)),
      m_clearAll(new QPushButton(QStringLiteral("Clear All"), this)),
      m_clearSelected(new QPushButton(QStringLiteral("Clear Selected"), this)),
      m_nextRecord(new QPushButton(QStringLiteral("Next Record..."), this)),
      m_clearOutput(new QPushButton(QStringLiteral("Clear Output"), this)),
      m_estopLed(new LumLEDWnd(kRedLampOff, kRedLampOn, -1, this)),
      m_estopLabel(new QLabel(QStringLiteral("E-Stop"), this)),
      m_loggingLed(new LumLEDWnd(-1, -1, -1, this)),
      m_dataFileLed(new LumLEDWnd(-1, -1, -1, this)),
      m_logPath(new QLabel(QStringLiteral("IDS_LOG_PATH"), this)),
      m_progress(new QProgressBar(this)),
      m_recordsText(new QLabel(QStringLiteral("IDS_JOB_PROGRESS"), this)),
      m_grid(new CSftTree(this, IDC_GRID)),
      m_cellAttrs(new CSftCellAttr[kMaxColumns]),
      m_texts(new QString[kMaxColumns]) {
  setObjectName(QStringLiteral("RunScreen"));
  setAccessibleName(QStringLiteral("Run"));
  ZvRunScreen::Publish(this);

  // The E-stop banner: white on red, the ground darkening every half second while shown.
  m_estopBanner->m_onTextColor = 0xFFFFFF;
  m_estopBanner->m_onBackColor = 0x0000FF;
  m_estopBanner->m_offTextColor = 0xFFFFFF;
  m_estopBanner->m_offBackColor = 0x000090;
  m_estopBanner->m_text = QStringLiteral("E-STOP");
  m_estopBanner->setAccessibleName(QString());
  m_estopBanner->hide();

  for (QPushButton* b : {m_printStop, m_clearAll, m_clearSelected, m_nextRecord, m_clearOutput}) b->setAutoDefault(false);
  SetControlId(m_printStop, IDC_PRINT_STOP);
  SetControlId(m_clearAll, IDC_CLEAR_ALL);
  SetControlId(m_clearSelected, IDC_CLEAR_SELECTED);
  SetControlId(m_nextRecord, IDC_NEXT_RECORD);
  SetControlId(m_clearOutput, IDC_CLEAR_OUTPUT);
  SetControlId(m_loggingLed, IDC_LOGGING_LED);
  SetControlId(m_dataFileLed, IDC_DATAFILE_LED);
  SetControlId(m_logPath, IDC_LOG_PATH);
  SetControlId(m_progress, IDC_PROGRESS);
  SetControlId(m_recordsText, IDC_JOB_PROGRESS);
  m_clearOutput->hide();
  connect(m_printStop, &QPushButton::clicked, this, &CZentrovaDialog::OnPrintStop);
  connect(m_clearAll, &QPushButton::clicked, this, &CZentrovaDialog::OnClearAll);
  connect(m_clearSelected, &QPushButton::clicked, this, &CZentrovaDialog::OnClearSelected);
  connect(m_nextRecord, &QPushButton::clicked, this, &CZentrovaDialog::OnNextRecord);
  connect(m_clearOutput, &QPushButton::clicked, this, &CZentrovaDialog::OnClearOutput);

  auto* loggingLabel = new QLabel(QStringLiteral("Logging Active"), this);
  auto* dataFileLabel = new QLabel(QStringLiteral("Data-File Present"), this);
  m_loggingLed->setAccessibleName(loggingLabel->text());
  m_dataFileLed->setAccessibleName(dataFileLabel->text());
  m_estopLed->setAccessibleName(m_estopLabel->text());
  for (LumLEDWnd* led : {m_loggingLed, m_dataFileLed, m_estopLed}) led->setFixedSize(led->sizeHint());
  m_logPath->setAccessibleName(QStringLiteral("Log Path"));
  m_logPath->setMinimumWidth(40);
  m_logPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Shortened anew whenever its width changes (the health column beside it widens with
  // the names it shows).
  m_logPath->installEventFilter(this);
  m_progress->setAccessibleName(QStringLiteral("Records Processed"));
  m_progress->setTextVisible(false);
  m_progress->setFixedWidth(180);

  // Buttons, with the E-stop lamp at the right.
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_printStop);
  buttons->addWidget(m_clearAll);
  buttons->addWidget(m_clearSelected);
  buttons->addWidget(m_nextRecord);
  buttons->addWidget(m_clearOutput);
  buttons->addStretch(1);
  buttons->addWidget(m_estopLed);
  buttons->addWidget(m_estopLabel);
  // Lamps, the log path and the records processed.
  auto* lamps = new QGridLayout;
  lamps->setHorizontalSpacing(6);
  lamps->addWidget(m_loggingLed, 0, 0);
  lamps->addWidget(loggingLabel, 0, 1);
  lamps->addWidget(m_logPath, 0, 2, 1, 2);
  lamps->addWidget(m_dataFileLed, 1, 0);
  lamps->addWidget(dataFileLabel, 1, 1);
  lamps->addWidget(m_progress, 1, 2);
  // The count on a line of its own under the bar: at ten million records it is longer
  // than the room beside the bar.
  lamps->addWidget(m_recordsText, 2, 2, 1, 2);
  lamps->setColumnStretch(3, 1);
  auto* left = new QVBoxLayout;
  m_leftColumn = left;
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(m_estopBanner);
  left->addLayout(buttons);
  left->addLayout(lamps);
  left->addSpacing(9);
  left->addWidget(m_grid, 1);

  SetUpHealth();
  auto* right = new QVBoxLayout;
  right->setContentsMargins(0, 0, 0, kListBottomGap);
  right->addWidget(m_health.gauge, 0, Qt::AlignHCenter);
  right->addWidget(m_health.label);
  right->addWidget(m_health.list, 1);
  auto* columns = new QHBoxLayout;
  m_columns = columns;
  columns->setContentsMargins(0, 0, 0, 0);
  columns->addLayout(left, 1);
  columns->addWidget(m_health.separator);
  columns->addLayout(right);
  // The slot display spans the run screen's width above everything else.
  m_slotDisplay->setFixedHeight(kSlotDisplayHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 4, 0);
  layout->addWidget(m_slotDisplay);
  layout->addLayout(columns, 1);

  SetUpGrid();
  // The health column gives the grid room when the grid is too narrow for the reads.
  m_grid->installEventFilter(this);

  // Start-up state: "Print", no log path, no records text, no progress.
  m_printStop->setText(QStringLiteral("Print"));
  m_logPath->clear();
  m_recordsText->clear();
  m_progress->hide();

  m_refreshTimer.setSingleShot(true);
  m_refreshTimer.setInterval(kRefreshMs);
  connect(&m_refreshTimer, &QTimer::timeout, this, &CZentrovaDialog::Refresh);
  connect(&m_healthTimer, &QTimer::timeout, this, [this] { OnTimer(kHealthTimer); });
  m_healthTimer.start(kHealthPeriodMs);
  CatchUpWithEngine();
}

CZentrovaDialog::~CZentrovaDialog() {
  // The engine loses the run screen before any of its parts go.
  if (ZvRunScreen::Get() == this) ZvRunScreen::Publish(nullptr);
  m_refreshTimer.stop();
  m_healthTimer.stop();
  // The grid asks this object for rows until it goes (even while it hides): it goes first.
  m_health.list->viewport()->removeEventFilter(this);
  m_logPath->removeEventFilter(this);
  m_grid->removeEventFilter(this);
  delete m_grid;
  m_grid = nullptr;
}

void CZentrovaDialog::SetUpHealth() {
  CHealthPanel& h = m_health;
  h.gauge = new CDialGauge(this);
  h.gauge->setFixedSize(kGaugeWidth, kGaugeHeight);
  h.gauge->setAccessibleName(QStringLiteral("Health Gauge"));
  SetControlId(h.gauge, IDC_GAUGE);
  h.gauge->SetMinimum(kDefaultGaugeMinimum);
  if (const CHealthSettings* health = HealthSettings())
    for (const CHealthSettings::MeterSection& s : health->Sections) h.gauge->AddRange(s.upperPercent, s.color);
  // The gauge starts at 100 (no samples yet).
  h.gauge->SetValue(100);

  h.separator = new QFrame(this);
  h.separator->setFrameShape(QFrame::VLine);
  h.separator->setFrameShadow(QFrame::Sunken);
  SetControlId(h.separator, IDC_SEPARATOR);

  h.label = new QLabel(QStringLiteral("Health"), this);
  h.label->setAlignment(Qt::AlignCenter);
  h.label->setFixedSize(kGaugeWidth, kLabelHeight);
  SetControlId(h.label, IDC_HEALTH_LABEL);
  // The dialog's font made as tall as the label.
  h.labelFont = font();
  int pixels = kLabelHeight;
  for (; pixels > 6; --pixels) {
    h.labelFont.setPixelSize(pixels);
    if (QFontMetrics(h.labelFont).height() <= kLabelHeight) break;
  }
  h.label->setFont(h.labelFont);

  h.list = new QTreeWidget(this);
  h.list->setAccessibleName(QStringLiteral("Health"));
  SetControlId(h.list, IDC_HEALTH_LIST);
  h.list->setColumnCount(2);
  h.list->setHeaderHidden(true);
  h.list->setRootIsDecorated(false);
  h.list->setUniformRowHeights(true);
  h.list->setItemsExpandable(false);
  h.list->setSelectionMode(QAbstractItemView::NoSelection);
  h.list->setFocusPolicy(Qt::NoFocus);
  h.list->setFixedWidth(kGaugeWidth);
  h.list->setItemDelegate(new CHealthBarDelegate(h.list));
  h.list->header()->setStretchLastSection(false);
  h.list->header()->setMinimumSectionSize(1);
  h.list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  h.list->setColumnWidth(0, 55);
  h.list->setColumnWidth(1, 55);
  h.list->viewport()->installEventFilter(this);
  FitHealthBarColumn();
}

// --- The engine's calls ---------------------------------------------------------------------

void CZentrovaDialog::ScheduleRefresh() {
  if (!m_refreshTimer.isActive()) m_refreshTimer.start();
}

void CZentrovaDialog::Refresh() {
  m_refreshTimer.stop();
  ++m_refreshCount;
  if (m_rowCountDirty) {
    m_rowCountDirty = false;
    CZentrova* engine = CZentrova::Get();
    if (engine && engine->GetShowZombies()) {
      const int count = engine->GetSlotCount() + int(engine->GetZombieList().size());
      if (count != m_rowCount) {
        m_rowCount = count;
        m_grid->SetVirtualItemCount(count, 0, 0);
      }
      m_gridDirty = true;
    }
  }
  if (m_clearSelection) {
    m_clearSelection = false;
    if (m_rowCount > 0) m_grid->SelectRange(0, 0, m_rowCount - 1);
  }
  if (m_fitColumns) {
    m_fitColumns = false;
    m_grid->FitColumnWidths(-1, -1, 0);
    m_grid->RecalcWidths(50, 1);
  }
  if (m_gridDirty) {
    m_gridDirty = false;
    m_grid->Invalidate(false);
    // A wider read than any before widens its column (and may narrow the health column).
    FitReadColumns();
    LayOutHealthColumn();
  }
  if (m_slotsDirty) {
    m_slotsDirty = false;
    // The pieces moved: the drawing shows them anew, its slots deselected with the grid's rows.
    m_slotDisplay->RedrawAll();
  }
  if (m_recordsDirty) {
    m_recordsDirty = false;
    const int count = m_pendingRecords;
    const int upper = m_progress->maximum();
    // A count beyond the range (or no range) changes nothing.
    if (count >= 0 && count <= upper && upper != 0) {
      m_progress->setValue(count);
      QString done, total;
      FormatThousands(static_cast<unsigned long long>(count), done);
      FormatThousands(static_cast<unsigned long long>(upper), total);
      const long long percent = static_cast<long long>(count) * 100 / upper;
      m_recordsText->setText(QString::asprintf("%s of %s Records Processed (%d%%)", qUtf8Printable(done),
                                               qUtf8Printable(total), int(percent)));
    }
  }
  if (m_estopDirty) {
    m_estopDirty = false;
    UpdateEStopState();
  }
}

void CZentrovaDialog::Redraw(bool updateNow) {
  m_gridDirty = true;
  m_clearSelection = true;
  m_slotsDirty = true;
  if (updateNow) {
    Refresh();
    m_grid->Invalidate(true);
  } else {
    ScheduleRefresh();
  }
}

void CZentrovaDialog::UpdateRowCount() {
  m_rowCountDirty = true;
  ScheduleRefresh();
}

void CZentrovaDialog::SetRowCount(int count) {
  m_grid->SelectRange(0, 0, std::max(0, m_rowCount - 1));
  m_rowCount = std::max(0, count);
  m_rowCountDirty = false;
  m_grid->SetVirtualItemCount(m_rowCount, 0, 0);
  int digits = 1;
  for (int n = m_rowCount; n >= 10; n /= 10) ++digits;
  m_grid->SetRowHeaderWidth(8 * digits + 36);
  Redraw(false);
}

void CZentrovaDialog::RebuildSlotDisplay() {
  m_slotDisplay->RebuildLayout();
  UpdateHealth();
}

void CZentrovaDialog::SetDataFileMode(bool present, int recordCount) {
  m_dataFileLed->SetState(present);
  m_progress->setRange(0, present ? std::max(0, recordCount) : 0);
  m_progress->setValue(0);
  m_progress->setVisible(present);
  m_recordsText->setVisible(present);
  if (!present) m_recordsText->clear();
  CToolErrorRegistry::Get().Rebuild();
  BuildGridColumns();
  // A count that waits for the refresh belongs to the old range.
  m_recordsDirty = false;
}

void CZentrovaDialog::SetRecordsProcessed(int count) {
  m_pendingRecords = count;
  m_recordsDirty = true;
  ScheduleRefresh();
}

void CZentrovaDialog::SetLoggingActive(bool on, const QString& logFolder) {
  m_loggingLed->SetState(on);
  if (on) {
    m_logPathText = logFolder;
    ShowLogPath();
  } else {
    m_logPathText.clear();
    m_logPath->clear();
    m_progress->hide();
    m_recordsText->clear();
    m_recordsText->hide();
  }
}

void CZentrovaDialog::ShowLogPath() {
  // The path shortened in its middle with an ellipsis so that it fits its label.
  const int width = std::max(1, m_logPath->width());
  m_logPath->setText(m_logPath->fontMetrics().elidedText(m_logPathText, Qt::ElideMiddle, width));
  m_logPath->setToolTip(m_logPathText);
  m_logPath->setAccessibleDescription(m_logPathText);
}

void CZentrovaDialog::ShowDiverterState(int diverterId) { m_slotDisplay->ShowDiverterState(diverterId); }

void CZentrovaDialog::RedrawPrinter(int printerId) { m_slotDisplay->RedrawPrinter(printerId); }

void CZentrovaDialog::SetPrinterOnline(int printerId, bool online) { m_slotDisplay->SetPrinterOnline(printerId, online); }

void CZentrovaDialog::FlashPrinter(int printerId) { m_slotDisplay->FlashPrinter(printerId); }

void CZentrovaDialog::FlashCamera(int cameraIndex) { m_slotDisplay->FlashCamera(cameraIndex); }

void CZentrovaDialog::FlashSensor(int sensorId) { m_slotDisplay->FlashSensor(sensorId); }

void CZentrovaDialog::BlinkController(int controllerIndex) { m_slotDisplay->BlinkController(controllerIndex); }

void CZentrovaDialog::ShowClearOutputButton(bool show) { m_clearOutput->setVisible(show); }

void CZentrovaDialog::ShowNextRecordButton(bool show) { m_nextRecord->setVisible(show); }

void CZentrovaDialog::SetGaugeMinimum(int minimum) {
  m_health.gauge->SetMinimum(minimum);
  m_health.gauge->update();
}

void CZentrovaDialog::Invalidate() {
  m_gridDirty = true;
  m_estopDirty = true;
  ScheduleRefresh();
}

void CZentrovaDialog::OnPrinterEnabledChanged(int, bool) { RebuildSlotDisplay(); }

void CZentrovaDialog::OnDiverterEnabledChanged(int, bool) { RebuildSlotDisplay(); }

void CZentrovaDialog::ShowPrintState(bool printing) {
  m_printStop->setText(printing ? QStringLiteral("Stop") : QStringLiteral("Print"));
  RebuildSlotDisplay();
}

QRect CZentrovaDialog::StopReasonArea() const {
  const QPoint top = m_slotDisplay->mapToGlobal(QPoint(0, 0));
  const int bannerHeight = m_estopBanner->isVisible() ? m_estopBanner->height() : m_estopBanner->sizeHint().height();
  return QRect(top, QSize(width(), m_slotDisplay->height() + layout()->spacing() + std::max(bannerHeight, 0)));
}

void CZentrovaDialog::UpdateEStopState() {
  CZentrova* engine = CZentrova::Get();
  const bool stopped = engine && (engine->IsEStopActive() || engine->AreEStopOutputsOn());
  m_estopLed->SetState(engine && engine->AreEStopOutputsOn());
  if (stopped) {
    const QString message = engine->GetEStopReason().simplified();
    const QString text = message.isEmpty() ? QStringLiteral("E-STOP") : QStringLiteral("E-STOP: ") + message;
    if (m_estopBanner->m_text != text) {
      m_estopBanner->m_text = text;
      m_estopBanner->update();
    }
    if (!m_estopBanner->isVisible()) {
      m_estopBanner->show();
      m_estopBanner->SetBlink(500);
    }
  } else if (m_estopBanner->isVisible()) {
    m_estopBanner->SetBlink(0);
    m_estopBanner->hide();
  }
}

void CZentrovaDialog::CatchUpWithEngine() {
  CZentrova* engine = CZentrova::Get();
  if (!engine || !engine->IsCreated()) return;
  if (const CHealthMeter* meter = engine->GetHealthMeter()) SetGaugeMinimum(meter->m_scaleMinimum);
  ShowClearOutputButton(engine->GetClearOutputButton());
  ShowNextRecordButton(engine->IsSequentialRecordMode());
  BuildGridColumns();
  m_slotDisplay->RebuildLayout();
  SetRowCount(engine->GetShowZombies() ? engine->GetSlotCount() + int(engine->GetZombieList().size())
                                       : engine->GetSlotCount());
  if (const CLog* log = engine->GetRunLog(); log && log->IsOpen())
    SetLoggingActive(true, QFileInfo(log->GetPath()).absolutePath() + QLatin1Char('/'));
  UpdateEStopState();
  UpdateHealth();
}

// --- Health ------------------------------------------------------------------------------------

void CZentrovaDialog::OnTimer(int id) {
  if (id == kHealthTimer) {
    UpdateHealth();
    // A stop the engine raised and ended without telling the screen still shows right.
    UpdateEStopState();
  }
}

void CZentrovaDialog::UpdateHealth() {
  CZentrova* engine = CZentrova::Get();
  const CHealthMeter* meter = engine ? engine->GetHealthMeter() : nullptr;
  const std::vector<CHealthMeter::ReportRow> items = meter ? meter->GetReport() : std::vector<CHealthMeter::ReportRow>();
  CHealthPanel& h = m_health;
  if (items.empty() || items.front().value < 0) {
    h.gauge->SetValue(items.empty() ? 100 : items.front().value);
    const bool hadRows = !h.rows.empty();
    h.rows.clear();
    h.list->clear();
    if (hadRows) FitHealthColumns();
    return;
  }
  h.gauge->SetValue(items.front().value);
  bool changed = false;
  size_t i = 1;
  for (; i < items.size() && items[i].value >= 0; ++i) {
    const CHealthMeter::ReportRow& item = items[i];
    const size_t row = i - 1;
    const QString value = QString::asprintf("%.1f", double(item.value));
    QTreeWidgetItem* entry = nullptr;
    if (row >= h.rows.size()) {
      h.rows.push_back({item.label, double(item.value), item.goodPieces});
      entry = new QTreeWidgetItem(h.list, QStringList{item.label, value});
      changed = true;
    } else {
      entry = h.list->topLevelItem(int(row));
      if (h.rows[row].name != item.label) {
        h.rows[row].name = item.label;
        entry->setText(0, item.label);
        changed = true;
      }
    }
    h.rows[row].value = item.value;
    h.rows[row].goodPieces = item.goodPieces;
    entry->setText(1, value);
    entry->setData(1, Qt::UserRole, double(item.value));
    entry->setData(1, kGoodPiecesRole, item.goodPieces);
  }
  const size_t kept = i - 1;
  if (h.rows.size() > kept) {
    h.rows.resize(kept);
    while (h.list->topLevelItemCount() > int(kept)) delete h.list->takeTopLevelItem(h.list->topLevelItemCount() - 1);
    changed = true;
  }
  if (changed) FitHealthColumns();
}

QString CZentrovaDialog::ShownHealthName(const QWidget& list, const QString& name, int columnWidth) {
  // The style draws a cell's text inside a margin at each side.
  const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
  return QFontMetrics(list.font()).elidedText(name, Qt::ElideRight, std::max(0, columnWidth - 2 * margin));
}

int CZentrovaDialog::WidestHealthName() const {
  int widest = 20;
  for (const CHealthRow& row : m_health.rows) widest = std::max(widest, MeasureText(m_health.list->font(), row.name).width());
  return widest;
}

void CZentrovaDialog::FitHealthColumns() {
  QTreeWidget& list = *m_health.list;
  // The names whole where the list has the room for them beside the bars; in a narrower
  // list they keep at least their share of it and the bars the rest, a longer name elided
  // (whole in its tooltip and its accessible name).
  const int viewport = list.viewport()->width();
  const int room = std::max(viewport * kHealthNameShare / 100, viewport - kHealthBarRoom);
  list.setColumnWidth(0, std::max(1, std::min(WidestHealthName() + 10, room)));
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list.topLevelItem(i);
    const QString name = item->text(0);
    item->setToolTip(0, name);
    const QString shown = ShownHealthName(list, name, list.columnWidth(0));
    item->setData(0, Qt::AccessibleDescriptionRole, shown != name ? QVariant(shown) : QVariant());
  }
  FitHealthBarColumn();
  LayOutHealthColumn();
}

void CZentrovaDialog::LayOutHealthColumn() {
  CHealthPanel& h = m_health;
  QTreeWidget& list = *h.list;
  // Wide enough for the widest name whole beside the bars, at most a third of the screen:
  // the categories' names ("BLOB1 Misread", "Sequence Error") show whole beside the bars
  // at the main window's smallest size.
  const int chrome = list.width() - list.viewport()->width();
  const int wanted = std::min(std::max(kGaugeWidth, WidestHealthName() + 10 + kHealthBarRoom + chrome),
                              std::max(kGaugeWidth, width() / kHealthShareDivisor));
  // Narrower, down to its minimum, where the grid needs the room to show every read whole,
  // or the buttons and lamps above the grid need theirs. The room the grid's column and the
  // health column share (a fixed width such as the list's may change at once, the grid's
  // only when the layout next runs).
  const int shared = m_columns->geometry().width() - h.separator->width() - 2 * m_columns->spacing();
  if (shared <= 0) return;
  const int spare = shared - std::max(GridWidthForReads(), m_leftColumn->minimumSize().width());
  const int target = std::clamp(spare, kHealthMinimumWidth, std::max(kHealthMinimumWidth, wanted));
  if (target == list.width() && list.minimumWidth() == target) return;
  const int gaugeWidth = std::min(target, kGaugeWidth);
  h.gauge->setFixedSize(gaugeWidth, kGaugeHeight * gaugeWidth / kGaugeWidth);
  h.label->setFixedWidth(target);
  list.setFixedWidth(target);
}

void CZentrovaDialog::FitHealthBarColumn() {
  QTreeWidget& list = *m_health.list;
  list.setColumnWidth(1, std::max(1, list.viewport()->width() - list.columnWidth(0)));
}

bool CZentrovaDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == m_health.list->viewport()) FitHealthColumns();
  if (event->type() == QEvent::Resize && watched == m_grid) LayOutHealthColumn();
  if (event->type() == QEvent::Resize && watched == m_logPath && !m_logPathText.isEmpty()) ShowLogPath();
  return QWidget::eventFilter(watched, event);
}

// --- Buttons -------------------------------------------------------------------------------------

void CZentrovaDialog::OnPrintStop() {
  CZentrova* engine = CZentrova::Get();
  if (!engine) return;
  // The caption changes only when a printer reports its print state.
  engine->StartStopPrinters(m_printStop->text() == QLatin1String("Print"));
}

void CZentrovaDialog::OnClearAll() {
  if (ZvMessageBox(QStringLiteral("Remove ALL records?"), QString(), ZV_MB_YESNO | ZV_MB_ICONQUESTION) != ZV_IDYES)
    return;
  if (CZentrova* engine = CZentrova::Get()) engine->ClearAll(false);
}

void CZentrovaDialog::OnNextRecord() {
  CZentrova* engine = CZentrova::Get();
  if (!engine) return;
  CDialogNextSequentialRecord dialog(this);
  const int index = engine->GetNextSequentialRecord();
  dialog.m_recordNumber = index < 0 ? -1 : index + 1;
  if (dialog.exec() != QDialog::Accepted) return;
  // The engine may have gone while the dialog was open.
  if ((engine = CZentrova::Get())) {
    const int number = dialog.m_recordNumber;
    engine->SetNextSequentialRecord(number < 0 ? number : number - 1);
  }
}

void CZentrovaDialog::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_grid->RecalcWidths(50, 1);
  LayOutHealthColumn();
}
