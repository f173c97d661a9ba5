#include "CameraPanelDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>

#include "cameras/Camera.h"
#include "cameras/CameraKinds.h"
#include "cameras/network/GigECameraDevice.h"
#include "cameras/usb/UsbCameraDevice.h"
#include "core/AppCore.h"
#include "core/AppLock.h"
#include "core/MessageBoxService.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "core/TextUtil.h"
#include "datafile/RecordText.h"
#include "inspection/ToolKindText.h"
#include "ui/controls/BitmapFile.h"
#include "ui/framework/SftTree.h"
#include "HistogramWnd.h"
#include "RheDlgIntensityHistogram.h"
#include "inspection/ToolKinds.h"
#include "tracking/ToolErrorRegistry.h"
#include "ui/framework/DropDownButtonAccessible.h"
#include "ui/framework/OwnerDrawnMenu.h"
#include "ui/tools/RheDlgToolSheet.h"
#include "ui/tools/RheToolPageBlob.h"
#include "ui/tools/RheToolPageDataMatrix.h"
#include "ui/tools/RheToolPageExternal.h"
#include "ui/tools/RheToolPageOcrAddress.h"
#include "ui/tools/RheToolPageLinearBarCode.h"
#include "ui/tools/RheToolPageOmrBarCode.h"
#include "ui/tools/RheToolPageOcr.h"
#include "ui/tools/RheToolPageLogo.h"
#include "core/FileDialog.h"
#include "inspection/OcrEnginePool.h"
#include "vision/ProOcr.h"

namespace {

constexpr ZvColorRef kWhite = 0x00FFFFFF;
constexpr ZvColorRef kPassedCell = 0x00009600;  // RGB(0, 150, 0)
constexpr ZvColorRef kFailedCell = 0x000000C0;  // RGB(192, 0, 0)
// The narrowest a tools grid column is squeezed to when the grid is narrow.
constexpr int kSqueezedColumnWidth = 36;
const QColor kLabelColour(0, 0, 192);

// Piece `part` of the string entry used as a printf format.
template <class... Args>
void FormatResPart(QString& out, int id, int part, const Args&... args) {
  FormatString(out, LoadResStringPart(id, part), args...);
}

// The font file a new OCR or logo tool reads with: the operator picks an existing one, or
// names a new one, which is written at once as an empty font of the kind.
struct FontFileQuestion {
  int questionId;    // "Do you want to use an existing ... font file?"
  int newTitleId;    // the save dialog's title for a new file
  int openTitleId;   // the open dialog's title for an existing file
  const char* defaultName;
  int filterId;
  int extensionId;
  // Writes an empty font of the kind to the path; false when it could not.
  bool (*writeEmpty)(const QString& path);
};

bool WriteEmptyLogoFont(const QString& path) {
  CProOcrGray engine;
  return engine.SaveFont(path.toStdString());
}

// An OCR font is written by a free engine of the shared pool, under the pool's lock; no
// free engine counts as a failed write.
bool WriteEmptyOcrFont(const QString& path) {
  std::lock_guard<std::mutex> lock(COcrEnginePool::Mutex());
  CProOcrBinary* engine = COcrEnginePool::Acquire();
  if (!engine) return false;
  engine->ClearFont();
  const bool saved = engine->SaveFont(path.toStdString());
  COcrEnginePool::Release(engine);
  return saved;
}

const FontFileQuestion kLogoFontQuestion{40121, 40122, 40123, "Logo.cfg", 40119, 40118, &WriteEmptyLogoFont};
const FontFileQuestion kOcrFontQuestion{40023, 40025, 40028, "OCR.cfb", 40024, 40027, &WriteEmptyOcrFont};

// Asks the question; false (nothing chosen) after Cancel, a cancelled file dialog or a new
// file that could not be written (after its error box).
bool ChooseFontFile(const FontFileQuestion& q, QString& path, QObject* owner) {
  QString question;
  LoadResString(question, q.questionId);
  const int answer = ZvMessageBox(question, QString(), ZV_MB_YESNOCANCEL | ZV_MB_ICONQUESTION);
  if (answer == ZV_IDCANCEL) return false;
  constexpr unsigned kOverwritePrompt = 0x2;
  const QString name = QString::fromLatin1(q.defaultName);
  if (answer == ZV_IDNO) {
    if (ShowFileDialogResFilter(false, q.newTitleId, name, kOverwritePrompt, q.filterId, q.extensionId, path, owner) != 0)
      return false;
    if (!q.writeEmpty(path)) {
      ZvMessageBox(QStringLiteral("An error occured trying to save the font file"), QString(), ZV_MB_OK | ZV_MB_ICONERROR);
      return false;
    }
    return true;
  }
  return ShowFileDialogResFilter(true, q.openTitleId, name, 0, q.filterId, q.extensionId, path, owner) == 0;
}

QString Grouped(int value) {
  QString text;
  FormatInt(text, value, true);
  return text;
}

// A large number label in the panel's text colour. A screen reader reads its number as its
// name and what the number is as its description.
QLabel* MakeNumberLabel(const QString& what, const QString& widest, Qt::Alignment alignment, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setAccessibleDescription(what);
  label->setAlignment(alignment | Qt::AlignVCenter);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(30);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, kLabelColour);
  label->setPalette(palette);
  label->setMinimumWidth(QFontMetrics(font).horizontalAdvance(widest) + 8);
  return label;
}

