#include "RheDlgCameraPropertiesBase.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "cameras/Camera.h"
#include "cameras/ImageConversion.h"
#include "core/DebugOutput.h"
#include "core/FileDialog.h"
#include "core/MessageBoxService.h"
#include "core/PerfTime.h"
#include "core/StringTable.h"
#include "core/TextUtil.h"
#include "tracking/Zentrova.h"
#include "ui/controls/ThreadProgressDialogs.h"
#include "ui/framework/WindowHelpers.h"
#include "CameraPropertiesHost.h"
#include "ui/tools/RheDlgGeometryCalibration.h"
#include "vision/CameraImage.h"
#include "vision/ProCalib.h"
#include "vision/ProImage.h"

namespace {

// The file dialogs' flags: hide read-only and overwrite prompt for the save dialogs.
constexpr unsigned kSaveFlags = 0x4 | 0x2;

// A geometry calibration loaded from a file (mode 1) or computed from a pattern image
// (mode 0), on the wait dialog's worker thread, touching only the job record.
class CGeometryCalibrationJob : public CWaitJob {
 public:
  enum : int { MODE_CALIBRATE = 0, MODE_LOAD = 1 };
  int mode = MODE_LOAD;
  QString path;
  int destinationWidth = 0;
  int destinationHeight = 0;
  CProImage image;
  std::unique_ptr<CProCalib> result;
  bool loadFailed = false;

  static void Run(CWaitJob* base) {
    auto* job = static_cast<CGeometryCalibrationJob*>(base);
    job->result = std::make_unique<CProCalib>();
    CProCalib& calibration = *job->result;
    if (job->mode == MODE_LOAD) {
      CPerfTime start;
      if (!calibration.Load(job->path.toStdString())) {
        job->result.reset();
        job->loadFailed = true;
      } else {
        ZvDebug::Output(QString::asprintf("Time to load: %f\n", SecondsSince(start)));
        start = CPerfTime();
        if (!calibration.ApplyCalibration()) job->result.reset();
        ZvDebug::Output(QString::asprintf("Time to calibrate: %f\n", SecondsSince(start)));
      }
    } else {
      calibration.SetPatternImage(job->image);
      calibration.SetPatternType(CProCalib::PATTERN_DOT_GRID);
      calibration.SetImageGridMode(0);
      calibration.SetCalibrationMethod(CProCalib::METHOD_PERSPECTIVE_POLYNOMIAL);
      calibration.SetFocalCenterMode(0);
      calibration.SetWorldGridMode(0);
      calibration.SetDestinationWidth(job->destinationWidth);
      calibration.SetDestinationHeight(job->destinationHeight);
      if (!calibration.ApplyCalibration()) job->result.reset();
    }
    CWaitDialog::PostComplete(job);
  }
};

}  // namespace

// --- RheDlgCameraPropertiesBase -----------------------------------------------------------------

