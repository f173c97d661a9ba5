#include "ImageToolDialog.h"

#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "ToolImageWnd.h"
#include "cameras/Camera.h"
#include "core/AppCore.h"
#include "core/StringTable.h"
#include "core/SystemConfig.h"
#include "ui/framework/OwnerDrawButton.h"
#include "ui/framework/ProgramIcons.h"
#include "ToolPageHost.h"
#include "vision/CameraImage.h"

namespace {

struct ZoomCommand {
  int command;
  const char* caption;
  double zoom;
};
constexpr ZoomCommand kZoomCommands[] = {
    {CImageToolDialog::kZoom200Command, "200%", 2.0},
    {CImageToolDialog::kZoom100Command, "100%", 1.0},
    {CImageToolDialog::kZoom50Command, "50%", 0.5},
    {CImageToolDialog::kZoom25Command, "25%", 0.25},
};

// Whether a stored zoom lies within the factors the zoom menu and the wheel give (25% to
// 200%). One beyond them comes from an edited or damaged state file: the scaled image
// could exceed any window and its size the range of an int.
bool IsZoomInRange(double zoom) {
  double smallest = kZoomCommands[0].zoom;
  double largest = kZoomCommands[0].zoom;
  for (const ZoomCommand& c : kZoomCommands) {
    smallest = std::min(smallest, c.zoom);
    largest = std::max(largest, c.zoom);
  }
  return zoom >= smallest && zoom <= largest;
}

// The sensor size of the camera selected in the view; empty without one.
QSize SelectedSensorSize() {
  IToolPageHost* view = IToolPageHost::Current();
  const CCamera* camera = view ? view->GetSelectedCamera() : nullptr;
  return camera ? camera->GetSensorSize() : QSize();
}

}  // namespace

CImageToolDialog::CImageToolDialog(int templateId, QWidget* parent)
    : CResizableDialog(templateId, parent), m_imageWnd(new CToolImageWnd(this)) {
  m_imageWnd->hide();
}

CImageToolDialog::~CImageToolDialog() {
  if (m_zoomMenu) delete m_zoomMenu.data();
  SaveZoom();
}

COptionalRect CImageToolDialog::ToolSearchRect(const CTool& tool, IToolPageHost* view) {
  if (!view) {
    view = IToolPageHost::Current();
  }
  CCamera* camera = view ? view->GetSelectedCamera() : nullptr;
  COptionalRect searchRect;
  CRect rect;
  if (camera && camera->GetToolSearchRect(tool, rect)) {
    searchRect = COptionalRect(rect);
    searchRect.on = true;
  }
  return searchRect;
}

QString CImageToolDialog::ZoomCaption(const QString& format, double zoom) {
  if (format.isEmpty()) return QString();
  return QString::asprintf(format.toLatin1().constData(), int(long(zoom * 100)));
}

double CImageToolDialog::ZoomOfCommand(int command) {
  for (const ZoomCommand& c : kZoomCommands)
    if (c.command == command) return c.zoom;
  return 0.0;
}

bool CImageToolDialog::OnInitControls() {
  auto* grid = new QGridLayout(this);
  auto* placeholder = new QWidget(this);
  placeholder->setObjectName(QString::number(kImagePlaceholderId));
  grid->addWidget(placeholder, 0, 0);
  m_sideLayout = new QVBoxLayout;
  grid->addLayout(m_sideLayout, 0, 1);
  m_imageRowLayout = new QHBoxLayout;
  grid->addLayout(m_imageRowLayout, 1, 0, 1, 2);
  m_bottomLayout = new QVBoxLayout;
  grid->addLayout(m_bottomLayout, 2, 0, 1, 2);
  grid->setRowStretch(0, 1);
  grid->setColumnStretch(0, 1);

  // The image window takes the placeholder's place; its size without an image is the
  // selected camera's sensor size (the image's own size without a camera).
  QSize imageSize = SelectedSensorSize();
  if (imageSize.isEmpty() && m_imageWnd->GetImage()) imageSize = m_imageWnd->GetImage()->GetSize();
  m_imageWnd->CreateOverControl(this, imageSize, placeholder, kImageWindowId);

  m_imageRowLayout->addStretch(1);
  if (m_hasMeasureButton) {
    m_measureButton = new QPushButton(tr("Measure"), this);
    m_measureButton->setObjectName(QString::number(kMeasureButtonId));
    m_measureButton->setCheckable(true);
    m_measureButton->setAutoDefault(false);
    connect(m_measureButton, &QPushButton::clicked, this, &CImageToolDialog::OnMeasure);
    // The mode follows the button however it changes (an assistive tool toggles it without
    // a click); a click on the held-down button keeps it armed.
    connect(m_measureButton, &QPushButton::toggled, this, [this](bool on) { m_measureMode = on; });
    m_imageRowLayout->addWidget(m_measureButton);
  }
  m_zoomButton = new COwnerDrawButton(m_zoomTextFormat, this);
  m_zoomButton->setObjectName(QString::number(kZoomButtonId));
  m_zoomButton->SetIcons(GetProgramPixmap(ProgramIcon::ZoomIn, 16));
  // Enter keeps closing the dialog through its default button, also with the focus here.
  m_zoomButton->setAutoDefault(false);
  if (m_zoomTextFormat.isEmpty()) m_zoomButton->setAccessibleName(tr("Zoom"));
  connect(m_zoomButton, &QPushButton::clicked, this, &CImageToolDialog::OnZoomButton);
  m_imageRowLayout->addWidget(m_zoomButton);

  m_layout.CreateGripper();

  if (CSystemConfig* store = GetPlacementStore()) {
    double zoom = 1.0;
    if (store->RestoreDialogZoom(GetTemplateId(), zoom) && IsZoomInRange(zoom)) m_imageWnd->SetZoomDirect(zoom);
  }
  return true;
}

