#pragma once
// The application as the data-file commands see it: the data file, the record source's
// kind, the engine's processed records, the settings and the main window.
#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "AppSubsystems.h"
#include "core/AppCore.h"
#include "core/FileDataTypeSettings.h"
#include "tracking/RecordSource.h"
#include "tracking/Zentrova.h"
#include "ui/datafile/DataFileCommands.h"

// What the data-file commands ask of the application.
class CAppDataCommandHost : public IDataFileCommandHost {
 public:
  CAppDataCommandHost(CAppSubsystems& app, QMainWindow* window) : m_app(app), m_window(window) {}
  CDataFileFront& GetDataFileFront() override { return m_app.GetDataFileFront(); }
  bool IsLocalRecordSource() const override { return m_app.IsLocalRecordSource(); }
  // The Data tab shows exactly when its page, the data pane, shows.
  bool IsDataTabShowing() const override {
    const CDataFilePane* pane = m_app.GetDataFileCommands() ? m_app.GetDataFileCommands()->GetPane() : nullptr;
    return pane && pane->isVisible();
  }
  void SetJobModified() override { m_app.SetJobModified(); }
  void OpenDataFile(const QString& path) override {
    KovAppCore* app = GetAppCore();
    const CDataFileDefinition* current = app ? app->GetSettings().FileDataTypes.CurrentType() : nullptr;
    m_app.OpenDataFile(path, current ? *current : m_app.GetDataDefinition(), true);
  }
  int GetRecordState(int record) const override { return m_app.GetEngine() ? m_app.GetEngine()->GetRecordState(record) : 1; }
  void ShowCameraThumbnails(bool shown) override {
    if (m_showThumbnails) m_showThumbnails(shown);
  }
  QString DatabaseFilter() const override {
    KovAppCore* app = GetAppCore();
    return app ? app->GetSettings().System.DatabaseExtensionsText : QString();
  }
  CFontRecord& DataFileFont() override {
    if (KovAppCore* app = GetAppCore()) return app->GetSystemConfig().DataFileFont;
    return m_font;
  }
  CFileDataTypeSettings& DataFileTypes() override {
    if (KovAppCore* app = GetAppCore()) return app->GetSettings().FileDataTypes;
    return m_types;
  }
  CMasterToolProperties& MasterTool() override { return m_app.GetMasterTool(); }
  const CDataFileSettings& Columns() override { return CDataFileSettings::Get(); }
  void SetColumns(const CDataFileSettings& columns) override {
    if (m_app.GetEngine())
      m_app.GetEngine()->SetDataFileSettings(columns);
    else
      CDataFileSettings::Get() = columns;
  }
  QString FirstRecordField(int fieldNumber) override {
    const CRecordSource* source = m_app.GetEngine() ? m_app.GetEngine()->GetRecordSource() : nullptr;
    return source ? source->GetFirstRecordField(fieldNumber - 1) : QString();
  }
  QWidget* MainWindow() override { return m_window; }
  QWidget* View() override { return m_window ? m_window->centralWidget() : nullptr; }

  // The main dialog shows or hides the camera thumbnails beside the Data tab.
  std::function<void(bool)> m_showThumbnails;

 private:
  CAppSubsystems& m_app;
  QPointer<QMainWindow> m_window;
  CFontRecord m_font;
  CFileDataTypeSettings m_types;
};

