#include "Camera.h"

#include "inspection/MasterToolProperties.h"

#include <algorithm>

#include "CameraDevice.h"
#include "vision/CameraImage.h"
#include "CameraMessages.h"
#include "core/AppCore.h"
#include "core/AppLock.h"
#include "core/DebugOutput.h"
#include "inspection/InspectionQueue.h"
#include "inspection/ResultOutputs.h"
#include "inspection/ToolReader.h"
#include "inspection/ToolResult.h"

CCamera::CCamera(int kind, const CSettings& settings)
    : m_settings(settings), m_kind(kind), m_queue(std::make_unique<CInspectionQueue>()) {
  // An image that leaves inspection without a result (a reader found nothing, no
  // readers, discarded) must not leave the camera marked busy: with throttling on, a
  // busy free-running camera would drop every later frame.
  m_queue->SetAbandonHandler([this](const CQueuedImage& item) {
    if (item.sourceId >= 0) busy = false;
  });
}

CCamera::~CCamera() {
  UnbindResultRoutes();
  // The worker may still be inside a reader: wait for it before anything it can reach
  // goes away (the queue's destructor joins the worker whatever this wait gives).
  m_queue->StopAndDestroy(1000);
  m_queue.reset();
  tools.clear();
  for (CCameraImage* image : m_images) image->Release();
  m_images.clear();
  DetachAndDelete();
}

void CCamera::SetExposure(int value) {
  exposure = value;
  if (m_device) m_device->SetExposure(value);
}

void CCamera::SetGain(int value) {
  gain = value;
  if (m_device) m_device->SetGain(value);
}

void CCamera::SetTriggerMode(int value) {
  triggerMode = value;
  if (m_device) m_device->SetTriggerMode(value);
}

void CCamera::SetInvertImages(bool invert) {
  invertImages = invert;
  if (m_device) m_device->SetInvertImages(invert);
}

void CCamera::AttachDevice(CCameraDevice* device) {
  m_device = device;
  ConfigureDevice();
}

void CCamera::DetachDevice() { DetachAndDelete(); }

void CCamera::DetachAndDelete() {
  CCameraDevice* device = m_device;
  if (!device) return;
  m_device = nullptr;
  for (auto& tool : tools) tool->lastResult.positionValid = false;
  device->Stop();
  delete device;
}

void CCamera::DetachOnly() {
  CCameraDevice* device = m_device;
  if (!device) return;
  m_device = nullptr;
  for (auto& tool : tools) tool->lastResult.positionValid = false;
  device->Stop();
}

namespace {
std::function<bool()>& EngineQuery() {
  static std::function<bool()> query;
  return query;
}
}  // namespace

void CCamera::SetEngineQuery(std::function<bool()> query) { EngineQuery() = std::move(query); }

void CCamera::StartDecoding() {
  const bool engine = !EngineQuery() || EngineQuery()();
  if (!engine || !decode || tools.empty()) {
    m_decodingActive = false;
    m_queue->SetReaders(nullptr);
    return;
  }
  auto list = std::make_unique<CReaderList>();
  m_decodingActive = true;
  const int count = int(tools.size());
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<CToolReader> reader = tools[std::size_t(i)]->CreateReader(*this);
    if (!reader) reader = std::make_unique<CToolReader>(false);  // reads nothing
    reader->toolIndex = i;
    tools[std::size_t(i)]->lastResult.positionValid = false;
    list->byTool.push_back(std::move(reader));
  }

  for (int i = 0; i < count; ++i) {
    const CTool& tool = *tools[std::size_t(i)];
    if (!tool.isRelSearchRect) continue;
    std::vector<int> chain{i};
    bool cycle = false;
    int current = i;
    while (tools[std::size_t(current)]->isRelSearchRect) {
      int anchor = -1;
      if (!FindToolByName(tools[std::size_t(current)]->relAnchorTool, anchor)) break;
      if (std::find(chain.begin(), chain.end(), anchor) != chain.end()) {
        cycle = true;
        break;
      }
      chain.push_back(anchor);
      current = anchor;
    }
    if (cycle || chain.size() < 2) continue;  // used as an absolute rectangle
    CToolReader& reader = *list->byTool[std::size_t(i)];
    reader.relative = true;
    reader.anchorIndex = chain[1];
    reader.relOffset = tool.relOffset;
    for (std::size_t k = 1; k < chain.size(); ++k) list->byTool[std::size_t(chain[k])]->dependents += 1;
  }

  // Anchors on which more tools depend run first; ties keep tool order.
  for (int dependents = count; dependents >= 0; --dependents) {
    for (auto& reader : list->byTool)
      if (reader->dependents == dependents) list->runOrder.push_back(reader.get());
  }

  m_queue->SetReaders(std::move(list));
  busy = false;
}

void CCamera::ReleaseReaders() {
  m_decodingActive = false;
  m_queue->SetReaders(nullptr);
}

