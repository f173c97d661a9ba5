#pragma once
// The modal "Add Camera" dialog: the connected cameras that are not in the job (the
// application's available list) in a combo with a live preview of the chosen one, whose
// LED is switched on; the free camera numbers and the camera's slot. ">> Assign >>" hands
// the choice to the owner, which moves the camera into the job (or, with "Emulator"
// chosen, makes a camera without a device); the dialog then stays open for the next one.
// While the dialog is open the job cameras that run free are stopped, and started again
// when it closes. It follows cameras connected and unplugged while it is open.
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>
#include <vector>

#include "ui/framework/DialogBase.h"
#include "ui/framework/RangeSpinBox.h"

class CCamera;
class CCameraImage;
class CDisabledItemComboBox;

// What the dialog needs of the application and the owning view.
class IAddCameraHost {
 public:
  virtual ~IAddCameraHost() = default;
  // The job cameras, ordered by camera number, and the connected cameras not in the job.
  virtual std::vector<CCamera*>& JobCameras() = 0;
  virtual std::vector<CCamera*>& AvailableCameras() = 0;
  // Called with each camera that joins the available list or leaves it (a camera that
  // left is no longer in the list during the call); returns an id for removal.
  virtual int AddCameraListener(std::function<void(CCamera*)> listener) = 0;
  virtual void RemoveCameraListener(int id) = 0;
  // The device instance whose images go to the dialog as previews; -1 for none.
  virtual void SetPreviewInstance(int instance) = 0;
  // MaxCameras of the settings (6 by default).
  virtual int GetMaxCameras() = 0;
  // The engine's slot count, and its slot index of a camera index (-1: none).
  virtual int GetSlotCount() = 0;
  virtual int GetCameraSlot(int cameraIndex) = 0;
  // Moves the dialog's choice into the job (see the view's AddChosenCamera); true
  // when a camera was added.
  virtual bool AddChosenCamera(class RheDlgAddCamera& dialog) = 0;
};

class RheDlgAddCamera : public CDialogBase {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 130;
  static constexpr int kPreviewTimer = 1;
  static constexpr int kPreviewWidth = 320;
  static constexpr int kPreviewHeight = 240;

  // Registers with the application and pauses the free-running job cameras.
  RheDlgAddCamera(IAddCameraHost& host, QWidget* parent = nullptr);
  // Stops the preview, unregisters and starts the paused cameras again.
  ~RheDlgAddCamera() override;

  // The free camera numbers of a job whose cameras have these numbers (in ascending
  // order): the gaps below each number, then the numbers up to maxCameras; when none is
  // free, the number after the last camera.
  static std::vector<int> FreeCameraNumbers(const std::vector<int>& jobNumbers, int maxCameras);
  // The preview's description (and tooltip) for the previewed camera (null: "Emulator").
  static QString PreviewTipText(const CCamera* previewed, int availableCount);
  // The combo text of a camera.
  static QString CameraEntryText(const CCamera& camera);

  // Stops a free-running job camera for as long as the dialog is open.
  void PauseCamera(CCamera* camera);
  // An image of the previewed device (the dialog takes over the reference; null: none).
  void SetPreviewImage(CCameraImage* image);
  // The camera the Assign takes (null: "Emulator"), its number and its slot (1-based).
  CCamera* GetPreviewedCamera() const { return m_previewed; }
  // The owner took the previewed camera into the job: the dialog forgets it.
  void ForgetPreviewedCamera() { m_previewed = nullptr; }
  int GetChosenNumber() const { return m_chosenNumber; }
  // Shift was held as Assign was clicked: without a previewed camera an external reader
  // is made.
  bool IsExternalChosen() const { return m_externalChosen; }
  int GetSlotNumber() const { return m_slotNumber; }
  const std::vector<int>& GetFreeNumbers() const { return m_freeNumbers; }
  const std::vector<CCamera*>& GetPausedCameras() const { return m_paused; }

  // ">> Assign >>".
  void OnAssign();
  // Timer 1: the preview is drawn again.
  void onTimer(int id);
  // The listener's two calls.
  void OnCameraAdded(CCamera* camera);
  void OnCameraRemoved(CCamera* camera);
  // The preview as it is drawn now.
  QImage RenderPreview() const;

  CDisabledItemComboBox* GetCameraCombo() const { return m_combo; }
  QListWidget* GetNumberList() const { return m_numbers; }
  QSpinBox* GetSlotEdit() const { return m_slot; }
  QLabel* GetPreview() const { return m_preview; }

 protected:
  bool OnInitControls() override;

 private:
  void FillLists();
  void ChoosePreview(CCamera* camera);
  void StopPreview();
  void UpdatePreviewTip();
  void ShowSlotOfSelectedNumber();
  void OnComboChanged(int index);

  IAddCameraHost& m_host;
  int m_listenerId = 0;
  int m_chosenNumber = 0;
  bool m_externalChosen = false;
  int m_slotNumber = 1;
  CCamera* m_previewed = nullptr;
  CCameraImage* m_previewImage = nullptr;
  std::vector<int> m_freeNumbers;
  std::vector<CCamera*> m_paused;
  bool m_filling = false;
  CDisabledItemComboBox* m_combo;
  QLabel* m_preview;
  QListWidget* m_numbers;
  CRangeSpinBox* m_slot;
  QPushButton* m_assign;
  QTimer m_timer;
};
