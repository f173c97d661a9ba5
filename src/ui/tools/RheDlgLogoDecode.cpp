#include "RheDlgLogoDecode.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "RheToolPageLogo.h"
#include "cameras/Camera.h"
#include "cameras/ImageConversion.h"
#include "core/MessageBoxService.h"
#include "core/PerfTime.h"
#include "core/StringTable.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/WindowHelpers.h"
#include "ToolPageHost.h"
#include "vision/CameraImage.h"
#include "vision/ProOcr.h"

RheDlgLogoDecode::RheDlgLogoDecode(RheToolPageLogo* page) : CImageToolDialog(kTemplateId, page), m_page(page) {
  setWindowTitle(tr("Logo Decode"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  m_timer.setInterval(kBlinkPeriodMs);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(kBlinkTimerId); });
  ReadSearchRect();
}

RheDlgLogoDecode::~RheDlgLogoDecode() = default;

void RheDlgLogoDecode::ReadSearchRect() {
  m_searchRect = m_page ? ToolSearchRect(m_page->GetTool(), m_page->GetView()) : COptionalRect();
}

bool RheDlgLogoDecode::OnInitControls() {
  const bool result = CImageToolDialog::OnInitControls();

  // The results grid under the image: one row per logo, its label and score.
  m_resultText = new QLabel(tr("Decode result"), this);
  SetControlId(m_resultText, kResultTextId);
  m_grid = new CSftTree(this, kResultsGridId);
  m_grid->SetAccessibleName(tr("Decode result"));
  CSftColumnInfo columns[2];
  columns[0].width = 100;
  columns[0].title = tr("Read");
  columns[1].width = 100;
  columns[1].title = tr("Score");
  m_grid->SetColumns(2, columns);
  m_grid->SetRowHeaderTitle(QStringLiteral("#"));
  m_grid->SetOption457(1);
  m_grid->SetOption460(6);
  m_grid->SetOption456(1);
  m_grid->SetOption402(-1);
  m_grid->setMinimumHeight(110);
  m_grid->setMaximumHeight(160);
  m_resultText->setBuddy(m_grid);
  connect(m_grid, &CSftTree::Notify, this, [this](int code) {
    if (code == kSftSelChange) OnSelectionChanged();
  });
  m_gridFont = QFont(QStringLiteral("Courier New"));
  m_gridFont.setPixelSize(16);
  m_grid->setFont(m_gridFont);

  m_decodeAgain = new QPushButton(tr("Decode Again"), this);
  SetControlId(m_decodeAgain, kDecodeAgainId);
  m_decodeAgain->setAutoDefault(false);
  connect(m_decodeAgain, &QPushButton::clicked, this, &RheDlgLogoDecode::Decode);
  m_newImage = new QPushButton(tr("New Image"), this);
  SetControlId(m_newImage, kNewImageId);
  m_newImage->setAutoDefault(false);
  connect(m_newImage, &QPushButton::clicked, this, &RheDlgLogoDecode::OnNewImage);
  m_timeText = new QLineEdit(this);
  m_timeText->setReadOnly(true);
  m_timeText->setAccessibleName(tr("Decode time"));
  SetControlId(m_timeText, kTimeTextId);

  auto* gridColumn = new QVBoxLayout;
  gridColumn->addWidget(m_resultText);
  gridColumn->addWidget(m_grid);
  auto* buttons = new QVBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_decodeAgain);
  buttons->addWidget(m_newImage);
  auto* row = new QHBoxLayout;
  row->addLayout(gridColumn, 1);
  row->addLayout(buttons);
  GetBottomLayout()->addLayout(row);
  GetBottomLayout()->addWidget(m_timeText);
  GetImageWnd().setMinimumSize(320, 200);

  InitZoomButton();
  m_timer.start();

  OpenAtNaturalSize();
  return result;
}

void RheDlgLogoDecode::SetImageAndDecode(CCameraImage* image) {
  GetImageWnd().SetImage(image);
  Decode();
}

