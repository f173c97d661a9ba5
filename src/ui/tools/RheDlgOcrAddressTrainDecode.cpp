#include "RheDlgOcrAddressTrainDecode.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "OcrTrainText.h"
#include "RheDlgOcrAddressTest.h"
#include "RheToolPageOcrAddress.h"
#include "ToolImageWnd.h"
#include "cameras/Camera.h"
#include "cameras/ImageConversion.h"
#include "inspection/OcrAddressReader.h"
#include "core/MessageBoxService.h"
#include "core/PerfTime.h"
#include "core/StringTable.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/WindowHelpers.h"
#include "ToolPageHost.h"
#include "vision/CameraImage.h"
#include "vision/ProOcr.h"

namespace {

constexpr int IDS_TRAIN_TEXTS = 40034;  // part 3: training failed, part 4: no new image
constexpr int IDS_DECODE_TIME = 40099;

QPushButton* MakeButton(const QString& caption, int id, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setAccessibleName(caption);
  button->setAutoDefault(false);
  SetControlId(button, id);
  return button;
}

}  // namespace

RheDlgOcrAddressTrainDecode::RheDlgOcrAddressTrainDecode(RheToolPageOcrAddress* page)
    : CImageToolDialog(kTemplateId, page), m_page(page) {
  setWindowTitle(tr("OCR Address Train/Decode"));
  setModal(false);
}

RheDlgOcrAddressTrainDecode::~RheDlgOcrAddressTrainDecode() {
  if (m_editor) m_editor->Destroy();
  if (m_page) m_page->OnTrainDialogDestroyed(this);
}

bool RheDlgOcrAddressTrainDecode::OnInitControls() {
  CImageToolDialog::OnInitControls();
  m_grid = new CSftTree(this, kGridId);
  m_editor = std::make_unique<CSftCellEditor>(m_grid, kEditorId, [this](int item, int column, const QString& text) {
    if (item < m_grid->GetItemCount()) m_grid->SetCellText(item, column, text);
  });
  m_grid->SetAccessibleName(tr("Characters"));
  CSftColumnInfo columns[3];
  const char* titles[3] = {"Read", "Score", "Train"};
  for (int i = 0; i < 3; ++i) {
    columns[i].width = 100;
    columns[i].title = QString::fromLatin1(titles[i]);
  }
  m_grid->SetColumns(3, columns);
  m_grid->SetRowHeaderTitle(QStringLiteral("#"));
  m_grid->SetOption457(1);
  m_grid->SetOption460(5);
  m_grid->SetOption418(0);
  m_grid->SetOption451(1);
  QFont font(QStringLiteral("Courier New"));
  font.setPixelSize(16);
  m_grid->setFont(font);
  m_grid->setMinimumHeight(120);
  connect(m_grid, &CSftTree::Notify, this, &RheDlgOcrAddressTrainDecode::OnGridNotify);

  m_trainButton = MakeButton(tr("Train"), kTrainId, this);
  m_testButton = MakeButton(tr("Test..."), kTestId, this);
  m_decodeButton = MakeButton(tr("Decode Again"), kDecodeAgainId, this);
  m_newImageButton = MakeButton(tr("New Image"), kNewImageId, this);
  m_timeText = new QLineEdit(this);
  m_timeText->setReadOnly(true);
  m_timeText->setAccessibleName(tr("Decode time"));
  SetControlId(m_timeText, kTimeTextId);

  QBoxLayout* bottom = GetBottomLayout();
  bottom->addWidget(m_grid);
  auto* row = new QHBoxLayout;
  row->addWidget(m_trainButton);
  row->addWidget(m_testButton);
  row->addStretch(1);
  row->addWidget(m_decodeButton);
  row->addWidget(m_newImageButton);
  bottom->addLayout(row);
  bottom->addWidget(m_timeText);

  connect(m_trainButton, &QPushButton::clicked, this, &RheDlgOcrAddressTrainDecode::Train);
  connect(m_testButton, &QPushButton::clicked, this, &RheDlgOcrAddressTrainDecode::OnTest);
  connect(m_decodeButton, &QPushButton::clicked, this, &RheDlgOcrAddressTrainDecode::Decode);
  connect(m_newImageButton, &QPushButton::clicked, this, &RheDlgOcrAddressTrainDecode::OnNewImage);

  InitZoomButton();
  m_timer = new QTimer(this);
  m_timer->setInterval(kBlinkMs);
  connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(kBlinkTimerId); });
  m_timer->start();
  resize(640, 640);
  return true;
}

void RheDlgOcrAddressTrainDecode::SetImageAndDecode(CCameraImage* image) {
  GetImageWnd().SetImage(image);
  Decode();
}