RheDlgCameraPropertiesBase::RheDlgCameraPropertiesBase(int templateId, ICameraPropertiesHost* view, QWidget* parent)
    : CDialogBase(templateId, parent), m_view(view) {
  // The stored placement gives the position only; the layout decides the size.
  m_restoreSize = false;

  m_calibrationPart = new QWidget(this);
  auto* part = new QVBoxLayout(m_calibrationPart);
  part->setContentsMargins(0, 0, 0, 0);

  auto makeGroup = [this](const QString& title, QCheckBox*& enable, QPushButton*& calibrate, QLabel*& fileLabel,
                          QLineEdit*& file, QPushButton*& load, QPushButton*& save) {
    auto* group = new QGroupBox(title, m_calibrationPart);
    group->setAccessibleName(title);
    enable = new QCheckBox(tr("Enable"), group);
    calibrate = new QPushButton(tr("Calibrate"), group);
    fileLabel = new QLabel(tr("File:"), group);
    file = new QLineEdit(group);
    file->setReadOnly(true);
    file->setAccessibleName(tr("File:"));
    fileLabel->setBuddy(file);
    load = new QPushButton(tr("Load..."), group);
    save = new QPushButton(tr("Save..."), group);
    auto* grid = new QGridLayout(group);
    grid->addWidget(enable, 0, 0);
    grid->addWidget(calibrate, 0, 2);
    grid->addWidget(fileLabel, 1, 0);
    grid->addWidget(file, 1, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(load);
    buttons->addWidget(save);
    grid->addLayout(buttons, 2, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    return group;
  };
  QGroupBox* light = makeGroup(tr("Light Calibration"), m_lightEnableBox, m_lightCalibrate, m_lightFileLabel,
                               m_lightFile, m_lightLoad, m_lightSave);
  QGroupBox* geometry = makeGroup(tr("Geometry Calibration"), m_geometryEnableBox, m_geometryCalibrate,
                                  m_geometryFileLabel, m_geometryFileEdit, m_geometryLoad, m_geometrySave);
  part->addWidget(light);
  part->addWidget(geometry);
  part->addStretch(1);

  auto* slotRow = new QHBoxLayout;
  auto* slotLabel = new QLabel(tr("Slot*:"), m_calibrationPart);
  m_slotEdit = new CPropertySpinEdit(m_calibrationPart);
  m_slotEdit->setAccessibleName(tr("Slot*:"));
  m_slotEdit->setMinimumWidth(80);
  slotLabel->setBuddy(m_slotEdit);
  slotRow->addWidget(slotLabel);
  slotRow->addWidget(m_slotEdit);
  slotRow->addStretch(1);
  part->addLayout(slotRow);

  connect(m_lightEnableBox, &QCheckBox::toggled, this, &RheDlgCameraPropertiesBase::OnLightEnable);
  connect(m_lightCalibrate, &QPushButton::clicked, this, &RheDlgCameraPropertiesBase::OnLightCalibrate);
  connect(m_lightLoad, &QPushButton::clicked, this, &RheDlgCameraPropertiesBase::OnLightLoad);
  connect(m_lightSave, &QPushButton::clicked, this, &RheDlgCameraPropertiesBase::OnLightSave);
  connect(m_geometryEnableBox, &QCheckBox::toggled, this, &RheDlgCameraPropertiesBase::OnGeometryEnable);
  connect(m_geometryCalibrate, &QPushButton::clicked, this, &RheDlgCameraPropertiesBase::OnGeometryCalibrate);
  connect(m_geometryLoad, &QPushButton::clicked, this, &RheDlgCameraPropertiesBase::OnGeometryLoad);
  connect(m_geometrySave, &QPushButton::clicked, this, &RheDlgCameraPropertiesBase::OnGeometrySave);
}

RheDlgCameraPropertiesBase::~RheDlgCameraPropertiesBase() { DropOwnedGeometry(); }

void RheDlgCameraPropertiesBase::DropOwnedGeometry() {
  if (!m_geometryBorrowed) delete m_geometryCalibration;
  m_geometryCalibration = nullptr;
  m_geometryBorrowed = false;
}

CCamera* RheDlgCameraPropertiesBase::GetCamera() const { return m_view ? m_view->GetSelectedCamera() : nullptr; }

int RheDlgCameraPropertiesBase::EngineSlotCount() {
  const CZentrova* engine = CZentrova::Get();
  return engine ? std::max(1, engine->GetSlotCount()) : 1;
}

QString RheDlgCameraPropertiesBase::ShownFileName(const QString& path) {
  if (path.isEmpty()) return QString();
  QString name;
  if (SplitFilePath(path, nullptr, &name, nullptr) != 0) return QString();
  return name;
}

void RheDlgCameraPropertiesBase::LayOutDialog(QLayout* identity, const QList<QWidget*>& parts) {
  auto* left = new QVBoxLayout;
  left->addLayout(identity);
  for (QWidget* part : parts) left->addWidget(part);
  left->addStretch(1);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 1);
  columns->addWidget(m_calibrationPart);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addLayout(MakeButtonRow());
}

QHBoxLayout* RheDlgCameraPropertiesBase::MakeButtonRow() {
  auto* row = new QHBoxLayout;
  auto* ok = new QPushButton(tr("OK"), this);
  ok->setDefault(true);
  m_apply = new QPushButton(tr("Apply"), this);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(m_apply);
  row->addWidget(cancel);
  connect(ok, &QPushButton::clicked, this, &RheDlgCameraPropertiesBase::accept);
  connect(m_apply, &QPushButton::clicked, this, [this] { ApplyChanges(); });
  connect(cancel, &QPushButton::clicked, this, &RheDlgCameraPropertiesBase::reject);
  return row;
}

bool RheDlgCameraPropertiesBase::ReadInt(QWidget* control, const QString& text, int& value) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok) return FailDdxWithMessage(QStringLiteral("Please enter an integer."), control, true);
  value = v;
  return true;
}

bool RheDlgCameraPropertiesBase::ReadInt(QWidget* control, const QString& text, int low, int high, int& value) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok || v < low || v > high)
    return FailDdxWithMessage(QStringLiteral("Please enter an integer between %1 and %2.").arg(low).arg(high), control,
                              true);
  value = v;
  return true;
}