void CCamera::StopDecoding(bool clearReferences) {
  m_queue->Stop();
  m_queue->Join();
  m_decodingActive = false;
  while (!tools.empty()) {
    if (IToolErrorRegistryHook* registry = GetToolErrorRegistryHook()) registry->Refresh();
    std::unique_ptr<CTool> tool = std::move(tools.back());
    tools.pop_back();
    if (clearReferences && tool->matchSettings) tool->matchSettings->ClearReferencesToThis();
  }
  // The master tool may have been one of them: the job's key field takes the next one.
  if (CMasterToolProperties* master = CMasterToolProperties::GetCurrent()) master->ResolveMasterTool();
  UnbindResultRoutes();
  if (m_device) {
    m_device->Stop();
    number = -1;
  }
}

void CCamera::SubmitImage(CCameraImage* image, int jobIndex) {
  if (!image || !m_decodingActive) return;
  CAppLock lock(0, 20);
  if (!lock.IsLocked()) return;
  CCameraImage* copy = image->Clone();
  if (!copy) return;
  copy->SetSequenceNumber(-1);
  std::unique_ptr<CQueuedImage> item = std::make_unique<CQueuedImage>(copy, number, -(jobIndex + 1), copy->GetTimeStamp());
  copy->Release();  // the item holds its own reference
  m_queue->Submit(item);
}

bool CCamera::IsResultRouteReady() const {
  return m_resultOutputs == nullptr || m_resultOutputs->IsResultRouteReady(resultRoutes);
}

QSize CCamera::GetImageSize() const {
  if (const CCameraImage* image = GetCurrentImage(); image && image->HasPixels()) return image->GetSize();
  return GetSensorSize();
}

QSize CCamera::GetSensorSize() const { return IsTurnedQuarter() ? QSize(480, 640) : QSize(640, 480); }

bool CCamera::CanRun() const { return triggerMode == 1 && m_device != nullptr && !tools.empty() && decode; }

void CCamera::SetCurrentImage(CCameraImage* image) {
  for (CCameraImage* held : m_images) held->Release();
  m_images.clear();
  if (image) m_images.push_back(image);
}

CTool* CCamera::FindToolByName(const QString& name, int& index) const {
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (tools[i]->GetName() == name) {
      index = int(i);
      return tools[i].get();
    }
  }
  index = -1;
  return nullptr;
}

bool CCamera::GetToolSearchRect(const CTool& tool, CRect& rect) const {
  if (!tool.searchRectActive) return false;
  rect = tool.searchRect;
  if (tool.isRelSearchRect) {
    int index = -1;
    const CTool* anchor = FindToolByName(tool.relAnchorTool, index);
    if (anchor && anchor->lastResult.positionValid) {
      const int width = rect.Width();
      const int height = rect.Height();
      rect.left = anchor->lastResult.position.x() + tool.relOffset.x();
      rect.top = anchor->lastResult.position.y() + tool.relOffset.y();
      rect.right = rect.left + width;
      rect.bottom = rect.top + height;
    }
  }
  return true;
}

int CCamera::TakeSequenceNumber(std::atomic<int>& counter) {
  int observed = counter.load();
  for (;;) {
    const int value = observed < 0 || observed > kMaxSequenceNumber ? 0 : observed;
    const int next = value >= kMaxSequenceNumber ? 0 : value + 1;
    if (counter.compare_exchange_weak(observed, next)) return value;
  }
}

void CCamera::CountFrame(const CPerfTime& now) {
  frameCount += 1;
  if (frameCount >= kFrameRateWindow) {
    const double seconds = (now - frameRateStamp).GetSeconds();
    if (seconds > 0) frameRate = int(double(frameCount + 1) / seconds * 10.0 + 0.5);
    frameCount = 0;
    frameRateStamp = now;
  }
}

bool CCamera::PostDecodeResult(std::atomic<int>& counter, std::unique_ptr<CInspectionResult>& result, void* camera) {
  if (!result) return true;
  CCamera* owner = static_cast<CCamera*>(camera);
  const CQueuedImage* item = result->queuedImage.get();
  const double decodeMs = item ? SecondsSince(item->created) * 1000.0 : 0.0;
  KovAppCore* app = GetAppCore();
  if (app == nullptr || !app->HasView()) {
    // The application is closing: nobody will handle the result.
    result.reset();
    if (owner) owner->busy = false;
    return true;
  }
  const int cameraNumber = item ? item->cameraNumber : 0;
  const int sourceId = item ? item->sourceId : 0;
  auto* message = new CDecodeResultMsg();
  message->sequenceNumber = TakeSequenceNumber(counter);
  if (item) message->queuedStamp = item->created;
  message->decodeTimeMs = decodeMs;
  message->result = std::move(result);
  if (!app->PostToView(int(WM_CAM_DECODE_RESULT), message)) {  // the record is deleted there
    ZvDebug::Output(QString::asprintf("***Decode post message failed: camera=%d(%d)\n", cameraNumber, sourceId));
    if (owner) owner->busy = false;
  }
  return true;
}
