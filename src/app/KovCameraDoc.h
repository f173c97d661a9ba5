#pragma once
// The job document: the program's one document. It holds no job data of its own:
// opening a job fills the application's job-camera list and its other job members,
// saving writes them out (JobFile.h), and both tell the tracking engine which job is
// current. Runs on the user-interface thread.
#include <QString>
#include <functional>

class CAppSubsystems;
class QObject;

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
  // The File menu's Save and Save As (owner: the window the save dialog belongs to).
  // Save writes the job to its own path and asks for one only when the job has none; Save
  // As always asks. The dialog offers the job's path, or for a job never saved its title
  // without the modified mark ("Untitled"). A job saved under a new path becomes that
  // file (title, recent jobs, last job, the engine's job); the file it was read from is
  // left as it was. True when the job was written.
  bool OnFileSave(QObject* owner);
  bool OnFileSaveAs(QObject* owner);
  // The name the save dialog offers.
  QString ProposedFileName() const;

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
  // Asks for a path (offering ProposedFileName) and saves there; false when cancelled or
  // not written.
  bool SaveWithNewPath(QObject* owner);

  CAppSubsystems& m_app;
  QString m_pathName;
  QString m_title = QStringLiteral("Untitled");
  bool m_modified = false;
  std::function<void(const QString&)> m_titleListener;
};
