#pragma once
// The common base of the property dialogs of the cameras that deliver images (USB, network
// area scan, network 2K line scan): the camera's slot on the line, the light (flat-field)
// calibration group, the geometry calibration group, the checks made before the settings
// reach the camera and the question asked when an applied calibration was never saved.
//
// The dialog never writes into the camera. The view fills its members from the selected
// camera before it runs; Apply and OK hand the whole dialog back to the view's apply
// operation of the camera's kind, which writes the values into the camera. Cancel writes
// nothing and does not undo an earlier Apply.
//
// The geometry calibration object: while "borrowed" it is the camera's and the dialog never
// deletes it; a calibration computed or loaded here is the dialog's until the view's apply
// hands it to the camera (and marks it borrowed again).
#include <QAbstractSpinBox>
#include <QList>
#include <QSize>
#include <QString>
#include <functional>

#include "cameras/LightCalibration.h"
#include "ui/framework/DialogBase.h"
#include "ui/framework/PropertySpinEdit.h"

class CCamera;
class CCameraImage;
class CProCalib;
class ICameraPropertiesHost;
class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;

class RheDlgCameraPropertiesBase : public CDialogBase {
  Q_OBJECT
 public:
  // Control ids of the shared part.
  enum : int {
    IDC_SLOT_SPIN = 1205,
    IDC_SLOT = 1334,
    IDC_LIGHT_ENABLE = 1336,
    IDC_LIGHT_CALIBRATE = 1337,
    IDC_LIGHT_LOAD = 1018,
    IDC_LIGHT_SAVE = 1020,
    IDC_LIGHT_FILE = 1019,
    IDC_LIGHT_FILE_LABEL = 1339,
    IDC_GEOMETRY_ENABLE = 1327,
    IDC_GEOMETRY_CALIBRATE = 1328,
    IDC_GEOMETRY_LOAD = 1338,
    IDC_GEOMETRY_SAVE = 1024,
    IDC_GEOMETRY_FILE = 1022,
    IDC_GEOMETRY_FILE_LABEL = 1340,
    IDC_APPLY = 1021,
  };

  RheDlgCameraPropertiesBase(int templateId, ICameraPropertiesHost* view, QWidget* parent = nullptr);
  ~RheDlgCameraPropertiesBase() override;

  // Width and height of the images the camera will deliver with the settings now in the
  // dialog (each kind knows its own).
  virtual QSize GetImageSize() const = 0;

  // The camera the dialog works on: the view's selected camera (null without one).
  CCamera* GetCamera() const;

  // The checks before anything reaches the camera; false after their message.
  bool ValidateCalibrations();
  // After the view applied the dialog.
  void MarkCalibrationsApplied();
  // The question before the dialog closes when an applied calibration made here was never
  // saved; false when the operator wants to stay.
  bool ConfirmUnsavedCalibrations();

  // Apply: the data exchange with its checks, the calibration checks, the view's apply of
  // the kind, then the calibrations count as applied. False (the dialog keeps the
  // operator's values) when a check fails.
  bool ApplyChanges();

  // Button handlers.
  void OnLightEnable();
  void OnLightCalibrate();
  void OnLightLoad();
  void OnLightSave();
  void OnGeometryEnable();
  // A calibration computed from the camera's current image (a dot-grid pattern), shown
  // with the grid it found; kept when the operator accepts it.
  void OnGeometryCalibrate();
  void OnGeometryLoad();
  void OnGeometrySave();

  // OK: Apply, then the unsaved-calibration question; both passed, the dialog closes.
  void accept() override;
  // Cancel (also Esc and the close box): closes only after the question, if one is due.
  void reject() override;

  // Takes the values out of the controls with their checks (saveAndValidate) or puts the
  // members into the controls. False when a check failed (its message shown, the focus on
  // the control).
  virtual bool DoDataExchange(bool saveAndValidate);

  // The members the view fills before the dialog runs and reads back in its apply.
  ICameraPropertiesHost* m_view;
  bool m_lightCalibratedHere = false;
  bool m_lightSaved = false;
  bool m_lightApplied = false;
  bool m_geometryCalibratedHere = false;
  bool m_geometrySaved = false;
  bool m_geometryApplied = false;
  int m_slot = 0;
  int m_lightEnabled = 0;
  CLightCalibration m_lightCalibration;
  int m_geometryEnabled = 0;
  QString m_geometryFile;
  bool m_geometryBorrowed = false;
  CProCalib* m_geometryCalibration = nullptr;

  // Controls (tests and scenarios reach them).
  CPropertySpinEdit* GetSlotEdit() const { return m_slotEdit; }
  QCheckBox* GetLightEnableBox() const { return m_lightEnableBox; }
  QCheckBox* GetGeometryEnableBox() const { return m_geometryEnableBox; }
  QLineEdit* GetLightFileEdit() const { return m_lightFile; }
  QLineEdit* GetGeometryFileEdit() const { return m_geometryFileEdit; }
  QPushButton* GetLightCalibrateButton() const { return m_lightCalibrate; }
  QPushButton* GetLightLoadButton() const { return m_lightLoad; }
  QPushButton* GetLightSaveButton() const { return m_lightSave; }
  QPushButton* GetGeometryCalibrateButton() const { return m_geometryCalibrate; }
  QPushButton* GetGeometryLoadButton() const { return m_geometryLoad; }
  QPushButton* GetGeometrySaveButton() const { return m_geometrySave; }
  QPushButton* GetApplyButton() const { return m_apply; }
  QLabel* GetLightFileLabel() const { return m_lightFileLabel; }
  QLabel* GetGeometryFileLabel() const { return m_geometryFileLabel; }

  // The slot count of the tracking engine's slot table (at least 1).
  static int EngineSlotCount();
  // The name shown for a calibration file: the file's name without folder and extension;
  // empty for an empty path and for a path without a folder.
  static QString ShownFileName(const QString& path);

 protected:
  // Shows the file names, sets the slot range and enables both groups by their boxes.
  // Each kind's dialog calls it last from its own.
  bool OnInitControls() override;
  // The view's apply operation of the kind.
  virtual void ApplyToView() = 0;

  // Lays the dialog out: the identity rows and the kind's parts stacked on the left, the
  // shared part (the two calibration groups and the slot row) beside them, and OK, Apply and
  // Cancel in a row below.
  void LayOutDialog(QLayout* identity, const QList<QWidget*>& parts);

  // Reads an integer out of an edit's text; false (after the message, focus on the
  // control) when the text is not an integer or lies outside low..high.
  static bool ReadInt(QWidget* control, const QString& text, int low, int high, int& value);
  static bool ReadInt(QWidget* control, const QString& text, int& value);

 private:
  void UpdateLightFileName();
  void UpdateGeometryFileName();
  void DropOwnedGeometry();
  QHBoxLayout* MakeButtonRow();

  CPropertySpinEdit* m_slotEdit;
  QCheckBox* m_lightEnableBox;
  QPushButton* m_lightCalibrate;
  QLabel* m_lightFileLabel;
  QLineEdit* m_lightFile;
  QPushButton* m_lightLoad;
  QPushButton* m_lightSave;
  QCheckBox* m_geometryEnableBox;
  QPushButton* m_geometryCalibrate;
  QLabel* m_geometryFileLabel;
  QLineEdit* m_geometryFileEdit;
  QPushButton* m_geometryLoad;
  QPushButton* m_geometrySave;
  QPushButton* m_apply = nullptr;
  QWidget* m_calibrationPart;
};
