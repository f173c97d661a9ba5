#pragma once
// A stand-in for the subsystems behind the application object that records every call
// start-up and shut-down make, in order, and answers from values the test sets.
#include <QStringList>

#include "app/AppSubsystems.h"

class RecordingSubsystems : public IAppSubsystems {
 public:
  QStringList calls;
  CStartupSettings settings;
  bool libraryReadable = true;
  std::array<int, 4> libraryVersion{{1, 0, 0, 1}};
  QString jobPath;
  int saverPollsUntilStopped = 0;
  int backgroundJobPolls = 0;

  void Clear() { calls.clear(); }

  void StartImageDispatcher() override { calls << "StartImageDispatcher"; }
  void StartImageSaver() override { calls << "StartImageSaver"; }
  void SetLedDefaults(int a, int b, int c) override { calls << QString("SetLedDefaults %1 %2 %3").arg(a).arg(b).arg(c); }
  void SetVisionErrorMode(int mode) override { calls << QString("SetVisionErrorMode %1").arg(mode); }
  void ReadConfiguration(const QString& sys, const QString& set) override {
    calls << QString("ReadConfiguration %1 %2").arg(QFileInfoName(sys), QFileInfoName(set));
  }
  CStartupSettings GetStartupSettings() override { return settings; }
  void FillOcrEnginePool() override { calls << "FillOcrEnginePool"; }
  void SetVisionThreadCount(int n) override { calls << QString("SetVisionThreadCount %1").arg(n); }
  void ApplyFineExposureCutoff() override { calls << "ApplyFineExposureCutoff"; }
  void RegisterCameraCallbacks() override { calls << "RegisterCameraCallbacks"; }
  void StartUsbProbe() override { calls << "StartUsbProbe"; }
  void CreateDeviceNotificationWindow() override { calls << "CreateDeviceNotificationWindow"; }
  void QueueUsbProbes() override { calls << "QueueUsbProbes"; }
  void SetupSerialResults() override { calls << "SetupSerialResults"; }
  void SetupTcpResults() override { calls << "SetupTcpResults"; }
  void CreateEngine(bool seq, QWidget* parent) override {
    calls << QString("CreateEngine %1 %2").arg(seq).arg(parent ? "parent" : "null");
  }
  QString GetEngineMachineId() override { return "M7"; }
  void SetMachineIdLabel(const QString& text) override { calls << "SetMachineIdLabel " + text; }
  void StartNetworkDiscovery() override { calls << "StartNetworkDiscovery"; }
  void SetEngineOperator(const QString& name) override { calls << "SetEngineOperator " + name; }
  bool GetDecodingLibraryVersion(std::array<int, 4>& v) override {
    v = libraryVersion;
    return libraryReadable;
  }
  void OpenJob(const QString& path) override { calls << "OpenJob " + path; jobPath = path; }
  void BindJobCameraRoutes() override { calls << "BindJobCameraRoutes"; }
  void PrepareJobCamerasDecoding() override { calls << "PrepareJobCamerasDecoding"; }
  void ShowTab(int tab) override { calls << QString("ShowTab %1").arg(tab); }
  QString GetJobPath() override { return jobPath; }
  void SetEngineJob(const QString& path) override { calls << "SetEngineJob " + path; }
  void UpdateRunState() override { calls << "UpdateRunState"; }

  void ShowDebugDialog() override { calls << "ShowDebugDialog"; }
  void ShowSlotConfigDialog() override { calls << "ShowSlotConfigDialog"; }
  void DeleteEngine() override { calls << "DeleteEngine"; }
  void DestroyDeviceNotificationWindow() override { calls << "DestroyDeviceNotificationWindow"; }
  void DeleteCameras() override { calls << "DeleteCameras"; }
  void SaveSettings() override { calls << "SaveSettings"; }
  void SaveSystemConfig() override { calls << "SaveSystemConfig"; }
  void DeleteResultOutputs() override { calls << "DeleteResultOutputs"; }
  void DeleteDataFileTypes() override { calls << "DeleteDataFileTypes"; }
  void StopNetworkDiscovery() override { calls << "StopNetworkDiscovery"; }
  void StopImageDispatcher() override { calls << "StopImageDispatcher"; }
  void StopUsbProbe() override { calls << "StopUsbProbe"; }
  void PostImageSaverStop() override { calls << "PostImageSaverStop"; }
  bool IsImageSaverStopped() override {
    if (saverPollsUntilStopped > 0) {
      --saverPollsUntilStopped;
      return false;
    }
    return true;
  }
  void ReleaseDataFile() override { calls << "ReleaseDataFile"; }
  int GetBackgroundJobCount() override { return backgroundJobPolls > 0 ? backgroundJobPolls-- : 0; }

 private:
  static QString QFileInfoName(const QString& path) { return path.section('/', -1); }
};
