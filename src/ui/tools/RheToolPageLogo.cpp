#include "RheToolPageLogo.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "OcrFontGroup.h"
#include "RheDlgLogoDecode.h"
#include "RheDlgLogoTrain.h"
#include "ThresholdDialog.h"
#include "cameras/Camera.h"
#include "cameras/ImageConversion.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "inspection/ToolKinds.h"
#include "ui/framework/PropertySpinEdit.h"
#include "ui/framework/WindowHelpers.h"
#include "ToolPageHost.h"
#include "vision/CameraImage.h"
#include "vision/ProOcr.h"

namespace {

QLineEdit* EditOf(QWidget* box) { return box ? box->findChild<QLineEdit*>() : nullptr; }

}  // namespace

RheToolPageLogo::RheToolPageLogo(IToolPageHost* view, CTool& tool, QWidget* parent)
    : CToolPage(kTemplateId, QStringLiteral("Logo"), tool, parent), m_view(view) {
  m_minScoreLabel = new QLabel(QStringLiteral("&Minimum score:"), this);
  m_minScoreBox = new CPropertySpinEdit(this);
  m_minScoreBox->setAccessibleName(QStringLiteral("Minimum score:"));
  m_minScoreBox->SetRange(kMinScoreLow, kMinScoreHigh);
  m_minScoreBox->SetStepHandler([this](int direction) { OnMinScoreStep(direction); });
  // Digits only, as typed; the range is checked when the page is saved.
  if (QLineEdit* edit = EditOf(m_minScoreBox))
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  m_minScoreLabel->setBuddy(m_minScoreBox);
  SetControlId(m_minScoreBox, kMinScoreId);

  const auto box = [this](const QString& caption, int id) {
    auto* b = new QCheckBox(caption, this);
    b->setAccessibleName(caption);
    SetControlId(b, id);
    return b;
  };
  m_logBox = box(QStringLiteral("Log reads"), 1029);
  m_outlineBox = box(QStringLiteral("Outline read"), 1066);
  // Toggled, not clicked: assistive technology toggles the box without a click.
  connect(m_outlineBox, &QCheckBox::toggled, this, &RheToolPageLogo::OnOutlineRead);

  m_fontGroup = new COcrFontGroup(COcrFontGroupKind::Logo(), view, this);
  connect(m_fontGroup, &COcrFontGroup::fontChanged, this, &RheToolPageLogo::RefreshDecode);
  m_trainButton = new QPushButton(QStringLiteral("Train..."), this);
  m_trainButton->setAccessibleName(QStringLiteral("Train..."));
  SetControlId(m_trainButton, kTrainId);
  connect(m_trainButton, &QPushButton::clicked, this, &RheToolPageLogo::OnTrain);
  m_decodeButton = new QPushButton(QStringLiteral("Decode..."), this);
  m_decodeButton->setAccessibleName(QStringLiteral("Decode..."));
  SetControlId(m_decodeButton, kDecodeId);
  connect(m_decodeButton, &QPushButton::clicked, this, &RheToolPageLogo::OnDecode);
  m_fontGroup->ButtonRow()->addWidget(m_trainButton);
  m_fontGroup->ButtonRow()->addWidget(m_decodeButton);

  auto* grid = new QGridLayout;
  AddCommonFields(grid, 0);
  grid->addWidget(m_minScoreLabel, 2, 0);
  grid->addWidget(m_minScoreBox, 2, 1);
  grid->setColumnStretch(2, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(m_logBox);
  layout->addWidget(m_outlineBox);
  layout->addWidget(m_fontGroup, 1);
}

RheToolPageLogo::~RheToolPageLogo() {
  // The decode dialog reads the page's recogniser: it goes first.
  delete m_decodeDialog.data();
  m_fontGroup->SetEngine(nullptr);
}

void RheToolPageLogo::LoadFromTool(const CLogoTool& tool) {
  m_minScore = tool.minScore;
  m_fontGroup->SetFontFile(tool.fontFile);
  m_logReads = tool.logReads ? 1 : 0;
  m_outlineRead = tool.outlineRead ? 1 : 0;
}

RheDlgLogoDecode* RheToolPageLogo::GetDecodeDialog() const { return m_decodeDialog.data(); }

QString RheToolPageLogo::GetFontFile() const { return m_fontGroup->GetFontFile(); }

bool RheToolPageLogo::OnInitDialog() {
  const bool result = CToolPage::OnInitDialog();
  m_engine = std::make_unique<CProOcrGray>();
  m_fontGroup->SetEngine(m_engine.get());
  QString tip;
  LoadResStringPart(tip, kMessagesString, 3);
  GetToolTip().AddTool(m_minScoreBox, tip);
  m_minScoreBox->setToolTip(tip);
  // Loads the font file into the recogniser and fills the grid, the first logo selected.
  m_fontGroup->Open();
  return result;
}

bool RheToolPageLogo::DoDataExchange(bool save) {
  if (!CToolPage::DoDataExchange(save)) return false;
  QLineEdit* edit = EditOf(m_minScoreBox);
  if (!save) {
    m_minScoreBox->SetValue(m_minScore);
  } else {
    int value = m_minScore;
    if (!DdxInt(true, edit, value)) return false;
    if (!DdvMinMaxInt(true, edit, value, kMinScoreLow, kMinScoreHigh)) return false;
    m_minScore = value;
  }
  DdxCheck(save, m_logBox, m_logReads);
  DdxCheck(save, m_outlineBox, m_outlineRead);
  return true;
}

void RheToolPageLogo::OnMinScoreStep(int direction) {
  m_minScoreBox->SetValue(CThresholdDialog::StepValue(m_minScoreBox->GetText(), direction, kMinScoreLow, kMinScoreHigh));
  int value = 0;
  m_minScore = CThresholdDialog::ReadBoxInt(m_minScoreBox->GetText(), value) ? value : 0;
  RefreshDecode();
}

void RheToolPageLogo::OnOutlineRead() {
  m_outlineRead = m_outlineBox->isChecked() ? 1 : 0;
  RefreshDecode();
}

void RheToolPageLogo::RefreshDecode() {
  if (m_decodeDialog) m_decodeDialog->Decode();
}

void RheToolPageLogo::OnFontTrained() {
  m_fontGroup->OnFontTrained();
}

void RheToolPageLogo::OnTrain() {
  CCamera* camera = m_view ? m_view->GetSelectedCamera() : nullptr;
  CCameraImage* image = camera ? camera->GetCurrentImage() : nullptr;
  if (!image) {
    ZvMessageBox(QStringLiteral("Unable to train.\n\nNo image available."), QString(), ZV_MB_OK);
    return;
  }
  // The dialog owns this reference from here on.
  image->AddRef();
  RheDlgLogoTrain dialog(this, image, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const bool saved = TrainFromDialog(dialog);
  OnFontTrained();
  RefreshDecode();
  if (saved) {
    ZvMessageBox(QStringLiteral("The train was successful."), QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION);
  } else {
    QString text;
    LoadResStringPart(text, kTrainErrorString, 3);
    ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
  }
}

bool RheToolPageLogo::TrainFromDialog(const RheDlgLogoTrain& dialog) {
  CCameraImage* image = dialog.GetImage();
  const COptionalRect& marked = dialog.GetRectangle();
  if (!m_engine || !image || !marked.drawn) return false;
  bool trained = false;
  {
    CCameraImageLock lock(*image);
    CProImage pro;
    if (lock.Locked() && CameraImageToProImage(*image, pro)) {
      const CRect& r = marked.rect;
      pro.SetRoi(CProRect(r.left, r.top, r.Width(), r.Height()));
      trained = m_engine->Train(dialog.GetLabel().toStdString(), pro);
    }
  }
  // A logo the recogniser refused (a label or picture beyond the font's limits) is no
  // success, even though the unchanged font saves.
  const bool saved = m_engine->SaveFont(GetFontFile().toStdString());
  return trained && saved;
}

void RheToolPageLogo::OnDecode() {
  if (!UpdateData(true)) return;
  if (m_decodeDialog) {
    m_decodeDialog->show();
    m_decodeDialog->raise();
    m_decodeDialog->activateWindow();
    return;
  }
  m_decodeDialog = new RheDlgLogoDecode(this);
  m_decodeDialog->show();
  CCamera* camera = m_view ? m_view->GetSelectedCamera() : nullptr;
  m_decodeDialog->SetImageAndDecode(camera ? camera->GetCurrentImage() : nullptr);
}

bool RheToolPageLogo::MinScoreHasFocus() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == m_minScoreBox || m_minScoreBox->isAncestorOf(focus));
}

bool RheToolPageLogo::OnApply() {
  if (MinScoreHasFocus()) {
    // Enter in the minimum score: the score is taken and an open decode dialog reads
    // again; nothing is applied and the sheet stays open.
    SetModifiedLater(true);
    if (UpdateData(true)) RefreshDecode();
    return false;
  }
  PrepareApply();
  if (m_view) m_view->ApplyLogoPage(*this);
  return CToolPage::OnApply();
}
