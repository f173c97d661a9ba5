#pragma once
// The job document: the program's one document. It holds no job data of its own:
// opening a job fills the application's job-camera list and its other job members,
// saving writes them out (JobFile.h), and both tell the tracking engine which job is
// current. Runs on the user-interface thread.
#include <QString>
#include <functional>

class CAppSubsystems;

class KovCameraDoc {
 public:
  explicit KovCameraDoc(CAppSubsystems& app);

  // Job reset: every job camera removed, the data file released, the master tool and the
  // data-file columns from the settings' defaults, the engine unbound, no last job.
  bool OnNewDocument();
  // Job load; true when the job was taken.
  bool OnOpenDocument(const QString& path);
  // Job save; true when the file was written.
  bool OnSaveDocument(const QString& path);
  // The document manager's open: quotes stripped, the path made absolute, then always
  // loaded from the file (opening the current job again reloads it). On success the
  // document takes the path.
  bool OpenDocumentFile(const QString& name);
  // Save to the document's own path; false without one.
  bool DoFileSave();

  // Title: "*" in front while the job is modified.
  void SetTitle(const QString& title);
  QString GetTitle() const { return m_title; }
  bool IsModified() const { return m_modified; }
  void SetModifiedFlag(bool modified = true);
  const QString& GetPathName() const { return m_pathName; }
  void SetPathName(const QString& path);
  // Receives the title whenever it changes (the main window shows it).
  void SetTitleListener(std::function<void(const QString&)> listener) { m_titleListener = std::move(listener); }

  // Before the main window closes: false when snapshots still wait and the operator says
  // No, or a modified job's save is cancelled or fails; otherwise the engine's outputs
  // are switched off and true is returned.
  bool CanCloseFrame();

 private:
  CAppSubsystems& m_app;
  QString m_pathName;
  QString m_title = QStringLiteral("Untitled");
  bool m_modified = false;
  std::function<void(const QString&)> m_titleListener;
};