// An edit for whole numbers with its up and down arrows, in a titled group.
QGroupBox* MakeNumberGroup(const QString& title, const QString& name, QLineEdit*& edit, QToolButton*& up,
                           QToolButton*& down, QWidget* parent) {
  auto* group = new QGroupBox(title, parent);
  edit = new QLineEdit(group);
  edit->setAccessibleName(name);
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  edit->setMaximumWidth(QFontMetrics(edit->font()).horizontalAdvance(QStringLiteral("000000")) + 16);
  up = new QToolButton(group);
  up->setArrowType(Qt::UpArrow);
  up->setAutoRepeat(true);
  up->setAccessibleName(name + QStringLiteral(" up"));
  down = new QToolButton(group);
  down->setArrowType(Qt::DownArrow);
  down->setAutoRepeat(true);
  down->setAccessibleName(name + QStringLiteral(" down"));
  auto* arrows = new QVBoxLayout;
  arrows->setSpacing(0);
  arrows->addWidget(up);
  arrows->addWidget(down);
  auto* layout = new QHBoxLayout(group);
  layout->addWidget(edit);
  layout->addLayout(arrows);
  return group;
}

QGroupBox* MakeRadioGroup(const QString& title, QRadioButton*& first, const QString& firstText, QRadioButton*& second,
                          const QString& secondText, QWidget* parent) {
  auto* group = new QGroupBox(title, parent);
  group->setAccessibleName(title);
  first = new QRadioButton(firstText, group);
  second = new QRadioButton(secondText, group);
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(first);
  layout->addWidget(second);
  return group;
}

}  // namespace

CCameraPanelDlg::Ranges CCameraPanelDlg::RangesOfKind(int kind) {
  if (kind == CCamera::KIND_GIGE_LINESCAN) return {6, 20, 1, 49};
  return {20, 2000, 1, 49};
}

CCameraPanelDlg::RowTexts CCameraPanelDlg::ToolRowTexts(const CTool& tool) {
  RowTexts row;
  const CToolDisplayResult& r = tool.lastResult;
  row.texts[0] = tool.GetName();
  row.texts[1] = ToolKindText(tool);
  row.hasResult = r.hasResult;
  row.passed = r.pass;
  if (r.hasResult) {
    row.texts[2] = QString::asprintf("%s (%d/%d)", r.pass ? "Pass" : "Fail", tool.passCount, tool.failCount);
    // The read as the loaded data file's characters, as the run grid shows it.
    row.texts[3] = CRecordText::Loaded().ToChars(QStringView(r.text));
    row.texts[4] = QString::asprintf("%04.1f", r.decodeTime * 1000.0);
    row.texts[5] = r.hasGrade ? QString(QChar(GradeLetter(r.grade)))
                              : QString::asprintf("%-5.1f", double(r.score));
  } else {
    row.texts[2] = QString::asprintf("---- (%d/%d)", tool.passCount, tool.failCount);
    row.texts[3] = row.texts[4] = row.texts[5] = QStringLiteral("----------");
  }
  return row;
}

