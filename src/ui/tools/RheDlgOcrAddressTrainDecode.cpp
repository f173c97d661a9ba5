#include "RheDlgOcrAddressTrainDecode.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "RheDlgOcrAddressTest.h"
#include "RheToolPageOcrAddress.h"
#include "ToolImageWnd.h"
#include "cameras/Camera.h"
#include "cameras/ImageConversion.h"
#include "core/MessageBoxService.h"
#include "core/PerfTime.h"
#include "core/StringTable.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/WindowHelpers.h"
#include "ui/main/CameraCommandHost.h"
#include "ui/main/KovCameraView.h"
#include "vision/CameraImage.h"
#include "vision/ProOcr.h"

namespace {

constexpr int IDS_TRAIN_TEXTS = 40034;  // part 3: training failed, part 4: no new image
constexpr int IDS_DECODE_TIME = 40099;

bool OverlapVertically(const CRect& a, const CRect& b) { return !(a.bottom < b.top || b.bottom < a.top); }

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
  DestroyEditor();
  if (m_page) m_page->OnTrainDialogDestroyed(this);
}

bool RheDlgOcrAddressTrainDecode::OnInitControls() {
  CImageToolDialog::OnInitControls();
  m_grid = new CSftTree(this, kGridId);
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

std::vector<std::vector<int>> RheDlgOcrAddressTrainDecode::GroupLines(const std::vector<CRect>& rects) {
  std::vector<std::vector<int>> lines;
  std::vector<int> pool(rects.size());
  for (size_t i = 0; i < rects.size(); ++i) pool[i] = int(i);
  while (!pool.empty()) {
    const int first = pool.front();
    std::vector<int> line{first};
    std::vector<int> rest;
    for (size_t k = 1; k < pool.size(); ++k) {
      if (OverlapVertically(rects[size_t(first)], rects[size_t(pool[k])]))
        line.push_back(pool[k]);
      else
        rest.push_back(pool[k]);
    }
    std::stable_sort(line.begin(), line.end(), [&rects](int a, int b) { return rects[size_t(a)].left < rects[size_t(b)].left; });
    lines.push_back(std::move(line));
    pool = std::move(rest);
  }
  return lines;
}

std::vector<int> RheDlgOcrAddressTrainDecode::ChooseLine(const std::vector<CRect>& rects, int lineNumber) {
  std::vector<std::vector<int>> lines = GroupLines(rects);
  if (lineNumber < 1 || int(lines.size()) < lineNumber) return {};
  std::stable_sort(lines.begin(), lines.end(), [&rects](const std::vector<int>& a, const std::vector<int>& b) {
    return rects[size_t(a.front())].top < rects[size_t(b.front())].top;
  });
  return lines[size_t(lineNumber - 1)];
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
      engine->SetMinCharPerString(1);
      engine->SetMultiStringEnabled(true);
      engine->SetMaxStrings(100);
      engine->SetMinStringSpacing(1);
      engine->SetMinCharWidth(1);
      engine->SetMinCharHeight(5);
      engine->SetMinCharArea(10);
      engine->LoadFont(m_page->m_fontFile.toStdString(), true);
      engine->SetTimeout(float(m_page->m_decodeTimeout));
      engine->SetThreshType(0);
      engine->SetThreshValue(m_page->m_threshold);
      engine->SetMaxGapX(m_page->m_maxGapHorz);
      engine->SetMaxGapY(m_page->m_maxGapVert);
      engine->SetMinScale(float(m_page->m_minScale));
      engine->SetMaxScale(float(m_page->m_maxScale));
      engine->SetAspectRatioTolerance(float(m_page->m_aspectTolerance));
      if (m_page->m_searchRectActive) {
        const CRect& r = m_page->m_searchRect;
        CProRect clipped;
        ClipRectToImage(QRect(r.left, r.top, r.Width(), r.Height()), clipped, pro);
        pro.SetRoi(clipped);
      }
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
        const std::string labels = engine->GetResultString(s);
        for (int c = 0; c < engine->GetResultNumChars(s); ++c) {
          COcrAddressCharResult r;
          r.stringIndex = s;
          r.charIndex = c;
          const CProRect box = engine->GetResultBoundingBox(c, s);
          RectFromPosSize(box.x, box.y, box.width, box.height, r.rect);
          const int font = engine->GetResultFontIndex(c, s);
          r.label = font >= 0 ? QString::fromStdString(engine->GetFontLabel(font))
                              : QString(QLatin1Char(c < int(labels.size()) ? labels[size_t(c)] : '?'));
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
      for (int index : ChooseLine(rects, m_page->m_lineNumber)) m_results.push_back(all[size_t(index)]);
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
  std::string train;
  for (int s = 0; s < engine->GetResultNumStrings(); ++s) {
    for (int c = 0; c < engine->GetResultNumChars(s); ++c) {
      QString text;
      for (size_t row = 0; row < m_results.size(); ++row)
        if (m_results[row].stringIndex == s && m_results[row].charIndex == c)
          text = m_grid->GetCellText(int(row), kTrainColumn);
      train += text.isEmpty() ? std::string("?") : text.toStdString();
    }
  }
  if (!engine->Train(train)) {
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
  KovCameraView* view = m_page ? m_page->GetView() : nullptr;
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
  KovCameraView* view = m_page->GetView();
  ICameraCommandHost* host = view ? view->GetCommandHost() : nullptr;
  RheDlgOcrAddressTest dialog(this, host ? host->GetDataFileFront() : nullptr);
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
  if (column != kTrainColumn || item < 0 || item >= m_grid->GetItemCount() || m_editor) return;
  m_grid->EnsureCellVisible(item, column);
  QRect cell;
  if (!m_grid->GetCellRect(item, column, 1, cell)) return;
  m_editItem = item;
  m_editColumn = column;
  m_grid->SetOption436(2);
  m_grid->InvalidateItem(item);
  QRect place;
  m_grid->GetCellEditRect(item, column, place);
  auto* editor = new QLineEdit(m_grid->GetEditParent(item, column));
  SetControlId(editor, kEditorId);
  editor->setAccessibleName(m_grid->GetColumnTitle(column));
  editor->setFont(m_grid->GetListFont());
  editor->setText(m_grid->GetCellText(item, column));
  editor->selectAll();
  editor->setGeometry(place);
  // Enter stores the typed character in the cell, as leaving the cell does.
  connect(editor, &QLineEdit::returnPressed, this, &RheDlgOcrAddressTrainDecode::CommitEdit);
  m_editor = editor;
  editor->show();
  editor->setFocus(Qt::OtherFocusReason);
}

void RheDlgOcrAddressTrainDecode::CommitEdit() {
  if (!m_editor) return;
  const QString text = m_editor->text();
  const int item = m_editItem;
  if (item >= 0 && item < m_grid->GetItemCount()) m_grid->SetCellText(item, m_editColumn, text);
  DestroyEditor();
  m_grid->InvalidateItem(item);
  m_grid->SetOption436(0);
}

void RheDlgOcrAddressTrainDecode::CancelEdit() {
  if (!m_editor) return;
  DestroyEditor();
  m_grid->SetOption436(0);
}

void RheDlgOcrAddressTrainDecode::DestroyEditor() {
  QLineEdit* editor = m_editor;
  if (!editor) return;
  m_editor = nullptr;
  const bool hadFocus = editor->hasFocus();
  m_editItem = -1;
  m_editColumn = -1;
  // The editor may be the one whose event brought us here: it goes once that is done.
  editor->hide();
  editor->deleteLater();
  if (hadFocus && m_grid) m_grid->setFocus(Qt::OtherFocusReason);
}

void RheDlgOcrAddressTrainDecode::done(int result) {
  // Closing ends the dialog: the zoom is stored and the page's pointer cleared.
  CImageToolDialog::done(result);
  if (m_page) m_page->OnTrainDialogDestroyed(this);
  deleteLater();
}
