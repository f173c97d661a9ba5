#include "RheDlgLogoTrain.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "RheToolPageLogo.h"
#include "cameras/Camera.h"
#include "core/MessageBoxService.h"
#include "core/TextUtil.h"
#include "ui/framework/WindowHelpers.h"
#include "ToolPageHost.h"
#include "vision/CameraImage.h"

RheDlgLogoTrain::RheDlgLogoTrain(RheToolPageLogo* page, CCameraImage* image, QWidget* parent)
    : CImageToolDialog(kTemplateId, parent), m_page(page) {
  setWindowTitle(tr("Logo Train"));
  CToolImageWnd& window = GetImageWnd();
  window.SetImage(image);
  // The window holds a reference of its own: the one handed over is given back.
  if (image) image->Release();
  window.m_lineMode = false;
  window.BeginRectangle();
}

RheDlgLogoTrain::~RheDlgLogoTrain() = default;

QString RheDlgLogoTrain::InvalidRectangleText(int width, int height) {
  QString text;
  FormatString(text,
               "Invalid rectangle.  Width=%d, Height=%d\n\nBoth the width and height of the rectangle must be "
               "greater then 4.\n\nPlease respecify the rectangle.",
               width, height);
  return text;
}

bool RheDlgLogoTrain::OnInitControls() {
  const bool result = CImageToolDialog::OnInitControls();

  m_frame = new QGroupBox(this);
  SetControlId(m_frame, kFrameId);
  m_drawText = new QLabel(tr("Draw a rectangle around the logo."), this);
  SetControlId(m_drawText, kDrawTextId);
  m_labelText = new QLabel(tr("Logo label:"), this);
  SetControlId(m_labelText, kLabelTextId);
  m_labelBox = new QLineEdit(this);
  m_labelBox->setAccessibleName(tr("Logo label:"));
  SetControlId(m_labelBox, kLabelBoxId);
  m_labelText->setBuddy(m_labelBox);
  m_labelText->hide();
  m_labelBox->hide();

  m_train = new QPushButton(tr("Train"), this);
  m_train->setDefault(true);
  connect(m_train, &QPushButton::clicked, this, &RheDlgLogoTrain::OnTrain);
  m_newImage = new QPushButton(tr("New Image"), this);
  SetControlId(m_newImage, kNewImageId);
  m_newImage->setAutoDefault(false);
  connect(m_newImage, &QPushButton::clicked, this, &RheDlgLogoTrain::OnNewImage);
  m_cancel = new QPushButton(tr("Cancel"), this);
  m_cancel->setAutoDefault(false);
  connect(m_cancel, &QPushButton::clicked, this, &RheDlgLogoTrain::reject);

  // The instruction, then the label in its place, inside the frame; the buttons beside it.
  auto* frameLayout = new QHBoxLayout(m_frame);
  frameLayout->addWidget(m_drawText);
  frameLayout->addWidget(m_labelText);
  frameLayout->addWidget(m_labelBox, 1);
  frameLayout->addWidget(m_train);
  auto* row = new QHBoxLayout;
  row->addWidget(m_frame, 1);
  row->addWidget(m_newImage);
  row->addWidget(m_cancel);
  GetBottomLayout()->addLayout(row);
  GetImageWnd().setMinimumSize(320, 200);

  InitZoomButton();
  OpenAtNaturalSize();
  return result;
}

void RheDlgLogoTrain::OnRectangleDrawn() {
  CToolImageWnd& window = GetImageWnd();
  const CRect& r = window.m_rectState.rect;
  const int width = std::abs(r.Width());
  const int height = std::abs(r.Height());
  if (width < kMinSide || height < kMinSide) {
    ZvMessageBox(InvalidRectangleText(width, height), QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    window.BeginRectangle();
    return;
  }
  if (m_drawText) m_drawText->hide();
  if (m_labelText) m_labelText->show();
  if (m_labelBox) {
    m_labelBox->show();
    m_labelBox->setFocus(Qt::OtherFocusReason);
  }
}

void RheDlgLogoTrain::OnNewImage() {
  IToolPageHost* view = m_page ? m_page->GetView() : nullptr;
  CCamera* camera = view ? view->GetSelectedCamera() : nullptr;
  CCameraImage* image = camera ? camera->GetCurrentImage() : nullptr;
  if (!image) {
    ZvMessageBox(tr("No image is available"), QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION);
    return;
  }
  GetImageWnd().SetImage(image);
  GetImageWnd().UpdateView(true);
}

void RheDlgLogoTrain::OnTrain() {
  if (!GetImageWnd().m_rectState.drawn) {
    ZvMessageBox(tr("Please draw a rectangle around the logo."), QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  m_label = m_labelBox ? m_labelBox->text() : QString();
  if (m_label.isEmpty()) {
    ZvMessageBox(tr("Please enter a label for the logo."), QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    if (m_labelBox) m_labelBox->setFocus(Qt::OtherFocusReason);
    return;
  }
  done(QDialog::Accepted);
}