bool RheDlgCameraPropertiesBase::DoDataExchange(bool saveAndValidate) {
  if (saveAndValidate) {
    int slot = 0;
    if (!ReadInt(m_slotEdit, m_slotEdit->GetText(), 1, EngineSlotCount(), slot)) return false;
    m_slot = slot;
    m_lightEnabled = m_lightEnableBox->isChecked() ? 1 : 0;
    m_geometryEnabled = m_geometryEnableBox->isChecked() ? 1 : 0;
    return true;
  }
  m_slotEdit->SetValue(m_slot);
  m_lightEnableBox->setChecked(m_lightEnabled != 0);
  m_geometryEnableBox->setChecked(m_geometryEnabled != 0);
  return true;
}

bool RheDlgCameraPropertiesBase::OnInitControls() {
  UpdateLightFileName();
  UpdateGeometryFileName();
  m_slotEdit->SetRange(1, EngineSlotCount());
  OnLightEnable();
  OnGeometryEnable();
  // The texts just filled in (device path, addresses) may need more room than the layout
  // had when the dialog was built.
  adjustSize();
  return true;
}

void RheDlgCameraPropertiesBase::OnLightEnable() {
  const bool on = m_lightEnableBox->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(m_lightCalibrate), static_cast<QWidget*>(m_lightFileLabel),
                     static_cast<QWidget*>(m_lightFile), static_cast<QWidget*>(m_lightLoad),
                     static_cast<QWidget*>(m_lightSave)})
    w->setEnabled(on);
}

void RheDlgCameraPropertiesBase::OnGeometryEnable() {
  const bool on = m_geometryEnableBox->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(m_geometryCalibrate), static_cast<QWidget*>(m_geometryFileLabel),
                     static_cast<QWidget*>(m_geometryFileEdit),
                     static_cast<QWidget*>(m_geometryLoad), static_cast<QWidget*>(m_geometrySave)})
    w->setEnabled(on);
}

void RheDlgCameraPropertiesBase::UpdateLightFileName() {
  const QString path = m_lightCalibration.GetFileName();
  m_lightFile->setText(ShownFileName(path));
  m_lightFile->setAccessibleDescription(path);
  GetToolTip().AddTool(m_lightFile, path);
}

void RheDlgCameraPropertiesBase::UpdateGeometryFileName() {
  m_geometryFileEdit->setText(ShownFileName(m_geometryFile));
  m_geometryFileEdit->setAccessibleDescription(m_geometryFile);
  GetToolTip().AddTool(m_geometryFileEdit, m_geometryFile);
}