void RheDlgOcrAddressTrainDecode::Decode() {
  if (!m_page || !m_page->UpdateData(true)) return;
  CancelEdit();
  CToolImageWnd& wnd = GetImageWnd();
  wnd.ClearOverlays();
  if (m_grid) m_grid->DeleteAllItems();
  if (m_timeText) m_timeText->clear();
  m_results.clear();
  m_selected = 0;
  m_hasLine = false;
  CProOcrBinary2* engine = m_page->GetEngine();
  CCameraImage* image = wnd.GetImage();
  if (image && engine) {
    CCameraImageLock lock(*image);
    CProImage pro;
    if (lock.Locked() && CameraImageToProImage(*image, pro)) {
      engine->ResetParameters(false);
      ConfigureOcrAddressEngine(*engine, {m_page->m_fontFile, float(m_page->m_decodeTimeout), m_page->m_threshold,
                                          m_page->m_maxGapVert, m_page->m_maxGapHorz, m_page->m_minScale,
                                          m_page->m_maxScale, m_page->m_aspectTolerance});
      if (m_page->m_searchRectActive) SetClippedRoi(pro, m_page->m_searchRect);
      const CPerfTime start;
      engine->Read(pro);
      const double ms = SecondsSince(start) * 1000.0;
      QString format, text;
      LoadResStringPart(format, IDS_DECODE_TIME, 0);
      FormatString(text, format, ms);
      m_timeText->setText(text);

      // Every character framed in its colour, and kept.
      std::vector<COcrAddressCharResult> all;
      std::vector<CRect> rects;
      for (int s = 0; s < engine->GetResultNumStrings(); ++s) {
        const QString labels = QString::fromStdString(engine->GetResultString(s));  // one per glyph
        for (int c = 0; c < engine->GetResultNumChars(s); ++c) {
          COcrAddressCharResult r;
          r.stringIndex = s;
          r.charIndex = c;
          const CProRect box = engine->GetResultBoundingBox(c, s);
          RectFromPosSize(box.x, box.y, box.width, box.height, r.rect);
          const int font = engine->GetResultFontIndex(c, s);
          r.label = font >= 0 ? QString::fromStdString(engine->GetFontLabel(font))
                              : QString(c < labels.size() ? labels.at(c) : QLatin1Char('?'));
          r.score = engine->GetResultScore(c, s);
          CImageOverlay* overlay = wnd.AddOverlay();
          overlay->rectangle = r.rect;
          overlay->showRectangle = 1;
          overlay->frameWidth = 1;
          overlay->frameColour = m_page->m_minimumScore <= r.score ? kPassColour : kFailColour;
          r.overlayIndex = int(wnd.GetOverlays().size()) - 1;
          rects.push_back(r.rect);
          all.push_back(r);
        }
      }
      // The address line.
      for (int index : ChooseAddressLine(rects, m_page->m_lineNumber)) m_results.push_back(all[size_t(index)]);
      for (const COcrAddressCharResult& r : m_results) {
        const int item = m_grid->AddItem(r.label);
        m_grid->SetCellText(item, 1, QString::asprintf("%.1f", r.score));
        m_grid->SetCellText(item, 2, QString());
        if (!m_hasLine) {
          m_lineRect = r.rect;
          m_hasLine = true;
        } else {
          m_lineRect.left = std::min(m_lineRect.left, r.rect.left);
          m_lineRect.top = std::min(m_lineRect.top, r.rect.top);
          m_lineRect.right = std::max(m_lineRect.right, r.rect.right);
          m_lineRect.bottom = std::max(m_lineRect.bottom, r.rect.bottom);
        }
      }
      if (m_hasLine) {
        CImageOverlay* overlay = wnd.AddOverlay();
        overlay->rectangle = CRect(m_lineRect.left - 4, m_lineRect.top - 4, m_lineRect.right + 4, m_lineRect.bottom + 4);
        overlay->showRectangle = 1;
        overlay->frameWidth = 1;
        overlay->frameColour = kPassColour;
        m_grid->SetSelection(0);
        m_grid->SetCaret(0, 0);
      }
    }
  }
  RecolourResults();
}

void RheDlgOcrAddressTrainDecode::RecolourResults() {
  CToolImageWnd& wnd = GetImageWnd();
  const auto& overlays = wnd.GetOverlays();
  for (size_t i = 0; i < m_results.size(); ++i) {
    const COcrAddressCharResult& r = m_results[i];
    if (r.overlayIndex < 0 || r.overlayIndex >= int(overlays.size())) continue;
    CImageOverlay& overlay = *overlays[size_t(r.overlayIndex)];
    if (int(i) == m_selected && m_blink) {
      overlay.frameColour = kSelectedColour;
      overlay.frameWidth = 2;
    } else {
      overlay.frameColour = m_page && m_page->m_minimumScore <= r.score ? kPassColour : kFailColour;
      overlay.frameWidth = 1;
    }
  }
  wnd.UpdateView(false);
}