CCameraPanelDlg::CCameraPanelDlg(ICameraPanelHost* host, QWidget* parent) : QWidget(parent), m_host(host) {
  setAccessibleName(tr("Camera panel"));
  m_cameraNumber = MakeNumberLabel(tr("Camera number"), QStringLiteral("00"), Qt::AlignHCenter, this);
  m_imageNumber = MakeNumberLabel(tr("Image number"), QStringLiteral("0,000"), Qt::AlignRight, this);
  QGroupBox* exposure =
      MakeNumberGroup(QStringLiteral("Exposure µs"), tr("Exposure"), m_exposure, m_arrows[0], m_arrows[1], this);
  QGroupBox* gain = MakeNumberGroup(tr("Gain"), tr("Gain"), m_gain, m_arrows[2], m_arrows[3], this);
  auto* orientation = new QGroupBox(tr("Orientation"), this);
  m_orientation = new QComboBox(orientation);
  m_orientation->setAccessibleName(tr("Orientation"));
  m_orientation->addItems({QStringLiteral("0 deg."), QStringLiteral("90 deg."), QStringLiteral("180 deg."),
                           QStringLiteral("270 deg.")});
  (new QVBoxLayout(orientation))->addWidget(m_orientation);
  QGroupBox* trigger = MakeRadioGroup(tr("Trigger"), m_external, tr("External"), m_internal, tr("Internal"), this);
  QGroupBox* decode = MakeRadioGroup(tr("Decode"), m_decodeOn, tr("On"), m_decodeOff, tr("Off"), this);

  auto* top = new QHBoxLayout;
  top->addWidget(m_cameraNumber);
  top->addWidget(exposure);
  top->addWidget(gain);
  top->addWidget(orientation);
  top->addWidget(trigger);
  top->addWidget(decode);
  top->addStretch(1);
  top->addWidget(m_imageNumber);

  m_imageWnd = new CCameraImageWnd(this, this);

  m_grid = new CSftTree(this, 1000);
  m_grid->SetAccessibleName(tr("Tools"));
  m_rowRecord.texts = m_rowTexts.data();
  m_rowRecord.cellAttrs = m_rowCells.data();
  CSftCallbackInfo callbacks;
  callbacks.owner = this;
  callbacks.itemCallback = &CCameraPanelDlg::RowCallback;
  m_grid->SetVirtualCallbacks(callbacks);
  m_grid->SetVirtualItemCount(0);
  int resultWidth = 128;
  if (KovAppCore* app = GetAppCore()) resultWidth = app->GetSettings().UI.CameraViewToolResultWidth;
  const int widths[6] = {40, 64, 96, resultWidth, 40, 64};
  // Squeezed into a narrow panel, the time and score give way first, then the name, then
  // the kind and the pass/fail counts; the read last.
  const int keep[6] = {1, 2, 2, 3, 0, 0};
  std::array<CSftColumnInfo, 6> columns;
  for (int c = 0; c < 6; ++c) {
    columns[size_t(c)].width = widths[c];
    columns[size_t(c)].title = LoadResStringPart(40006, c);  // "Name", "Tool", "Pass/Fail", "Result", "Time", "Score"
    columns[size_t(c)].dataColumn = c;
    columns[size_t(c)].keepWidth = keep[c];
  }
  // A read too long for the room left keeps its end, where codes of a run differ (whole in
  // its tooltip).
  columns[3].elide = Qt::ElideLeft;
  m_grid->SetColumns(6, columns.data());
  // Narrower than its columns, the grid narrows them as above (texts elided, the whole text
  // in a tooltip); wider, the columns share the room in proportion to their widths.
  m_grid->SetSqueezeToFit(kSqueezedColumnWidth);
  m_grid->SetOption497(2, -1);
  m_grid->SetOption462(1);
  m_grid->setMinimumHeight(120);
  m_grid->setMaximumHeight(180);
  connect(m_grid, &CSftTree::Notify, this, &CCameraPanelDlg::OnGridNotify);

  m_setRect = new QPushButton(LoadResStringPart(40004, 9), this);  // "Set search rectangle"
  m_setRect->setCheckable(true);
  m_setRect->setAccessibleName(m_setRect->text());
  m_setRect->setToolTip(m_setRect->text());
  m_setRelRect = new QPushButton(LoadResStringPart(40004, 11), this);  // "Set relative search rectangle"
  m_setRelRect->setCheckable(true);
  m_setRelRect->setAccessibleName(m_setRelRect->text());
  m_setRelRect->setToolTip(m_setRelRect->text());
  m_deleteRect = new QPushButton(LoadResStringPart(40004, 10), this);  // "Delete search rectangle"
  m_deleteRect->setAccessibleName(m_deleteRect->text());
  m_deleteRect->setToolTip(m_deleteRect->text());
  // The add-tool menu drops down from its button (a screen reader finds it there).
  m_addTool = new QToolButton(this);
  MakeDropDownAccessible(m_addTool);  // before anything asks for the button's interface
  m_addTool->setText(tr("Add Tool"));
  m_addTool->setAccessibleName(m_addTool->text());
  m_addTool->setToolTip(tr("Click for Add Tool menu"));
  m_addTool->setToolButtonStyle(Qt::ToolButtonTextOnly);
  m_addTool->setPopupMode(QToolButton::InstantPopup);
  m_addTool->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  if (QMenu* menu = PrepareAddToolMenu()) {
    m_addTool->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this] { PrepareAddToolMenu(); });
  }
  m_toolProperties = new QPushButton(LoadResStringPart(40004, 7), this);  // "Tool properties"
  m_toolProperties->setAccessibleName(m_toolProperties->text());
  m_toolProperties->setToolTip(m_toolProperties->text());
  m_deleteTool = new QPushButton(LoadResStringPart(40004, 8), this);  // "Delete tool"
  m_deleteTool->setAccessibleName(m_deleteTool->text());
  m_deleteTool->setToolTip(m_deleteTool->text());
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(m_addTool);
  buttons->addWidget(m_toolProperties);
  buttons->addWidget(m_deleteTool);
  buttons->addWidget(m_setRect);
  buttons->addWidget(m_setRelRect);
  buttons->addWidget(m_deleteRect);
  buttons->addStretch(1);
  // The tool and search rectangle buttons beside the picture they act on; below, the
  // intensity graph and the tools grid, which takes the rest of the panel's width so that
  // a tool's read, time and score show at the window's smallest size.
  auto* middle = new QHBoxLayout;
  middle->addWidget(m_imageWnd, 1);
  middle->addLayout(buttons);
  m_histogram = new CHistogramWnd(this, this, this);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_histogram);
  bottom->addWidget(m_grid, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(top);
  layout->addLayout(middle, 1);
  layout->addLayout(bottom);

  connect(m_exposure, &QLineEdit::returnPressed, this, &CCameraPanelDlg::OnExposureEntered);
  connect(m_gain, &QLineEdit::returnPressed, this, &CCameraPanelDlg::OnGainEntered);
  connect(m_arrows[0], &QToolButton::clicked, this, [this] { StepExposure(1); });
  connect(m_arrows[1], &QToolButton::clicked, this, [this] { StepExposure(-1); });
  connect(m_arrows[2], &QToolButton::clicked, this, [this] { StepGain(1); });
  connect(m_arrows[3], &QToolButton::clicked, this, [this] { StepGain(-1); });
  connect(m_orientation, &QComboBox::activated, this, &CCameraPanelDlg::OnOrientationChosen);
  // Toggled, not clicked: assistive technology toggles a radio button without a click. Of
  // a pair, only the one turned on acts.
  for (QRadioButton* radio : {m_external, m_internal})
    connect(radio, &QRadioButton::toggled, this, [this](bool on) { if (on) OnTriggerChosen(); });
  for (QRadioButton* radio : {m_decodeOn, m_decodeOff})
    connect(radio, &QRadioButton::toggled, this, [this](bool on) { if (on) OnDecodeChosen(); });
  // Pressed by the mouse, the keyboard or assistive technology's toggle alike; the
  // button's state follows the drawing state (UpdateButtons).
  connect(m_setRect, &QPushButton::toggled, this, [this](bool on) {
    if (on != (m_drawing.mode != 0 && !m_drawing.relative)) OnSetSearchRect();
  });
  connect(m_setRelRect, &QPushButton::toggled, this, [this](bool on) {
    if (on != (m_drawing.mode != 0 && m_drawing.relative)) OnSetRelativeSearchRect();
  });
  connect(m_deleteRect, &QPushButton::clicked, this, &CCameraPanelDlg::OnDeleteSearchRect);
  m_saveImage = new QPushButton(QStringLiteral("Button1"), this);
  m_saveImage->hide();
  connect(m_saveImage, &QPushButton::clicked, this, &CCameraPanelDlg::OnSaveImage);
  connect(m_toolProperties, &QPushButton::clicked, this, &CCameraPanelDlg::OnToolProperties);
  connect(m_deleteTool, &QPushButton::clicked, this, &CCameraPanelDlg::OnDeleteTool);

  RefreshCamera(true);
  // The graph starts visible; the system configuration may have it hidden.
  if (KovAppCore* app = GetAppCore(); app && !app->GetSystemConfig().IntensitiesShown) ToggleIntensityGraph();
}

