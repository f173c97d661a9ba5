#pragma once
// A host of the decode-result router that records what the router asks of the
// application, and decode-result records of one image: what the router and view tests
// share.
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "cameras/Camera.h"
#include "cameras/CameraMessages.h"
#include "inspection/ToolResult.h"
#include "ui/main/DecodeResultRouter.h"
#include "vision/CameraImage.h"

namespace routertest {

struct Snapshot {
  int cameraNumber;
  int sequenceNumber;
  QString text;
};

class FakeHost : public IDecodeResultHost {
 public:
  const std::vector<CCamera*>& JobCameras() override { return cameras; }
  int IndexOfCameraByInstance(int instance) override {
    auto it = instances.find(instance);
    return it == instances.end() ? -1 : it->second;
  }
  int GetRunState() override { return runState; }
  CResultOutputs* GetResultOutputs() override { return outputs; }
  void QueueImageSave(CCameraImage* image, const CCamera& camera, const QString& readText) override {
    snapshots.push_back({camera.number, image ? image->GetSequenceNumber() : -2, readText});
  }
  bool HasPendingDecodeFiles() override { return pendingFiles > 0; }
  void DecodeNextImageFile(CCamera* selected) override {
    --pendingFiles;
    nextFileCamera = selected;
  }
  void UpdateRunState() override { ++runStateUpdates; }
  CCamera* FindGigEAreaCameraBySerial(int) override { return nullptr; }

  std::vector<CCamera*> cameras;
  std::map<int, int> instances;
  int runState = 1;
  CResultOutputs* outputs = nullptr;
  std::vector<Snapshot> snapshots;
  int pendingFiles = 0;
  CCamera* nextFileCamera = nullptr;
  int runStateUpdates = 0;
};

constexpr int kInstance = 7;

// A result of one image: one (pass, text) per tool.
inline std::unique_ptr<CDecodeResultMsg> MakeResult(int instance, int sequence, std::uint32_t stamp,
                                             const std::vector<std::pair<bool, QString>>& reads) {
  auto* image = new CCameraImage();
  const std::vector<std::uint8_t> pixels(16 * 8, 100);
  image->SetPixels(16, 8, 8, 16, pixels.data(), std::uint32_t(pixels.size()), 1);
  image->SetSequenceNumber(sequence);
  image->SetTimeStamp(stamp);
  auto msg = std::make_unique<CDecodeResultMsg>();
  msg->result = std::make_unique<CInspectionResult>(std::make_unique<CQueuedImage>(image, 1, instance, stamp),
                                                    int(reads.size()));
  for (size_t i = 0; i < reads.size(); ++i) {
    auto r = std::make_unique<CToolResult>();
    r->pass = reads[i].first;
    r->text = reads[i].second;
    r->hasGrade = false;
    r->score = 87.5f;
    r->decodeTime = 0.0125;
    msg->result->results[i] = std::move(r);
  }
  return msg;
}

}  // namespace routertest
