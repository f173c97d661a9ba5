#include "RheDlgOcrThreshold.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <mutex>

#include "RheToolPageOcr.h"
#include "ToolImageWnd.h"
#include "cameras/Camera.h"
#include "cameras/ImageConversion.h"
#include "core/PerfTime.h"
#include "core/StringTable.h"
#include "inspection/OcrEnginePool.h"
#include "ui/framework/PropertySpinEdit.h"
#include "ui/framework/WindowHelpers.h"
#include "ToolPageHost.h"
#include "vision/ProBlob.h"
#include "vision/ProOcr.h"

namespace {
constexpr int IDS_VALUE_TIP = 40013;  // part 0: "Enter a value between 0 and 255."
}  // namespace

RheDlgOcrThreshold::RheDlgOcrThreshold(RheToolPageOcr* page, CCameraImage* image, QWidget* parent)
    : CThresholdDialog(kTemplateId, tr("OCR Threshold"), tr("Fixed"), image, parent), m_page(page) {}

RheDlgOcrThreshold::~RheDlgOcrThreshold() = default;

bool RheDlgOcrThreshold::FixedLength() const { return m_page && m_page->GetFixedLength() != 0; }

void RheDlgOcrThreshold::AddControls() {
  // The OCR threshold is always a fixed one: the kinds are not offered.
  for (int kind : {kKindAdaptiveGlobal, kKindAdaptiveLocal, kKindFixed}) GetKindRadio(kind)->hide();
  GetKindRadio(kKindFixed)->setChecked(true);
  QString tip;
  LoadResStringPart(tip, IDS_VALUE_TIP, 0);
  GetValueBox()->setToolTip(tip);

  m_blobBox = new QCheckBox(tr("Outline blobs"), GetFrame());
  m_blobBox->setAccessibleName(m_blobBox->text());
  SetControlId(m_blobBox, kOutlineBlobsId);
  m_ocrBox = new QCheckBox(tr("Outline OCR"), GetFrame());
  m_ocrBox->setAccessibleName(m_ocrBox->text());
  SetControlId(m_ocrBox, kOutlineOcrId);
  GetFrameRow()->insertWidget(GetFrameRow()->count() - 1, m_blobBox);
  GetFrameRow()->insertWidget(GetFrameRow()->count() - 1, m_ocrBox);
  // Toggled, not clicked: assistive technology toggles a box without a click.
  connect(m_blobBox, &QCheckBox::toggled, this, &CThresholdDialog::Evaluate);
  connect(m_ocrBox, &QCheckBox::toggled, this, &CThresholdDialog::Evaluate);
  m_blobBox->setEnabled(FixedLength());

  m_blobText = new QLabel(tr("%d blobs in %.1lf ms"), this);
  SetControlId(m_blobText, kBlobTextId);
  m_blobFormat = m_blobText->text();
  m_charText = new QLabel(tr("%d chars in %.1lf ms"), this);
  SetControlId(m_charText, kCharTextId);
  m_charFormat = m_charText->text();
  auto* texts = new QHBoxLayout;
  texts->addWidget(m_blobText);
  texts->addSpacing(24);
  texts->addWidget(m_charText);
  texts->addStretch(1);
  GetBottomLayout()->addLayout(texts);
}

bool RheDlgOcrThreshold::OnInitControls() {
  CThresholdDialog::OnInitControls();
  // No graph and no new image here; "*Apply Now*" applies the page at once, "Apply" only
  // writes it.
  GetGraphButton()->hide();
  GetNewImageButton()->hide();
  SetControlId(GetApplyNowButton(), kApplyNowOcrId);
  m_applyButton = new QPushButton(tr("Apply"), this);
  m_applyButton->setAccessibleName(m_applyButton->text());
  SetControlId(m_applyButton, kApplyId);
  if (auto* row = qobject_cast<QBoxLayout*>(GetBottomLayout()->itemAt(GetBottomLayout()->count() - 1)->layout())) {
    const int at = row->indexOf(GetCancelButton());
    row->insertWidget(at >= 0 ? at : row->count(), m_applyButton);
  }
  connect(m_applyButton, &QPushButton::clicked, this, [this] { Apply(false); });
  return true;
}

void RheDlgOcrThreshold::LoadFromPage() {
  GetKindRadio(kKindFixed)->setChecked(true);
  GetValueBox()->SetValue(m_page ? m_page->m_threshold : 128);
}

void RheDlgOcrThreshold::WriteToPage(int, int value, bool applyNow) {
  if (!m_page) return;
  m_page->m_threshold = value;
  m_page->OnThresholdChanged(applyNow);
}

int RheDlgOcrThreshold::EvaluationValue() const {
  // The box as it stands, not limited.
  int value = 0;
  return ReadBoxInt(GetValueBox()->GetText(), value) ? value : 0;
}

