#pragma once
// The operator's data-file commands and the windows behind them: the data pane of the
// Data tab, the three record navigation dialogs, the file format dialog and the data
// font dialog.
//
//   File, "Open Data File..." (32779)      records from the local data file
//   File, "Data File Options..." (32782)   always
//   View, Data, "Search..." (32780)         the data-file commands can be used (below)
//   View, Data, "Lookup Key..." (203)       the same, and records from the local data file
//   View, Data, "First Record" (209), "Last Record" (210), "Go To Record..." (211)
//   View, Data, "Data Font..." (206)        records from the local data file, Data tab up
//
// The data-file commands can be used while records come from the local data file, the
// Data tab shows and a data file is loaded. The navigation dialogs are modeless: a command
// raises its dialog when it is open; a failed load closes them.
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

#include "DataFilePane.h"
#include "FileFormatDialogs.h"
#include "RecordNavigationDialogs.h"
#include "core/SystemConfig.h"

class CDataFileFront;
class CFileDataTypeSettings;
class QWidget;

// What the commands need of the program around them.
class IDataFileCommandHost {
 public:
  virtual ~IDataFileCommandHost() = default;
  virtual CDataFileFront& GetDataFileFront() = 0;
  // Records come from the local data file (not from a printer or the record server).
  virtual bool IsLocalRecordSource() const = 0;
  virtual bool IsDataTabShowing() const = 0;
  virtual void SetJobModified() = 0;
  // Loads the file with the current data-file type (the engine is told).
  virtual void OpenDataFile(const QString& path) = 0;
  // 2 when the tracking engine has processed the record.
  virtual int GetRecordState(int record) const = 0;
  virtual void ShowCameraThumbnails(bool shown) = 0;
  // The open dialog's filter for databases ([Database] Extensions of the settings).
  virtual QString DatabaseFilter() const = 0;
  // The data-file font of the user-interface state file (height in points).
  virtual CFontRecord& DataFileFont() = 0;
  virtual CFileDataTypeSettings& DataFileTypes() = 0;
  virtual CMasterToolProperties& MasterTool() = 0;
  virtual const CDataFileSettings& Columns() = 0;
  virtual void SetColumns(const CDataFileSettings& columns) = 0;
  virtual QString FirstRecordField(int fieldNumber) = 0;
  // The window over which dialogs open and the view they are placed on.
  virtual QWidget* MainWindow() = 0;
  virtual QWidget* View() = 0;
};

class CDataFileCommands : public IDataFilePaneHost, public IFileFormatHost {
 public:
  static constexpr int kOpenDataFile = 32779;
  static constexpr int kDataFileOptions = 32782;
  static constexpr int kSearch = 32780;
  static constexpr int kLookupKey = 203;
  static constexpr int kFirstRecord = 209;
  static constexpr int kLastRecord = 210;
  static constexpr int kGoToRecord = 211;
  static constexpr int kDataFont = 206;

  explicit CDataFileCommands(IDataFileCommandHost& host);
  ~CDataFileCommands() override;

  // The data pane, made on first use as a child of parent (the Data tab's page).
  CDataFilePane* CreatePane(QWidget* parent);
  CDataFilePane* GetPane() const { return m_pane; }

  // Whether the command is one of these, and whether it is enabled now.
  static bool IsDataFileCommand(int command);
  bool IsCommandEnabled(int command) const;
  // Carries the command out when it is enabled; false for other commands.
  bool OnCommand(int command);

  void OnOpenDataFile();
  void OnDataFileOptions();
  void OnSearch();
  void OnLookupKey();
  void OnGoToRecord();
  void OnFirstRecord();
  void OnLastRecord();
  void OnDataFont();

  // After every load and release: the pane shows the file; after a failed load the
  // navigation dialogs close.
  void RefreshDataPane();
  void DestroyDataFileDialogs();
  // Shows or hides the navigation dialogs that are open (the Data tab shown or left).
  void ShowDataFileDialogs(bool shown);
  // The engine's piece logging: the record in the middle of the grid, not selected; does
  // nothing without a data file or for a record beyond the last.
  void CenterRecordInDataPane(int record);

  RheDlgGoToRecord* GetGoToRecordDialog() const { return m_goTo; }
  RheDlgLookupKey* GetLookupKeyDialog() const { return m_lookup; }
  RheDlgSearchFile* GetSearchFileDialog() const { return m_search; }

  // IDataFilePaneHost
  CDataFileFront& GetDataFileFront() override;
  bool CanUseDataFileCommands() const override;
  int GetRecordState(int record) const override { return m_host.GetRecordState(record); }
  void ShowCameraThumbnails(bool shown) override { m_host.ShowCameraThumbnails(shown); }
  // A navigation dialog over the row of the record found moves off it.
  void OnRecordShown() override;
  // IFileFormatHost
  CFileDataTypeSettings& DataFileTypes() override { return m_host.DataFileTypes(); }
  CMasterToolProperties& MasterTool() override { return m_host.MasterTool(); }
  const CDataFileSettings& Columns() override { return m_host.Columns(); }
  void SetColumns(const CDataFileSettings& columns) override { m_host.SetColumns(columns); }
  QString FirstRecordField(int fieldNumber) override { return m_host.FirstRecordField(fieldNumber); }
  bool IsDataFileLoaded() const override;
  bool UsesLocalDataFile() const override { return m_host.IsLocalRecordSource(); }
  void SetJobModified() override { m_host.SetJobModified(); }

 private:
  // Shows a modeless dialog, placed when it is new, or raises it.
  void Present(QWidget* dialog, bool created);
  // Moves a navigation dialog where it covers neither the row of the record found nor the
  // other navigation dialogs open, and where it can, not the rows where the pane centres
  // a record found either.
  void PlaceNavigationDialog(QWidget* dialog);
  // The navigation dialogs shown now.
  QList<QWidget*> OpenNavigationDialogs() const;

  IDataFileCommandHost& m_host;
  QPointer<CDataFilePane> m_pane;
  QPointer<RheDlgGoToRecord> m_goTo;
  QPointer<RheDlgLookupKey> m_lookup;
  QPointer<RheDlgSearchFile> m_search;
};