void CImageToolDialog::ShowZoom(double zoom) {
  if (m_zoomButton && !m_zoomTextFormat.isEmpty()) m_zoomButton->setText(ZoomCaption(m_zoomTextFormat, zoom));
  LoadResStringPart(m_zoomTip, kZoomTipString, 0);
  if (m_zoomButton) {
    GetToolTip().AddTool(m_zoomButton, m_zoomTip);
    m_zoomButton->setAccessibleDescription(m_zoomTip);
  }
}

void CImageToolDialog::InitZoomButton() {
  ShowZoom(m_imageWnd->GetZoom());
  m_imageWnd->UpdateView(true);
}

void CImageToolDialog::UpdateZoomButton() {
  if (m_zoomButton && !m_zoomTextFormat.isEmpty())
    m_zoomButton->setText(ZoomCaption(m_zoomTextFormat, m_imageWnd->GetZoom()));
}

void CImageToolDialog::ApplyZoom(double factor) {
  ShowZoom(factor);
  m_imageWnd->SetZoom(factor);
}

void CImageToolDialog::OnZoomButton() {
  if (!m_zoomMenu) {
    m_zoomMenu = new QMenu(this);
    m_zoomMenu->setAccessibleName(tr("Zoom"));
    for (const ZoomCommand& c : kZoomCommands) {
      QAction* action = m_zoomMenu->addAction(QString::fromLatin1(c.caption));
      const int command = c.command;
      connect(action, &QAction::triggered, this, [this, command] { OnZoomCommand(command); });
    }
  }
  m_zoomMenu->popup(QCursor::pos());
}

bool CImageToolDialog::OnZoomCommand(int command) {
  const double zoom = ZoomOfCommand(command);
  if (zoom <= 0) return false;
  ApplyZoom(zoom);
  return true;
}

void CImageToolDialog::OnMeasure() {
  m_measureMode = true;
  if (m_measureButton) m_measureButton->setChecked(true);
}

void CImageToolDialog::SetMeasureMode(bool on) {
  m_measureMode = on;
  if (m_measureButton) m_measureButton->setChecked(on);
}

QWidget* CImageToolDialog::GetReadout(int id) const {
  if (id == kPositionTextId) return m_positionText;
  if (id == kPixelValueId) return m_pixelText;
  return nullptr;
}

void CImageToolDialog::SetReadouts(QWidget* position, QWidget* value) {
  m_positionText = position;
  m_pixelText = value;
}

void CImageToolDialog::SaveZoom() {
  if (!IsInitialised()) return;
  if (CSystemConfig* store = GetPlacementStore()) store->SaveDialogZoom(GetTemplateId(), m_imageWnd->GetZoom());
}

void CImageToolDialog::OpenAtNaturalSize() {
  const auto fit = [this] {
    QSize size = sizeHint();
    if (const QScreen* screen = this->screen()) size = size.boundedTo(screen->availableSize());
    resize(size);
  };
  fit();
  // Before the first show the layout does not know every control's final size yet.
  const QSize first = size();
  QTimer::singleShot(0, this, [this, first, fit] {
    if (size() == first) fit();
  });
}

void CImageToolDialog::done(int result) {
  SaveZoom();
  CResizableDialog::done(result);
}