CThresholdReading RheDlgOcrThreshold::RunThreshold(const CProImage& image, int, int value) {
  CThresholdReading reading;
  m_frames.clear();
  m_blobCount = 0;
  m_charCount = 0;
  m_blobMs = 0;
  m_readMs = 0;
  const bool lightOnDark = m_page && m_page->m_lightOnDark != 0;
  const bool fixedLength = FixedLength();
  const bool outlineBlobs = m_blobBox && m_blobBox->isChecked();
  const bool outlineOcr = m_ocrBox && m_ocrBox->isChecked();

  // The whole computation under the pool's lock: the inspection workers use its engines.
  std::lock_guard<std::mutex> lock(COcrEnginePool::Mutex());
  CProImage pro = image;  // a view of the same pixels with a region of its own
  pro.ClearRoi();
  CCamera* camera = m_page && m_page->GetView() ? m_page->GetView()->GetSelectedCamera() : nullptr;
  CRect searchRect;
  if (camera && m_page && camera->GetToolSearchRect(m_page->GetTool(), searchRect)) {
    const CProRect clipped = SetClippedRoi(pro, searchRect);
    reading.hasRect = true;
    RectFromPosSize(clipped.x, clipped.y, clipped.width, clipped.height, reading.rect);
  }

  // Blob pass.
  m_blob = std::make_unique<CProBlob>(1024, 1024);
  CProBlob& blob = *m_blob;
  blob.SetImageType(2);
  blob.SetBackgroundValue(0xFFFF);
  blob.SetThresholdOffsetMethod(1);
  blob.SetThresholdMethod(0);
  blob.SetThresholdType(0);
  blob.SetThresholdLo(value);
  if (lightOnDark)
    blob.SetBackgroundDark();
  else
    blob.SetBackgroundLight();
  blob.SetFeaturesToCompute(1);
  blob.SetIntermediateResultsMode(0);
  blob.SetMinHeight(10);
  blob.SetMinWidth(5);
  const CPerfTime blobStart;
  const bool blobsRan = blob.Execute(pro);
  m_blobMs = SecondsSince(blobStart) * 1000.0;
  if (blobsRan) {
    reading.thresholdImage = blob.GetThresholdImage();
    m_blobCount = blob.GetNumBlobs();
  } else {
    reading.hasRect = false;
  }

  // Character pass with an engine of the pool.
  CProOcrBinary* engine = COcrEnginePool::Acquire();
  if (engine) {
    engine->ResetParameters(true);
    if (fixedLength) {
      engine->SetMultiRowEnabled(false);
      if (outlineBlobs && blobsRan)
        for (int i = 0; i < blob.GetNumBlobs(); ++i)
          m_frames.push_back({CRect(blob.GetBBoxTopLeftX(i), blob.GetBBoxTopLeftY(i), blob.GetBBoxBottomRightX(i),
                                    blob.GetBBoxBottomRightY(i)),
                              kBlobColour, outlineOcr ? 2 : 1});
    } else {
      engine->SetMultiRowEnabled(true);
    }
    engine->SetThreshType(0);
    if (lightOnDark) {
      engine->SetThreshLow(value);
      engine->SetThreshHigh(255);
    } else {
      engine->SetThreshLow(0);
      engine->SetThreshHigh(value);
    }
    engine->SetAcceptanceLevel(float(m_page ? m_page->m_minScore : 50));
    engine->SetTimeout(kReadTimeoutMs);
    const CPerfTime readStart;
    engine->Read(pro);
    m_readMs = SecondsSince(readStart) * 1000.0;
    for (int s = 0; s < engine->GetResultNumStrings(); ++s) {
      const int chars = engine->GetResultNumChars(s);
      m_charCount += chars;
      if (!outlineOcr) continue;
      for (int c = 0; c < chars; ++c) {
        const CProRect box = engine->GetResultBoundingBox(c, s);
        CRect rect;
        RectFromPosSize(box.x, box.y, box.width, box.height, rect);
        m_frames.push_back({rect, kCharColour, 1});
      }
    }
    COcrEnginePool::Release(engine);
  }
  return reading;
}

void RheDlgOcrThreshold::OnEvaluated(bool hasImage) {
  CToolImageWnd& wnd = GetImageWnd();
  m_blobOutlines = m_charOutlines = 0;
  if (hasImage) {
    for (const Frame& f : m_frames) {
      ++(f.colour == kCharColour ? m_charOutlines : m_blobOutlines);
      CImageOverlay* overlay = wnd.AddOverlay();
      overlay->rectangle = f.rect;
      overlay->showRectangle = 1;
      overlay->frameColour = f.colour;
      overlay->frameWidth = f.width;
    }
  }
  QString text;
  if (FixedLength() && hasImage) FormatString(text, m_blobFormat, m_blobCount, m_blobMs);
  m_blobText->setText(text);
  text.clear();
  if (hasImage) FormatString(text, m_charFormat, m_charCount, m_readMs);
  m_charText->setText(text);
}

QString RheDlgOcrThreshold::DescribeImage() const {
  const QString outlines = tr("%1 blob outlines, %2 character outlines").arg(m_blobOutlines).arg(m_charOutlines);
  const QString threshold = CThresholdDialog::DescribeImage();
  return threshold.isEmpty() ? outlines : threshold + QStringLiteral(", ") + outlines;
}