QString RheDlgOcrAddressTrainDecode::ReadText() const {
  QString text;
  for (const COcrAddressCharResult& r : m_results)
    text += (m_page && m_page->m_minimumScore <= r.score) ? r.label : QStringLiteral("?");
  return text;
}

void RheDlgOcrAddressTrainDecode::Train() {
  CommitEdit();
  CProOcrBinary2* engine = m_page ? m_page->GetEngine() : nullptr;
  if (!engine) return;
  // One character of the train text per glyph read, "é" and "Ж" as much as "E".
  QString train;
  for (int s = 0; s < engine->GetResultNumStrings(); ++s) {
    for (int c = 0; c < engine->GetResultNumChars(s); ++c) {
      QString text;
      int cellRow = -1;
      for (size_t row = 0; row < m_results.size(); ++row)
        if (m_results[row].stringIndex == s && m_results[row].charIndex == c) {
          text = OcrComposeTrainText(m_grid->GetCellText(int(row), kTrainColumn));
          cellRow = int(row);
        }
      // A cell stands for one glyph: more characters in it would label every glyph after
      // it with the wrong one.
      if (text.toUcs4().size() > 1) {
        ZvMessageBox(tr("Unable to train font.\n\nA \"Train\" cell holds one character; row %1 holds \"%2\".")
                         .arg(cellRow + 1)
                         .arg(text),
                     QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
        return;
      }
      train += text.isEmpty() ? QStringLiteral("?") : text;
    }
  }
  const QString refusal = OcrTrainRefusal(train);
  if (!refusal.isEmpty()) {
    ZvMessageBox(refusal, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  if (!engine->Train(train.toStdString())) {
    ZvMessageBox(QString::fromStdString(CProManager::GetLastErrorString()), QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  for (int i = 0; i < engine->GetFontNumEntries();) {
    if (engine->GetFontLabel(i) == "?")
      engine->RemoveFontEntry(i);
    else
      ++i;
  }
  const bool saved = engine->SaveFont(m_page->m_fontFile.toStdString());
  m_page->OnFontTrained();
  Decode();
  if (!saved) {
    QString text;
    LoadResStringPart(text, IDS_TRAIN_TEXTS, 3);
    ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
  }
}

void RheDlgOcrAddressTrainDecode::OnNewImage() {
  IToolPageHost* view = m_page ? m_page->GetView() : nullptr;
  CCamera* camera = view ? view->GetSelectedCamera() : nullptr;
  CCameraImage* image = camera ? camera->GetCurrentImage() : nullptr;
  if (!image) {
    QString text;
    LoadResStringPart(text, IDS_TRAIN_TEXTS, 4);
    ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION);
    return;
  }
  SetImageAndDecode(image);
}

void RheDlgOcrAddressTrainDecode::OnTest() {
  CommitEdit();
  if (!m_page || !m_page->UpdateData(true)) return;
  IToolPageHost* view = m_page->GetView();
  RheDlgOcrAddressTest dialog(this, view ? view->GetDataFileFront() : nullptr);
  dialog.exec();
}

void RheDlgOcrAddressTrainDecode::OnGridNotify(int code) {
  switch (code) {
    case kSftSelChange:
      m_selected = std::max(0, m_grid->GetSelection());
      RecolourResults();
      break;
    case kSftEditRequest: BeginEdit(m_grid->GetCaretItem(), m_grid->GetCaretColumn()); break;
    case kSftEndEditStore: CommitEdit(); break;
    case kSftEndEditCancel: CancelEdit(); break;
    default: break;
  }
}

void RheDlgOcrAddressTrainDecode::OnTimer(int id) {
  if (id != kBlinkTimerId) return;
  m_blink = !m_blink;
  RecolourResults();
}

void RheDlgOcrAddressTrainDecode::BeginEdit(int item, int column) {
  if (!m_editor || column != kTrainColumn) return;
  // Enter stores the typed character in the cell, as leaving the cell does: the grid
  // notifies the store.
  m_editor->Begin(item, column);
}

void RheDlgOcrAddressTrainDecode::CommitEdit() {
  if (m_editor) m_editor->Commit();
}

void RheDlgOcrAddressTrainDecode::CancelEdit() {
  if (m_editor) m_editor->Cancel();
}

void RheDlgOcrAddressTrainDecode::done(int result) {
  // Closing ends the dialog: the zoom is stored and the page's pointer cleared. The dialog
  // no longer reads the page: the page may go before the dialog's deferred delete.
  CImageToolDialog::done(result);
  if (m_timer) m_timer->stop();
  if (m_page) m_page->OnTrainDialogDestroyed(this);
  m_page = nullptr;
  deleteLater();
}
