#include "RheDlgOcrTrainDecode.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>
#include <optional>

#include "OcrTrainText.h"
#include "RheToolPageOcr.h"
#include "cameras/Camera.h"
#include "cameras/ImageConversion.h"
#include "core/AppCore.h"
#include "core/MessageBoxService.h"
#include "core/PerfTime.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "core/Utilities.h"
#include "inspection/OcrEnginePool.h"
#include "inspection/Tool.h"
#include "inspection/ToolMatchSettings.h"
#include "ui/framework/CameraDrawing.h"
#include "ui/controls/MaskedEdit.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/WindowHelpers.h"
#include "ToolPageHost.h"
#include "vision/CameraImage.h"
#include "vision/CharLineFinder.h"
#include "vision/ProBlob.h"
#include "vision/ProOcr.h"

namespace {

constexpr int IDS_TRAIN_TEXTS = 40035;    // 0 train tip, 1 decode time, 2 blobs, 3 characters
constexpr int IDS_TRAIN_ERRORS = 40034;   // 0 nothing to train, 1 lengths differ, 3 save error, 4 no image

QString Part(int id, int part) {
  QString text;
  LoadResStringPart(text, id, part);
  return text;
}

CToolKindDefaults* OcrDefaults() {
  KovAppCore* app = GetAppCore();
  return app ? &app->GetSettings().KindDefaults(ZvToolKind::OCR) : nullptr;
}

}  // namespace