CCameraPanelDlg::~CCameraPanelDlg() {
  // The floating dialog has no parent: it goes with the panel.
  delete m_histogramDlg.data();
}

RheDlgIntensityHistogram* CCameraPanelDlg::GetHistogramDialog() const {
  // A dialog the user closed counts as gone at once, though it is deleted a moment later.
  return m_histogramDlg && !m_histogramDlg->IsClosing() ? m_histogramDlg.data() : nullptr;
}

void CCameraPanelDlg::ToggleHistogramDialog() {
  if (RheDlgIntensityHistogram* dialog = GetHistogramDialog()) {
    dialog->close();
    return;
  }
  m_histogramDlg = new RheDlgIntensityHistogram(this, this);
  m_histogramDlg->show();
}

void CCameraPanelDlg::RefreshHistograms(bool recalculate) {
  if (recalculate)
    m_histogram->Recalculate();
  else
    m_histogram->Repaint();
  if (RheDlgIntensityHistogram* dialog = GetHistogramDialog()) dialog->Refresh(recalculate);
}

void CCameraPanelDlg::ToggleIntensityGraph() {
  // The grid takes the graph's room while it is hidden (the row's layout moves it).
  const bool show = m_histogram->isHidden();
  if (KovAppCore* app = GetAppCore()) app->GetSystemConfig().IntensitiesShown = show;
  m_histogram->setEnabled(show);
  m_histogram->setVisible(show);
  if (show) m_histogram->Recalculate();
}

bool CCameraPanelDlg::IsIntensityGraphShown() const { return !m_histogram->isHidden(); }

CCamera* CCameraPanelDlg::GetSelectedCamera() const { return m_host ? m_host->GetSelectedCamera() : nullptr; }

bool CCameraPanelDlg::IsErrorStop() const { return m_host && m_host->IsErrorStop(); }

CTool* CCameraPanelDlg::GetSelectedTool() const {
  CCamera* camera = GetSelectedCamera();
  if (!camera || camera->tools.empty()) return nullptr;
  const int row = m_grid->GetSelection();
  if (row >= 0 && size_t(row) < camera->tools.size()) return camera->tools[size_t(row)].get();
  return camera->tools.front().get();
}

void CCameraPanelDlg::SelectTool(CTool* tool) {
  CCamera* camera = GetSelectedCamera();
  if (camera)
    for (size_t i = 0; i < camera->tools.size(); ++i)
      if (camera->tools[i].get() == tool) m_grid->SetSelection(int(i));
  RedrawImageWindows();
}

void CCameraPanelDlg::RedrawImageWindows() {
  m_imageWnd->viewport()->update();
  // The threshold marker follows the selected tool.
  RefreshHistograms(true);
  UpdateButtons();
}

// --- Refresh ----------------------------------------------------------------------------------

QString CCameraPanelDlg::CameraStatusText() const {
  const CCamera* camera = GetSelectedCamera();
  if (!camera) return QString();
  QString text;
  const int number = camera->number;
  CCameraDevice* device = camera->GetDevice();
  switch (camera->GetKind()) {
    case CCamera::KIND_EXTERNAL:
      return QStringLiteral("Camera #: %1\nExternal\n%2").arg(number).arg(camera->IsConnected() ? "Open" : "NOT OPEN");
    case CCamera::KIND_USB: {
      const auto& usb = static_cast<const CUsbCamera&>(*camera);
      if (auto* d = dynamic_cast<CUsbCameraDevice*>(device)) {
        // The device has no separate identifier: its path names it.
        FormatResPart(text, 40004, 2, number, Grouped(d->GetSerialNumber()), d->GetFirmwareText(),
                        d->GetDevicePath(), d->GetDevicePath());
      } else if (camera->IsEmulator()) {
        FormatResPart(text, 40004, 3, number);
      } else {
        FormatResPart(text, 40004, 4, number, Grouped(usb.serialNumber));
      }
      return text;
    }
    case CCamera::KIND_GIGE_AREA:
    case CCamera::KIND_GIGE_LINESCAN: {
      const bool lineScan = camera->GetKind() == CCamera::KIND_GIGE_LINESCAN;
      const int serial = lineScan ? static_cast<const CGigELineScanCamera&>(*camera).serialNumber
                                  : static_cast<const CGigEAreaCamera&>(*camera).serialNumber;
      const QString mac = lineScan ? static_cast<const CGigELineScanCamera&>(*camera).GetMacAddress()
                                   : static_cast<const CGigEAreaCamera&>(*camera).GetMacAddress();
      if (auto* d = dynamic_cast<CGigECameraDevice*>(device)) {
        FormatResPart(text, 40018, lineScan ? 5 : 3, number, QString::number(d->GetSerialNumber()),
                        d->GetFirmwareText(), d->GetMacText(), d->GetIpText());
      } else if (camera->IsEmulator()) {
        FormatResPart(text, 40004, 3, number);
      } else {
        FormatResPart(text, 40018, lineScan ? 6 : 4, number, QString::number(serial), mac);
      }
      return text;
    }
    default:
      return text;
  }
}

