#pragma once
// The application object: owns the program's long-lived objects, brings them up in a
// fixed order in InitInstance and tears down only what was brought up in ExitInstance.
// It works with the QApplication that the program's entry (or a test) created.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

#include "AppSubsystems.h"
#include "WinAppEx.h"

class CInstanceChecker;

class KovCameraApp : public CWinAppEx {
  Q_OBJECT
 public:
  // subsystems: not owned; null uses the program's own (CAppSubsystems).
  explicit KovCameraApp(IAppSubsystems* subsystems = nullptr);
  ~KovCameraApp() override;

  // The arguments after the program name (before InitInstance). By default those of the
  // running QCoreApplication.
  void SetArguments(const QStringList& arguments) { m_arguments = arguments; m_argumentsSet = true; }
  // The name under which this instance publishes itself (before InitInstance); by default
  // made from the program's title.
  void SetInstanceKey(const QString& key) { m_instanceKey = key; }

  bool InitInstance();
  int ExitInstance();

  // --- What start-up leaves behind -----------------------------------------------------
  QMainWindow* GetMainWindow() const { return m_mainWindow; }
  // Start-up ended because another instance runs (and was brought to the front).
  bool FoundPreviousInstance() const { return m_foundPreviousInstance; }
  bool WroteDefaultSettings() const { return m_wroteDefaultSettings; }
  const QStringList& GetDefaultFieldCaptions() const { return m_defaultFieldCaptions; }
  QString GetJobToOpen() const { return m_jobToOpen; }
  IAppSubsystems& Subsystems() { return *m_subsystems; }

  // The program's title, as the single-instance name and window titles use it.
  static QString GetTitle();

 protected:
  // The application's message pre-filter: on key release with Ctrl and Alt held, '3' opens
  // the Debug dialog and '4' the slot configuration dialog; both keys are consumed.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Creates the main frame with its view and an empty document; null when that fails.
  virtual QMainWindow* CreateMainFrame();

 private:
  bool WriteDefaultSettingsFile();
  void CheckDecodingLibraryVersion(const CStartupSettings& settings);
  void BringMainWindowToFront();

  CAppSubsystems m_ownSubsystems;
  IAppSubsystems* m_subsystems;
  QStringList m_arguments;
  bool m_argumentsSet = false;
  QString m_instanceKey;
  std::unique_ptr<CInstanceChecker> m_instanceChecker;
  QPointer<QMainWindow> m_mainWindow;
  bool m_wroteDefaultSettings = false;
  bool m_foundPreviousInstance = false;
  // The digit ('3' or '4') last pressed with Ctrl and Alt held, until it is released: its
  // release opens the dialog whatever was let go before it.
  int m_ctrlAltDigit = 0;
  QStringList m_defaultFieldCaptions;
  QString m_jobToOpen;
};

// The one application object; null before it is built.
KovCameraApp* GetKovCameraApp();
