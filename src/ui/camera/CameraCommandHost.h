#pragma once
// What the view's camera commands (Add Camera, Remove Camera, Run) need of the
// application beyond what the Add Camera dialog needs: the job's modified flag, the run
// readiness, taking a camera out of the job, the cameras' result routes and the settings
// new cameras are made with.
#include <QString>

#include "AddCameraDlg.h"

class CDataFileFront;
class CSettings;

class ICameraCommandHost : public IAddCameraHost {
 public:
  // What a camera's result outputs lack for running.
  enum RouteProblem : int { ROUTE_READY = 0, ROUTE_SERIAL = 1, ROUTE_TCP_PORT = 2, ROUTE_TCP_CLIENT = 3 };

  virtual void SetJobModified() = 0;
  virtual void UpdateRunState() = 0;
  virtual bool IsReadyToRun() = 0;
  // SequentialRecordMode of the settings.
  virtual bool IsSequentialRecordMode() = 0;
  virtual const CSettings& Settings() = 0;
  // A tool name no tool of the job has: the base followed by 1, 2, 3 ...
  virtual QString MakeUniqueToolName(const QString& base) = 0;
  // The camera leaves the job (called under the application lock, after it left the job
  // list is the caller's part): the engine forgets it, and it joins the available list
  // when it has a device, else it is deleted.
  virtual void RemoveJobCamera(CCamera* camera) = 0;
  // Binds the camera's serial and TCP result routes, logging a missing one.
  virtual void BindResultRoutes(CCamera& camera) = 0;
  virtual RouteProblem GetResultRouteProblem(const CCamera& camera) = 0;
  // The data-file front of the loaded data file (the OCR address test reads records); null
  // when the program has none.
  virtual CDataFileFront* GetDataFileFront() { return nullptr; }
};