RheDlgOcrTrainDecode::RheDlgOcrTrainDecode(RheToolPageOcr* page)
    : CImageToolDialog(kTemplateId, page), m_page(page),
      m_matchSettings(page ? page->GetMatchSettings() : nullptr) {
  setWindowTitle(tr("OCR Train/Decode"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  TakeSearchRect();
}

RheDlgOcrTrainDecode::~RheDlgOcrTrainDecode() {
  if (m_page && m_page->GetTrainDialog() == this) m_page->ClearTrainDialog();
}

void RheDlgOcrTrainDecode::done(int result) {
  if (m_timer) killTimer(m_timer);
  m_timer = 0;
  CImageToolDialog::done(result);
}

void RheDlgOcrTrainDecode::TakeSearchRect() {
  m_searchRect = m_page ? ToolSearchRect(m_page->GetTool(), m_page->GetView()) : COptionalRect();
}

bool RheDlgOcrTrainDecode::OnInitControls() {
  CImageToolDialog::OnInitControls();
  QFont editFont(QStringLiteral("Courier New"));
  editFont.setPixelSize(16);
  editFont.setStyleHint(QFont::Monospace);

  m_grid = new CSftTree(this, 1000);
  m_grid->SetAccessibleName(tr("Scores"));
  CSftColumnInfo columns[2];
  columns[0].title = tr("Char");
  columns[0].width = 48;
  columns[1].title = tr("Score");
  columns[1].width = 64;
  m_grid->SetColumns(2, columns);
  m_grid->SetRowHeaderTitle(QStringLiteral("#"));
  m_grid->SetOption457(1);
  m_grid->SetOption460(6);
  m_grid->SetOption456(1);
  m_grid->SetOption402(-1);
  m_grid->setMinimumSize(170, 120);
  m_grid->setMaximumWidth(220);

  auto* readLabel = new QLabel(tr("Read:"), this);
  m_readField = new QLineEdit(this);
  m_readField->setReadOnly(true);
  m_readField->setAccessibleName(tr("Read:"));
  m_readField->setFont(editFont);
  SetControlId(m_readField, 1099);
  readLabel->setBuddy(m_readField);
  auto* trainLabel = new QLabel(tr("Train:"), this);
  m_trainField = new COXMaskedEdit(QString(), this);
  m_trainField->setAccessibleName(tr("Train:"));
  m_trainField->setFont(editFont);
  m_trainField->SetInsertOn(false);
  m_trainField->ChangePromptChar(QLatin1Char('*'));
  m_trainField->setToolTip(Part(IDS_TRAIN_TEXTS, 0));
  SetControlId(m_trainField, 1102);
  trainLabel->setBuddy(m_trainField);

  m_information = new QPlainTextEdit(this);
  m_information->setReadOnly(true);
  m_information->setAccessibleName(tr("Information"));
  m_information->setMaximumHeight(QFontMetrics(m_information->font()).lineSpacing() * 4 + 12);
  SetControlId(m_information, 1084);

  const auto button = [this](const QString& caption, int id) {
    auto* b = new QPushButton(caption, this);
    b->setAccessibleName(caption);
    b->setAutoDefault(false);
    SetControlId(b, id);
    return b;
  };
  m_trainButton = button(tr("Train"), 1103);
  m_decodeButton = button(tr("Decode Again"), 1082);
  m_newImageButton = button(tr("New Image"), 1083);
  m_useBlobs = new QCheckBox(tr("Use blobs"), this);
  m_useBlobs->setAccessibleName(m_useBlobs->text());
  SetControlId(m_useBlobs, 1208);

  auto* fields = new QGridLayout;
  fields->addWidget(readLabel, 0, 0);
  fields->addWidget(m_readField, 0, 1);
  fields->addWidget(trainLabel, 1, 0);
  fields->addWidget(m_trainField, 1, 1);
  fields->addWidget(m_trainButton, 1, 2);
  fields->setColumnStretch(1, 1);
  auto* right = new QVBoxLayout;
  right->addLayout(fields);
  auto* rightButtons = new QHBoxLayout;
  rightButtons->addWidget(m_useBlobs);
  rightButtons->addStretch(1);
  rightButtons->addWidget(m_decodeButton);
  rightButtons->addWidget(m_newImageButton);
  right->addLayout(rightButtons);
  right->addWidget(m_information);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_grid);
  bottom->addLayout(right, 1);
  GetBottomLayout()->addLayout(bottom);

  connect(m_trainButton, &QPushButton::clicked, this, &RheDlgOcrTrainDecode::OnTrain);
  connect(m_decodeButton, &QPushButton::clicked, this, &RheDlgOcrTrainDecode::Decode);
  connect(m_newImageButton, &QPushButton::clicked, this, &RheDlgOcrTrainDecode::OnNewImage);

  const bool fixedLength = m_page && m_page->GetFixedLength() != 0;
  m_useBlobs->setEnabled(fixedLength);
  const CToolKindDefaults* defaults = OcrDefaults();
  if (defaults && defaults->BlobMethod == 2) {
    m_useBlobs->setChecked(false);
    m_useBlobs->setEnabled(false);
  } else {
    m_useBlobs->setChecked(true);
  }
  // Toggled, not clicked (assistive technology toggles the box without a click); connected
  // once the box has its first state, which reads nothing by itself.
  connect(m_useBlobs, &QCheckBox::toggled, this, &RheDlgOcrTrainDecode::Decode);
  // The image keeps a useful part of the dialog.
  GetImageWnd().setMinimumSize(560, 340);
  m_timer = startTimer(kTimerMs);
  InitZoomButton();
  Decode();
  resize(sizeHint().expandedTo(size()));
  return true;
}

void RheDlgOcrTrainDecode::SetImage(CCameraImage* image) {
  GetImageWnd().SetImage(image);
  if (IsInitialised()) Decode();
}

CImageOverlay* RheDlgOcrTrainDecode::AddFrame(const CRect& rect, const QColor& colour, int width) {
  CImageOverlay* overlay = GetImageWnd().AddOverlay();
  overlay->rectangle = rect;
  overlay->showRectangle = 1;
  overlay->frameColour = colour;
  overlay->frameWidth = width;
  return overlay;
}

void RheDlgOcrTrainDecode::Decode() {
  if (!m_grid || !m_page) return;
  CToolImageWnd& wnd = GetImageWnd();
  const CToolKindDefaults* defaults = OcrDefaults();
  const int blobMethod = defaults ? defaults->BlobMethod : 0;
  const double boxMult = defaults ? defaults->BlobBoundingBoxMult : 0.15;
  const double spacingMult = defaults ? defaults->BlobCharSpacingMult : 0.66;
  const double heightMult = defaults ? defaults->BlobCharHeightMult : 0.5;
  const bool fixedLength = m_page->GetFixedLength() != 0;
  const bool useBlobs = m_useBlobs->isChecked() && fixedLength;
  const RheToolPageOcrMore* more = m_page->GetMorePage();
  const bool minMax = more && more->m_method == 1;
  const bool lightOnDark = m_page->m_lightOnDark != 0;
  const int threshold = m_page->m_threshold;
  const int minScore = m_page->m_minScore;
  const bool outlineRead = m_page->m_outlineRead != 0;
  const bool charImages = m_page->m_showCharImages != 0;
  const bool outlineBlobs = m_page->m_showBlobOutlines != 0;

  std::lock_guard<std::mutex> lock(COcrEnginePool::Mutex());
  wnd.ClearOverlays();
  m_grid->DeleteAllItems();
  m_blobOverlays = 0;
  m_charPassed.clear();
  int blobCount = 0;
  double blobMs = 0;
  int charCount = 0;
  QString readText;
  const CPerfTime total;

  CCameraImage* image = wnd.GetImage();
  CProOcrBinary* engine = m_page->GetEngine();
  std::optional<CCameraImageLock> imageLock;
  CProImage pro;
  if (image) {
    imageLock.emplace(*image);
    if (!imageLock->Locked() || !CameraImageToProImage(*image, pro)) pro = CProImage();
  }
  if (!pro.IsEmpty() && engine) {
    // Blob analysis.
    CProBlob blob(1024, 1024);
    blob.SetImageType(2);
    blob.SetThresholdLevels(1);
    blob.SetThresholdOffsetMethod(1);
    blob.SetFeaturesToCompute(1);
    blob.SetIntermediateResultsMode(0);
    blob.SetThresholdMethod(0);
    blob.SetThresholdType(0);
    blob.SetThresholdLo(threshold);
    if (lightOnDark)
      blob.SetBackgroundDark();
    else
      blob.SetBackgroundLight();

    QSize smallest, largest, average;
    const bool haveGlyphs = GetOcrFontGlyphSizes(*engine, smallest, largest, average);
    int mx = 5;
    int my = 7;
    if (haveGlyphs) {
      mx = TruncatedPixels(average.width() * boxMult + 0.5);
      my = TruncatedPixels(average.height() * boxMult + 0.5);
      if (minMax) {
        blob.SetMinWidth(more->m_minWidth);
        blob.SetMaxWidth(more->m_maxWidth);
        blob.SetMinHeight(more->m_minHeight);
        blob.SetMaxHeight(more->m_maxHeight);
      } else {
        blob.SetMinWidth(smallest.width() - mx);
        blob.SetMinHeight(smallest.height() - my);
        blob.SetMaxWidth(largest.width() + mx);
        blob.SetMaxHeight(largest.height() + my);
      }
    } else {
      smallest = QSize(5, 10);
      largest = QSize(100, 200);
      blob.SetMinWidth(5);
      blob.SetMinHeight(10);
    }

    // The engine reads with the page's settings.
    engine->ResetParameters(false);
    engine->SetThreshType(0);
    if (lightOnDark) {
      engine->SetThreshLow(threshold);
      engine->SetThreshHigh(255);
    } else {
      engine->SetThreshLow(0);
      engine->SetThreshHigh(threshold);
    }
    engine->SetAcceptanceLevel(float(minScore));
    engine->SetLightChar(lightOnDark);
    if (minMax) {
      engine->SetMultiStringEnabled(!fixedLength);
      engine->SetDiscardUndersizeObjects(true);
      engine->SetDiscardOversizeObjects(true);
      engine->SetMinCharWidth(more->m_minWidth);
      engine->SetMaxCharWidth(more->m_maxWidth);
      engine->SetMinCharHeight(more->m_minHeight);
      engine->SetMaxCharHeight(more->m_maxHeight);
    } else {
      engine->SetDiscardUndersizeObjects(false);
      engine->SetDiscardOversizeObjects(false);
      if (!fixedLength) {
        engine->SetMultiStringEnabled(true);
        engine->SetMinCharWidth(int(smallest.width() * 0.75));
        engine->SetMaxCharWidth(int(largest.width() * 1.5));
        engine->SetMinCharHeight(int(smallest.height() * 0.75));
        engine->SetMaxCharHeight(int(largest.height() * 1.5));
      } else {
        engine->SetMultiStringEnabled(false);
      }
    }

    // Region of interest: the tool's search rectangle, or the whole image.
    const CRect whole(0, 0, pro.GetWidth(), pro.GetHeight());
    const CProRect region = SetClippedRoi(pro, m_searchRect.on ? m_searchRect.rect : whole);
    wnd.m_showSearchRect = true;
    RectFromPosSize(region.x, region.y, region.width, region.height, wnd.m_searchRect);

    const CPerfTime blobStart;
    if (useBlobs && blobMethod != 2 && blob.Execute(pro)) {
      CCharLineFinder finder;
      const QString mask = m_matchSettings ? m_matchSettings->mask : QString();
      finder.count = mask.isEmpty() ? 5 : int(mask.size());
      finder.minMaxOnly = blobMethod == 1;
      finder.spacingMult = spacingMult;
      finder.heightMult = heightMult;
      finder.FindLine(blob);
      blobCount = int(finder.rects.size());
      if (outlineBlobs) {
        for (const CCharLineFinder::Rect& r : finder.rects) {
          AddFrame(CRect(r.left, r.top, r.right, r.bottom), kBlobColour, 1);
          ++m_blobOverlays;
        }
      }
      if (!finder.rects.empty()) {
        const CCharLineFinder::Rect& t = finder.textRect;
        int left = std::max(t.left - mx, region.x);
        int top = std::max(t.top - my, region.y);
        int right = std::min(t.right + mx + 1, region.x + region.width);
        int bottom = std::min(t.bottom + my + 1, region.y + region.height);
        if (right - left < 1) right = left + 1;
        if (bottom - top < 1) bottom = top + 1;
        pro.SetRoi(CProRect(left, top, right - left, bottom - top));
        if (outlineBlobs) {
          AddFrame(CRect(left, top, right, bottom), kBlobColour, 1);
          ++m_blobOverlays;
        }
      }
    }
    blobMs = SecondsSince(blobStart) * 1000.0;

    if (engine->Read(pro) && engine->GetResultNumStrings() > 0) {
      int used = 0;
      if (minMax) {
        for (int s = 0; s < engine->GetResultNumStrings(); ++s)
          if (engine->GetResultNumChars(s) > 0) {
            used = s;
            break;
          }
      }
      readText = QString::fromStdString(engine->GetResultString(used));
      charCount = engine->GetResultNumChars(used);
      CRect joined;
      for (int k = 0; k < charCount; ++k) {
        const float score = ClampScore(engine->GetResultScore(k, used));
        const CRect box = CRectFromProRect(engine->GetResultBoundingBox(k, used));
        const QChar ch = k < readText.size() ? readText.at(k) : QLatin1Char('?');
        const bool passed = ch != QLatin1Char('?') && score >= float(minScore);
        m_charPassed.push_back(passed);
        CImageOverlay* overlay =
            AddFrame(box, passed ? CameraDrawing::kPassColour : CameraDrawing::kFailColour, 1);
        overlay->showRectangle = outlineRead ? 1 : 0;
        if (charImages) overlay->bitmap = CameraDrawing::CopyProImage(engine->GetResultThreshImage(k, used));
        const int row = m_grid->AddItem(QString(ch));
        m_grid->SetCellText(row, 1, QString::asprintf("%.1f", double(score)));
        if (k == 0)
          joined = box;
        else
          UniteRect(joined, box);
      }
      if (!fixedLength && outlineRead && charCount > 0) {
        AddFrame(CRect(joined.left - 4, joined.top - 4, joined.right + 4, joined.bottom + 4), kBlobColour, 1);
        for (int s = 0; s < engine->GetResultNumStrings(); ++s) {
          if (s == used) continue;
          const QString text = QString::fromStdString(engine->GetResultString(s));
          for (int k = 0; k < engine->GetResultNumChars(s); ++k) {
            const float score = ClampScore(engine->GetResultScore(k, s));
            const bool passed = !(k < text.size() && text.at(k) == QLatin1Char('?')) && score >= float(minScore);
            CImageOverlay* overlay = AddFrame(CRectFromProRect(engine->GetResultBoundingBox(k, s)),
                                              passed ? CameraDrawing::kPassColour : CameraDrawing::kFailColour, 1);
            if (charImages) overlay->bitmap = CameraDrawing::CopyProImage(engine->GetResultThreshImage(k, s));
          }
        }
      }
    }
  }

  if (charCount > 0) {
    m_readField->setText(readText);
    QString trainText;
    for (QChar c : readText) trainText += c == QLatin1Char('?') ? QLatin1Char('?') : QLatin1Char('*');
    m_trainField->LoadMask(QString(charCount, QLatin1Char('&')));
    m_trainField->SetWindowText(trainText);
    m_trainField->setEnabled(true);
    m_trainField->setFocus();
    m_trainField->setCursorPosition(0);
  } else {
    m_readField->clear();
    m_trainField->LoadMask(QString());
    m_trainField->clear();
    m_trainField->setEnabled(false);
  }
  QString decodeLine, blobLine, charLine;
  FormatString(decodeLine, Part(IDS_TRAIN_TEXTS, 1), SecondsSince(total) * 1000.0);
  FormatString(blobLine, Part(IDS_TRAIN_TEXTS, 2), blobCount, blobMs);
  FormatString(charLine, Part(IDS_TRAIN_TEXTS, 3), charCount);
  m_information->setPlainText(decodeLine + QStringLiteral("\r\n") + blobLine + QStringLiteral("\r\n") + charLine);
  wnd.UpdateView(false);
}

bool RheDlgOcrTrainDecode::PrepareTrainText(const QString& read, const QString& train, QString& out) {
  out.clear();
  if (train.size() != read.size()) return false;
  out = train;
  out.replace(QLatin1Char('*'), QLatin1Char('?'));
  return true;
}

void RheDlgOcrTrainDecode::OnTrain() {
  const QString read = m_readField->text();
  if (read.isEmpty()) {
    ZvMessageBox(Part(IDS_TRAIN_ERRORS, 0), QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  QString text;
  // Every position of the mask takes one character, so the shown text is the train text
  // (also when an assistive tool set the text whole). A character the font cannot hold is
  // named before the lengths are compared: one beyond the Basic Multilingual Plane takes
  // two positions of the text. An accent that came after its letter ("e" and U+0301, as
  // some input methods send it) is composed with it first: one glyph, one letter ("é").
  const QString train = OcrComposeTrainText(m_trainField->text());
  const QString refusal = OcrTrainRefusal(train);
  if (!refusal.isEmpty()) {
    ZvMessageBox(refusal, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  if (!PrepareTrainText(read, train, text)) {
    ZvMessageBox(Part(IDS_TRAIN_ERRORS, 1), QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  bool trained = false;
  bool saved = false;
  if (CProOcrBinary* engine = m_page ? m_page->GetEngine() : nullptr) {
    std::lock_guard<std::mutex> lock(COcrEnginePool::Mutex());
    trained = engine->Train(text.toStdString());
    const QString file = m_page->GetFontFile();
    saved = trained && !file.isEmpty() && engine->SaveFont(file.toStdString());
  }
  if (m_page) m_page->OnFontTrained();
  if (!trained)
    ZvMessageBox(tr("Unable to train font.\n\nTry using a smaller search rectangle"), QString(),
                 ZV_MB_OK | ZV_MB_ICONWARNING);
  else if (!saved)
    ZvMessageBox(Part(IDS_TRAIN_ERRORS, 3), QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
  Decode();
}

void RheDlgOcrTrainDecode::OnNewImage() {
  IToolPageHost* view = m_page ? m_page->GetView() : nullptr;
  CCamera* camera = view ? view->GetSelectedCamera() : nullptr;
  CCameraImage* image = camera ? camera->GetCurrentImage() : nullptr;
  if (!image) {
    ZvMessageBox(Part(IDS_TRAIN_ERRORS, 4), QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION);
    return;
  }
  TakeSearchRect();
  SetImage(image);
}

void RheDlgOcrTrainDecode::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_timer) OnTimer(kTimerId);
}

void RheDlgOcrTrainDecode::OnTimer(int id) {
  if (id != kTimerId || !m_grid) return;
  QWidget* focus = focusWidget();
  const auto selectOne = [](QLineEdit* edit, int pos) {
    if (pos >= 0 && pos < edit->text().size()) edit->setSelection(pos, 1);
  };
  if (focus == m_trainField) {
    m_charPos = m_trainField->selectionStart() >= 0 ? m_trainField->selectionStart() : m_trainField->cursorPosition();
    selectOne(m_readField, m_charPos);
    if (m_charPos >= 0 && m_charPos < m_grid->GetItemCount()) {
      m_grid->SetSelection(m_charPos);
      m_grid->EnsureItemVisible(m_charPos);
    }
  } else if (focus && (focus == m_grid || m_grid->isAncestorOf(focus))) {
    m_charPos = m_grid->GetSelection();
    if (m_charPos >= 0) {
      selectOne(m_readField, m_charPos);
      selectOne(m_trainField, m_charPos);
    }
  } else {
    m_charPos = m_trainField->selectionStart() >= 0 ? m_trainField->selectionStart() : m_trainField->cursorPosition();
  }
  m_blink = !m_blink;
  if (m_charPassed.empty()) return;
  const bool outlineRead = m_page && m_page->m_outlineRead != 0;
  const auto& overlays = GetImageWnd().GetOverlays();
  for (size_t k = 0; k < m_charPassed.size(); ++k) {
    const size_t at = size_t(m_blobOverlays) + k;
    if (at >= overlays.size()) break;
    CImageOverlay& overlay = *overlays[at];
    if (int(k) == m_charPos && m_blink) {
      overlay.showRectangle = 1;
      overlay.frameColour = kPointedColour;
      overlay.frameWidth = 2;
    } else {
      overlay.showRectangle = outlineRead ? 1 : 0;
      overlay.frameColour = m_charPassed[k] ? CameraDrawing::kPassColour : CameraDrawing::kFailColour;
      overlay.frameWidth = 1;
    }
  }
  GetImageWnd().UpdateView(false);
}