void RheDlgLogoDecode::Decode() {
  if (!m_page || !m_page->UpdateData(true)) return;
  CToolImageWnd& window = GetImageWnd();
  window.ClearOverlays();
  if (m_grid) m_grid->DeleteAllItems();
  if (m_timeText) m_timeText->clear();
  m_results.clear();
  m_selected = 0;

  CCameraImage* image = window.GetImage();
  CProOcrGray* engine = m_page->GetEngine();
  if (image && engine) {
    engine->ResetParameters(false);
    engine->LoadFont(m_page->GetFontFile().toStdString(), true);
    engine->SetTimeout(float(m_page->m_decodeTimeout));
    window.m_showSearchRect = m_searchRect.on;
    window.m_searchRect = m_searchRect.rect;

    CCameraImageLock lock(*image);
    CProImage pro;
    if (lock.Locked() && CameraImageToProImage(*image, pro)) {
      if (m_searchRect.on) SetClippedRoi(pro, m_searchRect.rect);
      const CPerfTime start;
      engine->Read(pro);
      const double ms = SecondsSince(start) * 1000.0;
      QString format, text;
      LoadResStringPart(format, kTimeFormatString, 0);
      FormatString(text, format, ms);
      if (m_timeText) m_timeText->setText(text);

      const double minScore = m_page->m_minScore;
      for (int s = 0; s < engine->GetResultNumStrings(); ++s) {
        for (int c = 0; c < engine->GetResultNumChars(s); ++c) {
          const CProRect box = engine->GetResultBoundingBox(c, s);
          CLogoResult logo;
          logo.string = s;
          logo.character = c;
          RectFromPosSize(box.x, box.y, box.width, box.height, logo.rect);
          logo.label = QString::fromStdString(engine->GetFontLabel(engine->GetResultFontIndex(c, s)));
          logo.score = engine->GetResultScore(c, s);
          CImageOverlay* overlay = window.AddOverlay();
          overlay->rectangle = logo.rect;
          overlay->showRectangle = 1;
          overlay->frameColour = ScoreColour(logo.score, minScore);
          overlay->frameWidth = 1;
          logo.overlay = int(window.GetOverlays().size()) - 1;
          m_results.push_back(logo);
        }
      }
      if (m_grid) {
        for (const CLogoResult& logo : m_results) {
          const int row = m_grid->AddItem(logo.label);
          m_grid->SetCellText(row, 1, QString::asprintf("%.1f", logo.score));
        }
        m_grid->SetSelection(0);
      }
    }
  }
  window.UpdateView(false);
}

void RheDlgLogoDecode::OnNewImage() {
  IToolPageHost* view = m_page ? m_page->GetView() : nullptr;
  CCamera* camera = view ? view->GetSelectedCamera() : nullptr;
  CCameraImage* image = camera ? camera->GetCurrentImage() : nullptr;
  if (!image) {
    QString text;
    LoadResStringPart(text, kNoImageString, 0);
    ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION);
    return;
  }
  ReadSearchRect();
  SetImageAndDecode(image);
}

void RheDlgLogoDecode::OnSelectionChanged() {
  if (!m_grid) return;
  m_selected = m_grid->GetSelection();
  RecolourResults();
}

void RheDlgLogoDecode::OnTimer(int id) {
  if (id != kBlinkTimerId) return;
  m_blink = !m_blink;
  RecolourResults();
}

void RheDlgLogoDecode::RecolourResults(CToolImageWnd& window, const std::vector<CLogoResult>& results, int selected,
                                       bool blink, double minScore) {
  const auto& overlays = window.GetOverlays();
  for (int i = 0; i < int(results.size()); ++i) {
    const CLogoResult& logo = results[size_t(i)];
    if (logo.overlay < 0 || logo.overlay >= int(overlays.size())) continue;
    CImageOverlay& overlay = *overlays[size_t(logo.overlay)];
    overlay.showRectangle = 1;
    if (i == selected && blink) {
      overlay.frameColour = kSelectedColour;
      overlay.frameWidth = 2;
    } else {
      overlay.frameColour = ScoreColour(logo.score, minScore);
      overlay.frameWidth = 1;
    }
  }
  window.UpdateView(false);
}

void RheDlgLogoDecode::RecolourResults() {
  RecolourResults(GetImageWnd(), m_results, m_selected, m_blink, m_page ? m_page->m_minScore : 0);
}

void RheDlgLogoDecode::reject() {
  m_timer.stop();
  CImageToolDialog::reject();
}

QString RheDlgLogoDecode::DescribeImage() const {
  QStringList parts;
  for (const CLogoResult& logo : m_results) parts << QStringLiteral("%1 %2").arg(logo.label).arg(logo.score, 0, 'f', 1);
  return tr("%n logos", nullptr, int(m_results.size())) + (parts.isEmpty() ? QString() : QStringLiteral(": ") + parts.join(QStringLiteral("; ")));
}
