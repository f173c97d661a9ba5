#include "ToolReader.h"

#include <QMetaObject>
#include <QThread>

#include "vision/CameraImage.h"
#include "core/AppCore.h"
#include "core/DebugOutput.h"
#include "vision/ProImage.h"

std::unique_ptr<CToolResult> CToolReader::Execute(const CQueuedImage&, const CInspectionResult&) { return nullptr; }

void CToolReader::ClipSpan(int extent, int& pos, int& size) {
  if (pos + size >= extent) {
    size = extent - pos;
    if (size < 1) {
      pos = extent - 2;
      size = 1;
    }
  }
  if (pos < 0) {
    size += pos;
    pos = 0;
    if (size < 1) size = 1;
  }
}

bool CToolReader::BeginExecute(const CToolReader* reader, const CQueuedImage& image, const CInspectionResult& work,
                               CProImage& proImage, std::unique_ptr<CToolResult>& result) {
  if (reader == nullptr || !reader->enabled) return false;
  CCameraImage* camera = image.GetImage();
  if (camera == nullptr || !camera->Lock()) return false;
  if (!camera->HasPixels()) {
    camera->Unlock();
    return false;
  }
  auto made = std::make_unique<CToolResult>();
  made->searchRectActive = reader->searchRectActive;

  int x = reader->region.left;
  int y = reader->region.top;
  int width = reader->region.Width();
  int height = reader->region.Height();
  if (reader->relative) {
    const CToolResult* anchor = work.Result(reader->anchorIndex);
    if (anchor != nullptr && anchor->positionValid) {
      made->anchored = true;
      made->anchorPosition = anchor->position;
      x = anchor->position.x() + reader->relOffset.x();
      y = anchor->position.y() + reader->relOffset.y();
    }
  }
  const int w = camera->GetWidth();
  const int h = camera->GetHeight();
  if (reader->clipToImage) {
    ClipSpan(w, x, width);
    ClipSpan(h, y, height);
  }
  RectFromPosSize(x, y, width, height, made->region);
  const CProRect roi(x, y, width, height);
  proImage.Set(w, h, PRO_FORMAT_GREY8, &roi, camera->GetPixels());
  camera->Unlock();
  result = std::move(made);
  return true;
}

void ApplyResultMask(const QString& mask, const QString& text, QString& out) {
  if (mask.isEmpty()) {
    out = text;
    return;
  }
  QString made;
  for (qsizetype j = 0; j < mask.size() && j < text.size(); ++j) {
    const QChar m = mask.at(j);
    if (m == QLatin1Char('#'))
      made += text.at(j);
    else if (m != QLatin1Char('-'))
      made += m;
  }
  out = made;
}

void InspectionLog(int type, const QString& text) {
  KovAppCore* core = GetAppCore();
  if (core == nullptr) {
    ZvDebug::Output(text + QLatin1Char('\n'));
    return;
  }
  if (QThread::currentThread() == core->thread()) {
    core->LogTyped(type, text);
    return;
  }
  // Handed to the application's thread, where the log keeps lines that arrive before
  // its window exists.
  QMetaObject::invokeMethod(core, [core, type, text] { core->LogTyped(type, text); }, Qt::QueuedConnection);
}