void CCameraPanelDlg::RefreshCamera(bool full) {
  CCamera* camera = GetSelectedCamera();
  const bool external = camera && camera->GetKind() == CCamera::KIND_EXTERNAL;
  const bool hasExposure = camera && !external && camera->GetKind() != CCamera::KIND_GIGE_LINESCAN;
  m_cameraNumber->setText(camera ? Grouped(camera->number) : QString());
  m_cameraNumber->setToolTip(CameraStatusText());
  m_exposure->setEnabled(hasExposure);
  m_gain->setEnabled(hasExposure);
  for (QToolButton* arrow : m_arrows) arrow->setEnabled(hasExposure);
  const bool settable = camera && !external;
  for (QWidget* w : std::initializer_list<QWidget*>{m_orientation, m_external, m_internal, m_decodeOn, m_decodeOff})
    w->setEnabled(settable);
  if (!camera) {
    m_exposure->clear();
    m_gain->clear();
    m_orientation->setCurrentIndex(0);
    m_grid->SetVirtualItemCount(0);
    m_grid->FitColumnWidths(-1, -1, 1);  // to the titles
    m_drawing.mode = 0;
    ShowImageNumber();
    UpdateButtons();
    return;
  }
  if (full) {
    // Another camera may be shown now: no row of the last one stays selected.
    m_grid->SetSelection(-1);
    m_ranges = RangesOfKind(camera->GetKind());
    m_exposure->setText(QString::number(camera->exposure));
    m_gain->setText(QString::number(camera->gain));
    m_orientation->setCurrentIndex(std::clamp(camera->orientation, 0, 3));
    m_exposure->setToolTip(QStringLiteral("Exposure\n\nEnter a value between %1 and %2").arg(m_ranges.exposureMin).arg(m_ranges.exposureMax));
    m_gain->setToolTip(QStringLiteral("Gain\nEnter a value between %1 and %2").arg(m_ranges.gainMin).arg(m_ranges.gainMax));
  }
  {
    // Showing the camera's state changes nothing on the camera.
    const QSignalBlocker blockExternal(m_external), blockInternal(m_internal);
    const QSignalBlocker blockOn(m_decodeOn), blockOff(m_decodeOff);
    (camera->triggerMode == 1 ? m_external : m_internal)->setChecked(true);
    (camera->decode ? m_decodeOn : m_decodeOff)->setChecked(true);
  }
  if (m_grid->GetItemCount() != int(camera->tools.size()))
    m_grid->SetVirtualItemCount(int(camera->tools.size()));
  else
    m_grid->Invalidate();
  // The columns as wide as what they show (the room left over shared out, or the columns
  // squeezed in their order), so that a long read or tool kind is not cut while the time
  // and score have more room than they need.
  m_grid->FitColumnWidths(-1, -1, 1);
  ShowImageNumber(camera);
  UpdateButtons();
}

void CCameraPanelDlg::ShowImageNumber(const CCamera* camera) {
  const CCamera* selected = GetSelectedCamera();
  if (camera && camera != selected) return;
  m_imageNumber->setText(selected ? Grouped(selected->imageNumber % 10000) : QString());
  m_imageWnd->viewport()->update();
  RefreshHistograms(true);
}

// --- Tools grid -------------------------------------------------------------------------------

CSftItemRecord* CCameraPanelDlg::RowCallback(void* owner, int columnCount, int item, CSftItemRecord** record) {
  CSftItemRecord* r = static_cast<CCameraPanelDlg*>(owner)->SupplyRow(columnCount, item);
  if (record) *record = r;
  return r;
}

CSftItemRecord* CCameraPanelDlg::SupplyRow(int, int row) {
  for (QString& t : m_rowTexts) t.clear();
  for (CSftCellAttr& c : m_rowCells) c = CSftCellAttr();
  CCamera* camera = GetSelectedCamera();
  if (!camera || row < 0 || size_t(row) >= camera->tools.size()) return &m_rowRecord;
  const RowTexts texts = ToolRowTexts(*camera->tools[size_t(row)]);
  m_rowTexts = texts.texts;
  if (texts.hasResult) {
    const ZvColorRef back = texts.passed ? kPassedCell : kFailedCell;
    m_rowCells[2].colors[0] = m_rowCells[2].colors[2] = back;
    m_rowCells[2].colors[1] = m_rowCells[2].colors[3] = kWhite;
  }
  return &m_rowRecord;
}

void CCameraPanelDlg::OnGridNotify(int code) {
  if (code == kSftSelChange) RedrawImageWindows();
  if (code == kSftDoubleClick) {
    CCamera* camera = GetSelectedCamera();
    const int row = m_grid->GetSelection();
    if (camera && row >= 0 && size_t(row) < camera->tools.size())
      EditTool(camera->tools[size_t(row)].get());
    else
      QApplication::beep();
  }
}

// --- Exposure and gain ----------------------------------------------------------------------

CCameraPanelDlg::NumberSetting CCameraPanelDlg::Exposure() {
  return {m_exposure, m_ranges.exposureMin, m_ranges.exposureMax, "exposure", &CCamera::SetExposure};
}

CCameraPanelDlg::NumberSetting CCameraPanelDlg::Gain() {
  return {m_gain, m_ranges.gainMin, m_ranges.gainMax, "gain", &CCamera::SetGain};
}