void RheDlgCameraPropertiesBase::OnLightCalibrate() {
  CCamera* camera = GetCamera();
  CCameraImage* image = camera ? camera->GetCurrentImage() : nullptr;
  if (!image) {
    ZvMessageBox(QStringLiteral("Unable to calibrate for lighting.\nNo image is available."), QString(),
                 ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  // The file name stays as it was: the new table is not the file's until it is saved.
  const QString fileName = m_lightCalibration.GetFileName();
  if (!m_lightCalibration.BuildFromImage(*image)) {
    // An image too small or black at its centre gives no table: the dialog keeps the one
    // it had rather than calling a failed calibration done.
    ZvMessageBox(QStringLiteral("Unable to calibrate for lighting."), QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  m_lightCalibration.SetFileName(fileName);
  ZvMessageBox(QStringLiteral("Image calibrated for lighting."), QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION);
  m_lightCalibratedHere = true;
  m_lightSaved = false;
}

void RheDlgCameraPropertiesBase::OnLightLoad() {
  const QString extension = LoadResStringPart(40102, 2);
  QString path;
  if (ShowFileDialog(true, LoadResStringPart(40102, 3), m_lightCalibration.GetFileName(), 0, LoadResStringPart(40102, 1), &extension, path,
                     this) != 0)
    return;
  // A file that does not load leaves the dialog's calibration, its file and its state
  // as they were (an unsaved calibration is still asked about).
  CLightCalibration loaded(m_lightCalibration);
  loaded.SetFileName(path);
  if (loaded.Load() != 0) {
    ZvMessageBox(QStringLiteral("Unable to load lighting calibration."), QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION);
    return;
  }
  m_lightCalibration = loaded;
  UpdateLightFileName();
  ZvMessageBox(QStringLiteral("Lighting calibration loaded."), QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION);
  m_lightCalibratedHere = false;
  m_lightSaved = true;
  m_lightApplied = false;
}

void RheDlgCameraPropertiesBase::OnLightSave() {
  if (!m_lightCalibration.IsValid()) {
    ZvMessageBox(QStringLiteral("Unable to save lighting calibration.\nA calibration hasn't been performed."), QString(),
                 ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  const QString extension = LoadResStringPart(40102, 2);
  QString path;
  if (ShowFileDialog(false, LoadResStringPart(40102, 0), m_lightCalibration.GetFileName(), kSaveFlags, LoadResStringPart(40102, 1),
                     &extension, path, this) != 0)
    return;
  m_lightCalibration.SetFileName(path);
  UpdateLightFileName();
  if (m_lightCalibration.Save() != 0) {
    ZvMessageBox(QStringLiteral("Unable to save lighting calibration."), QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION);
    m_lightSaved = false;
    return;
  }
  ZvMessageBox(QStringLiteral("Lighting calibration saved."), QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION);
  m_lightSaved = true;
  m_lightApplied = false;
}

void RheDlgCameraPropertiesBase::OnGeometryCalibrate() {
  if (!DoDataExchange(true)) return;
  CCamera* camera = GetCamera();
  CCameraImage* image = camera ? camera->GetCurrentImage() : nullptr;
  if (!image) {
    ZvMessageBox(QStringLiteral("Unable to perform geometry calibration.\nNo image is available."), QString(),
                 ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  // The dialog's own reference: the camera may replace its current image meanwhile.
  image->AddRef();
  CGeometryCalibrationJob job;
  job.mode = CGeometryCalibrationJob::MODE_CALIBRATE;
  const QSize size = camera->GetSensorSize();
  job.destinationWidth = size.width();
  job.destinationHeight = size.height();
  job.threadProcedure = &CGeometryCalibrationJob::Run;
  {
    // The pattern's pixels are read in place: the image stays locked while the job runs.
    CCameraImageLock lock(*image);
    if (lock.Locked() && CameraImageToProImage(*image, job.image)) {
      CWaitDialog wait(&job, this);
      wait.SetCaption(tr("Calibrating"));
      wait.DoModal();
    }
  }
  if (job.result) {
    RheDlgGeometryCalibration review(image, this);
    review.SetCalibration(job.result.get());
    if (review.exec() == QDialog::Accepted) {
      DropOwnedGeometry();
      m_geometryCalibration = job.result.release();
      m_geometryBorrowed = false;
      m_geometryCalibratedHere = true;
      m_geometrySaved = false;
    }
  } else {
    ZvMessageBox(QStringLiteral("Geometry calibrate for the current image failed."), QString(),
                 ZV_MB_OK | ZV_MB_ICONWARNING);
  }
  image->Release();
}

void RheDlgCameraPropertiesBase::OnGeometryLoad() {
  const QString extension = LoadResStringPart(40103, 2);
  QString path;
  if (ShowFileDialog(true, LoadResStringPart(40103, 3), m_geometryFile, 0, LoadResStringPart(40103, 1), &extension, path, this) != 0)
    return;
  CGeometryCalibrationJob job;
  job.mode = CGeometryCalibrationJob::MODE_LOAD;
  job.path = path;
  job.threadProcedure = &CGeometryCalibrationJob::Run;
  {
    CWaitDialog wait(&job, this);
    wait.SetCaption(LoadResStringPart(40103, 3));
    wait.DoModal();
  }
  if (job.result)
    ZvMessageBox(QStringLiteral("Geometry calibration loaded successfully."), QString(),
                 ZV_MB_OK | ZV_MB_ICONINFORMATION);
  else if (job.loadFailed)
    ZvMessageBox(QStringLiteral("Error loading geometry calibration."), QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
  else
    ZvMessageBox(QStringLiteral("Geometry calibrate for the current image failed."), QString(),
                 ZV_MB_OK | ZV_MB_ICONWARNING);
  // A file that does not load (or does not fit) leaves the dialog's calibration, its file
  // and its state as they were.
  if (!job.result) return;
  m_geometryFile = path;
  UpdateGeometryFileName();
  DropOwnedGeometry();
  m_geometryCalibration = job.result.release();
  m_geometryBorrowed = false;
  m_geometryCalibratedHere = false;
  m_geometrySaved = true;
  m_geometryApplied = false;
}

void RheDlgCameraPropertiesBase::OnGeometrySave() {
  if (!m_geometryCalibration) {
    ZvMessageBox(QStringLiteral("Unable to save geometry calibration.\nA calibration hasn't been performed."), QString(),
                 ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  const QString extension = LoadResStringPart(40103, 2);
  QString path;
  if (ShowFileDialog(false, LoadResStringPart(40103, 0), m_geometryFile, kSaveFlags, LoadResStringPart(40103, 1), &extension, path, this) !=
      0)
    return;
  m_geometryFile = path;
  const CPerfTime start;
  const bool saved = m_geometryCalibration->Save(path.toStdString());
  ZvDebug::Output(QString::asprintf("Save: %f\n", SecondsSince(start)));
  UpdateGeometryFileName();
  if (!saved) {
    ZvMessageBox(QStringLiteral("Unable to save geometry calibration."), QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION);
    m_geometrySaved = false;
    return;
  }
  ZvMessageBox(QStringLiteral("Geometry calibration saved."), QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION);
  m_geometrySaved = true;
  m_geometryApplied = false;
}

bool RheDlgCameraPropertiesBase::ValidateCalibrations() {
  const QSize image = GetImageSize();
  if (m_lightEnabled) {
    if (!m_lightCalibration.IsValid()) {
      ZvMessageBox(QStringLiteral("Lighting calibration is enabled,\nbut an image hasn't been calibrated"), QString(),
                   ZV_MB_OK);
      return false;
    }
    if (image.width() != m_lightCalibration.GetWidth() || image.height() != m_lightCalibration.GetHeight()) {
      ZvMessageBox(QString::asprintf("The light calibrated image size does not match the camera image size.\n"
                                     "    Calibration size: %d x %d\n    Image size: %d x %d",
                                     m_lightCalibration.GetWidth(), m_lightCalibration.GetHeight(), image.width(),
                                     image.height()),
                   QString(), ZV_MB_OK | ZV_MB_ICONERROR);
      return false;
    }
  }
  if (m_geometryEnabled) {
    if (!m_geometryCalibration) {
      ZvMessageBox(QStringLiteral("Geometry calibration is enabled,\nbut an image hasn't been calibrated."), QString(),
                   ZV_MB_OK);
      return false;
    }
    const int width = m_geometryCalibration->GetDestinationWidth();
    const int height = m_geometryCalibration->GetDestinationHeight();
    if (image.width() != width || image.height() != height) {
      ZvMessageBox(QString::asprintf("The geometry calibrated image size does not match the camera image size.\n"
                                     "    Calibration size: %d x %d\n    Image size: %d x %d",
                                     width, height, image.width(), image.height()),
                   QString(), ZV_MB_OK | ZV_MB_ICONERROR);
      return false;
    }
  } else if (!m_geometryBorrowed) {
    // A calibration made or loaded here is discarded when geometry is switched off.
    DropOwnedGeometry();
  }
  return true;
}

void RheDlgCameraPropertiesBase::MarkCalibrationsApplied() {
  m_lightApplied = m_lightEnabled != 0;
  if (!m_lightEnabled) m_lightCalibration.Clear();
  m_geometryApplied = m_geometryEnabled != 0;
}

bool RheDlgCameraPropertiesBase::ConfirmUnsavedCalibrations() {
  // Closing on a stop request: nobody answers, and a refusal would keep the program
  // running. The applied calibration stays in the camera.
  if (ZvStopRequested()) return true;
  if (m_lightEnabled && m_lightCalibratedHere && !m_lightSaved && m_lightApplied &&
      ZvMessageBox(QStringLiteral("Lighting calibration has been applied, but hasn't been saved.\n\n"
                                  "Are you sure you want to continue?"),
                   QString(), ZV_MB_YESNO | ZV_MB_ICONWARNING) != ZV_IDYES)
    return false;
  if (m_geometryEnabled && m_geometryCalibratedHere && !m_geometrySaved && m_geometryApplied &&
      ZvMessageBox(QStringLiteral("Geometry calibration has been applied, but hasn't been saved.\n\n"
                                  "Are you sure you want to continue?"),
                   QString(), ZV_MB_YESNO | ZV_MB_ICONWARNING) != ZV_IDYES)
    return false;
  return true;
}

bool RheDlgCameraPropertiesBase::ApplyChanges() {
  if (!DoDataExchange(true)) return false;
  if (!ValidateCalibrations()) return false;
  // The camera may have left the job while the dialog was open: nothing to write into.
  if (!GetCamera()) return false;
  ApplyToView();
  MarkCalibrationsApplied();
  return true;
}

void RheDlgCameraPropertiesBase::accept() {
  if (ApplyChanges() && ConfirmUnsavedCalibrations()) CDialogBase::accept();
}

void RheDlgCameraPropertiesBase::reject() {
  if (ConfirmUnsavedCalibrations()) CDialogBase::reject();
}