void CCameraPanelDlg::EnterNumber(const NumberSetting& setting) {
  CCamera* camera = GetSelectedCamera();
  if (!camera) return;
  QLineEdit* edit = setting.edit;
  int typed = 0;
  if (edit->text().trimmed().isEmpty() || !ParseInt(edit->text(), typed) || typed < setting.low ||
      typed > setting.high) {
    // The warning names the range of this camera's kind.
    edit->setFocus();
    edit->selectAll();
    ZvMessageBox(QStringLiteral("Invalid %1 value.\n\nPlease enter a value between %2 and %3.")
                     .arg(QLatin1String(setting.what))
                     .arg(setting.low)
                     .arg(setting.high),
                 QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    edit->setFocus();
    return;
  }
  (camera->*setting.set)(typed);
  if (m_host) m_host->SetJobModified();
}

void CCameraPanelDlg::StepNumber(const NumberSetting& setting, int delta) {
  CCamera* camera = GetSelectedCamera();
  if (!camera) return;
  const int lo = setting.low, hi = setting.high;
  const int value = std::clamp(std::clamp(StrToIntDefault(setting.edit->text(), lo), lo, hi) + delta, lo, hi);
  setting.edit->setText(QString::number(value));
  (camera->*setting.set)(value);
  // The job saves the camera's exposure and gain: an unsaved change must be known at close.
  if (m_host) m_host->SetJobModified();
}

// --- Trigger, decode, orientation -------------------------------------------------------------

void CCameraPanelDlg::OnTriggerChosen() {
  CCamera* camera = GetSelectedCamera();
  if (!camera) return;
  const int mode = m_external->isChecked() ? 1 : 0;
  if (mode == camera->triggerMode) return;
  camera->SetTriggerMode(mode);
  if (!m_host) return;
  m_host->SetJobModified();
  m_host->RefreshSelectedCamera();
  m_host->UpdateRunState();
}

void CCameraPanelDlg::OnDecodeChosen() {
  CCamera* camera = GetSelectedCamera();
  if (!camera) return;
  {
    CAppLock lock(0, 16);
    camera->decode = m_decodeOn->isChecked();
    camera->StartDecoding();
  }
  RefreshCamera(false);
  if (!m_host) return;
  m_host->SetJobModified();
  m_host->RefreshSelectedCamera();
  m_host->UpdateRunState();
}

void CCameraPanelDlg::OnOrientationChosen(int index) {
  CCamera* camera = GetSelectedCamera();
  if (!camera || index < 0 || index > 3 || index == camera->orientation) return;
  {
    CAppLock lock(0, 19);
    camera->orientation = index;
    // The image turns with the camera: rectangles are kept inside the new image.
    camera->SetCurrentImage(nullptr);
    const QSize size = camera->GetSensorSize();
    for (const auto& tool : camera->tools) {
      if (!tool->searchRectActive) continue;
      CRect& r = tool->searchRect;
      r.right = std::clamp(r.right, 0, size.width() - 1);
      r.bottom = std::clamp(r.bottom, 0, size.height() - 1);
      r.left = std::min(r.left, r.right);
      r.top = std::min(r.top, r.bottom);
    }
    camera->StartDecoding();
  }
  if (m_host) {
    m_host->RefreshSelectedCamera();
    m_host->SetJobModified();
    m_host->OnCameraTurned();
  }
  m_imageWnd->ResetScroll();
}

// --- Search rectangles ------------------------------------------------------------------------

void CCameraPanelDlg::UpdateButtons() {
  CCamera* camera = GetSelectedCamera();
  CTool* tool = GetSelectedTool();
  const bool external = camera && camera->GetKind() == CCamera::KIND_EXTERNAL;
  m_addTool->setEnabled(camera && !external);
  m_toolProperties->setEnabled(tool && HasToolSheet(tool->kind));
  m_deleteTool->setEnabled(tool && !external);
  m_setRect->setEnabled(tool && !external);
  m_setRelRect->setEnabled(tool && !external);
  const QSignalBlocker quiet(m_setRect);
  const QSignalBlocker quietRelative(m_setRelRect);
  m_setRect->setChecked(m_drawing.mode != 0 && !m_drawing.relative);
  m_setRelRect->setChecked(m_drawing.mode != 0 && m_drawing.relative);
  m_deleteRect->setEnabled(tool && !external && tool->searchRectActive);
}

void CCameraPanelDlg::OnSetSearchRect() {
  if (m_drawing.mode != 0) {
    m_drawing.mode = 0;
  } else if (GetSelectedTool()) {
    m_drawing.relative = false;
    m_drawing.mode = 1;
    m_drawing.start = QPoint(0, 0);
  }
  RedrawImageWindows();
}

void CCameraPanelDlg::OnSetRelativeSearchRect() {
  CCamera* camera = GetSelectedCamera();
  const char* refusal = nullptr;
  if (!camera)
    refusal = "Unable to set relative search rectangle.\n\nNo camera is selected.  Please select a camera";
  else if (camera->tools.size() < 2)
    refusal = "Unable to set relative search rectangle.\n\nA camera must contain at least two tools.";
  if (refusal) {
    UpdateButtons();  // the button is not left pressed
    ZvMessageBox(QString::fromLatin1(refusal), QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  if (m_drawing.mode != 0 && m_drawing.relative) {
    m_drawing.mode = 0;
  } else {
    // The tool selected now is the anchor the dialog proposes once the rectangle is drawn.
    const CTool* tool = GetSelectedTool();
    m_drawing.relative = true;
    m_drawing.mode = 1;
    m_drawing.start = QPoint(0, 0);
    m_drawing.anchorName = tool ? tool->GetName() : QString();
  }
  RedrawImageWindows();
}

void CCameraPanelDlg::OnRectangleDrawn(bool stored) {
  if (stored && m_host) {
    m_host->RefreshSelectedCamera();
    m_host->SetJobModified();
  }
  RedrawImageWindows();
}

void CCameraPanelDlg::OnSaveImage() {
  CCamera* camera = GetSelectedCamera();
  CCameraImage* image = camera ? camera->GetCurrentImage() : nullptr;
  KovAppCore* app = GetAppCore();
  if (!image || !app) return;
  SaveBitmapFile(CameraImageBitmap(*image), app->GetProgramFolder() + QStringLiteral("Zentrova.bmp"));
}

void CCameraPanelDlg::OnDeleteSearchRect() {
  CCamera* camera = GetSelectedCamera();
  CTool* tool = GetSelectedTool();
  if (!camera || !tool || camera->GetKind() == CCamera::KIND_EXTERNAL || !tool->searchRectActive) return;
  {
    CAppLock lock(0, 13);
    tool->searchRectActive = false;
    tool->isRelSearchRect = false;
    camera->StartDecoding();
  }
  if (m_host) {
    m_host->RefreshSelectedCamera();
    m_host->SetJobModified();
  }
  RedrawImageWindows();
}

// --- Tool commands ----------------------------------------------------------------------------

QString ICameraPanelHost::MakeUniqueToolName(const QString& base) { return ::MakeUniqueToolName(base); }

int CCameraPanelDlg::KindOfAddItem(int item) {
  static constexpr int kinds[ADD_COUNT] = {TOOL_DATAMATRIX, TOOL_LINEAR, TOOL_OCR,        TOOL_OMR,
                                           TOOL_BLOB,       TOOL_LOGO,   TOOL_OCRADDRESS};
  return item >= 0 && item < ADD_COUNT ? kinds[item] : TOOL_NONE;
}

QString CCameraPanelDlg::PrefixOfKind(int kind) {
  switch (kind) {
    case TOOL_DATAMATRIX: return QStringLiteral("DM");
    case TOOL_LINEAR: return QStringLiteral("LN");
    case TOOL_OCR: return QStringLiteral("OCR");
    case TOOL_OMR: return QStringLiteral("OMR");
    case TOOL_BLOB: return QStringLiteral("BLOB");
    case TOOL_LOGO: return QStringLiteral("LOGO");
    case TOOL_EXTERNAL: return QStringLiteral("EXT");
    default: return QString();
  }
}

bool CCameraPanelDlg::HasToolSheet(int kind) {
  return kind == TOOL_DATAMATRIX || kind == TOOL_LINEAR || kind == TOOL_BLOB || kind == TOOL_EXTERNAL ||
         kind == TOOL_OMR || kind == TOOL_OCR || kind == TOOL_LOGO || kind == TOOL_OCRADDRESS;
}

bool CCameraPanelDlg::IsAddItemEnabled(int item) const {
  const CCamera* camera = GetSelectedCamera();
  if (!camera || camera->GetKind() == CCamera::KIND_EXTERNAL) return false;
  // "Add OCR Address tool" only says that such tools are not made here (they come with a
  // job file).
  return HasToolSheet(KindOfAddItem(item));
}

QMenu* CCameraPanelDlg::PrepareAddToolMenu() {
  if (!m_addToolMenu) {
    m_addToolMenu = std::make_unique<SefMenu>();
    if (!m_addToolMenu->LoadMenu(267) || !m_addToolMenu->GetSubMenu(0)) {
      m_addToolMenu.reset();
      return nullptr;
    }
    COwnerDrawnMenuBase* popup = m_addToolMenu->GetSubMenu(0);
    popup->SetIconSize(32, 32);
    m_addToolMenu->LoadToolbarImages(268);
    const QList<QAction*> actions = popup->GetMenu()->actions();
    for (int item = 0; item < actions.size() && item < ADD_COUNT; ++item) {
      // Chosen items are carried out once the menu has closed.
      connect(actions[item], &QAction::triggered, this, [this, item] {
        QMetaObject::invokeMethod(this, [this, item] { AddTool(item); }, Qt::QueuedConnection);
      });
    }
  }
  const QList<QAction*> actions = m_addToolMenu->GetSubMenu(0)->GetMenu()->actions();
  for (int item = 0; item < actions.size() && item < ADD_COUNT; ++item) actions[item]->setEnabled(IsAddItemEnabled(item));
  return m_addToolMenu->GetSubMenu(0)->GetMenu();
}

CTool* CCameraPanelDlg::AddTool(int item, bool openSheet) {
  if (!IsAddItemEnabled(item)) return nullptr;
  CCamera* camera = GetSelectedCamera();
  const int kind = KindOfAddItem(item);
  if (kind == TOOL_OCRADDRESS) {
    ZvMessageBox(QStringLiteral("OCR Address not implemented"), QString(), ZV_MB_OK);
    return nullptr;
  }
  // An OCR or logo tool reads with a font file the operator picks or makes first.
  QString fontFile;
  if (kind == TOOL_LOGO && !ChooseFontFile(kLogoFontQuestion, fontFile, this)) return nullptr;
  if (kind == TOOL_OCR && !ChooseFontFile(kOcrFontQuestion, fontFile, this)) return nullptr;
  // The question and the file dialogs ran event loops of their own: the camera is looked
  // up again, in case the job changed meanwhile.
  if (!fontFile.isEmpty()) {
    camera = GetSelectedCamera();
    if (!camera || !IsAddItemEnabled(item)) return nullptr;
  }
  const CSettings& settings = camera->GetSettings();
  const QString name = m_host ? m_host->MakeUniqueToolName(PrefixOfKind(kind)) : ::MakeUniqueToolName(PrefixOfKind(kind));
  std::unique_ptr<CTool> made;
  switch (kind) {
    case TOOL_DATAMATRIX: made = std::make_unique<CDataMatrixTool>(camera->number, name, settings); break;
    case TOOL_LINEAR: made = std::make_unique<CLinearTool>(camera->number, name, settings); break;
    case TOOL_BLOB: made = std::make_unique<CBlobTool>(camera->number, name, settings); break;
    case TOOL_OMR: made = std::make_unique<COmrTool>(camera->number, name, settings); break;
    case TOOL_OCR: {
      auto ocr = std::make_unique<COcrTool>(camera->number, name, settings);
      ocr->fontFile = fontFile;
      made = std::move(ocr);
      break;
    }
    case TOOL_LOGO: {
      auto logo = std::make_unique<CLogoTool>(camera->number, name, settings);
      logo->fontFile = fontFile;
      made = std::move(logo);
      break;
    }
    default: return nullptr;
  }
  CTool* tool = made.get();
  {
    CAppLock lock(0, 1);
    camera->tools.push_back(std::move(made));
    camera->StartDecoding();
    // The engine's checks number every tool of the job: the new one takes its place.
    CToolErrorRegistry::Get().Refresh();
  }
  if (m_host) {
    m_host->RefreshSelectedCamera();
    m_host->SetJobModified();
    m_host->UpdateRunState();
  }
  RefreshCamera(false);
  m_grid->SetSelection(int(camera->tools.size()) - 1);
  RedrawImageWindows();
  if (openSheet) EditTool(tool);
  return tool;
}

void CCameraPanelDlg::OnToolProperties() {
  if (CTool* tool = GetSelectedTool()) EditTool(tool);
}

void CCameraPanelDlg::EditTool(CTool* tool) {
  CCamera* camera = GetSelectedCamera();
  if (!camera || !tool || !HasToolSheet(tool->kind)) return;
  if (std::none_of(camera->tools.begin(), camera->tools.end(), [tool](const auto& t) { return t.get() == tool; })) return;
  IToolPageHost* view = m_host ? m_host->GetToolPageHost() : nullptr;
  // The page is built first and goes last: the sheet hands it back when it goes.
  std::unique_ptr<CToolPage> page;
  std::unique_ptr<CTipPropertyPage> extra;
  int caption = 0;
  switch (tool->kind) {
    case TOOL_DATAMATRIX: {
      auto p = std::make_unique<RheToolPageDataMatrix>(view, *tool);
      p->LoadFromTool(static_cast<const CDataMatrixTool&>(*tool));
      page = std::move(p);
      caption = 36000;  // "Data Matrix Tool"
      break;
    }
    case TOOL_LINEAR: {
      auto p = std::make_unique<RheToolPageLinearBarCode>(view, *tool);
      p->LoadFromTool(static_cast<const CLinearTool&>(*tool));
      page = std::move(p);
      caption = 36001;  // "Linear Bar Code Tool"
      break;
    }
    case TOOL_BLOB: {
      auto p = std::make_unique<RheToolPageBlob>(view, *tool);
      p->LoadFromTool(static_cast<const CBlobTool&>(*tool));
      page = std::move(p);
      caption = 40114;  // "Blob Tool"
      break;
    }
    case TOOL_OMR: {
      auto p = std::make_unique<RheToolPageOmrBarCode>(view, *tool);
      p->LoadFromTool(static_cast<const COmrTool&>(*tool));
      page = std::move(p);
      caption = 40110;  // "OMR Bar Code Tool"
      break;
    }
    case TOOL_OCR: {
      auto p = std::make_unique<RheToolPageOcr>(view, *tool);
      auto more = std::make_unique<RheToolPageOcrMore>(*tool);
      p->LoadFromTool(static_cast<const COcrTool&>(*tool));
      more->LoadFromTool(static_cast<const COcrTool&>(*tool));
      page = std::move(p);
      extra = std::move(more);
      caption = 36002;  // "OCR Tool"
      break;
    }
    case TOOL_LOGO: {
      auto p = std::make_unique<RheToolPageLogo>(view, *tool);
      p->LoadFromTool(static_cast<const CLogoTool&>(*tool));
      page = std::move(p);
      caption = 40117;  // "Logo Tool"
      break;
    }
    case TOOL_OCRADDRESS: {
      auto p = std::make_unique<RheToolPageOcrAddress>(view, *tool);
      p->LoadFromTool(static_cast<const COcrAddressTool&>(*tool));
      page = std::move(p);
      caption = 36003;  // "OCR Address Tool"
      break;
    }
    case TOOL_EXTERNAL: {
      auto p = std::make_unique<RheToolPageExternal>(view, *tool);
      p->LoadFromTool(*tool);
      page = std::move(p);
      caption = 40129;  // "External Tool"
      break;
    }
    default: return;
  }
  {
    RheDlgToolSheet sheet(caption, tool, page.get(), extra.get());
    sheet.exec();
  }
  // The Match, Stop Cond and Rules pages write into the tool whenever they are left, so
  // after Cancel (or edits after the last Apply) the tool can hold changes no apply
  // took: the job is marked modified so that they are not lost, and the engine's checks
  // are numbered again with them. The tool may have gone while the sheet was open.
  CToolMatchSettings* settings = page->GetMatchSettings();
  if (settings && CToolErrorRegistry::IsLive(settings) && page->HasUnappliedMatchChanges()) {
    {
      CAppLock lock(0, 4);
      settings->changed = false;
      CToolErrorRegistry::Get().Rebuild();
    }
    if (m_host) m_host->SetJobModified();
  }
  page.reset();
  extra.reset();
  RefreshCamera(false);
}

void CCameraPanelDlg::OnDeleteTool() {
  CCamera* camera = GetSelectedCamera();
  if (!camera || camera->GetKind() == CCamera::KIND_EXTERNAL) return;
  CTool* tool = GetSelectedTool();
  if (!tool) {
    ZvMessageBox(QStringLiteral("Unable to delete selected tool.\n\nPlease select the tool you would like to delete."),
                 QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  QString question;
  FormatString(question, "Are you sure you want to delete the tool?\n\nTool name: \"%s\"", tool->GetName());
  if (ZvMessageBox(question, QString(), ZV_MB_YESNO | ZV_MB_ICONWARNING) != ZV_IDYES) return;
  {
    CAppLock lock(0, 2);
    // The inspection worker runs the tool's reader: the readers leave the queue (the worker
    // finishing its image first) before the tool goes.
    camera->ReleaseReaders();
    auto found = std::find_if(camera->tools.begin(), camera->tools.end(), [tool](const auto& t) { return t.get() == tool; });
    if (found != camera->tools.end()) camera->tools.erase(found);
    camera->StartDecoding();
    CToolErrorRegistry::Get().Refresh();
  }
  m_grid->SetSelection(-1);
  m_drawing.mode = 0;
  if (m_host) {
    m_host->RefreshSelectedCamera();
    m_host->SetJobModified();
    m_host->UpdateRunState();
  }
  RefreshCamera(false);
  RedrawImageWindows();
}
