#pragma once
// The page of the main window's Data tab: the loaded data file as a grid with one row per
// record and one column per field, the data file's name, a button that shows or hides
// the camera thumbnails beside the page, and a small entry with which the operator jumps
// to a record by its key or its number.
//
//   Data file: [name.csv            ] [thumbnails] [entry      ] [mode v] [go]
//   +------+---------+---------+---------+-----
//   | #    | Field 1 | Field 2 | Field 3 | ...
//   | 1    | ...
//
// Rows are not stored in the grid: the grid asks the pane for the texts of a row when it
// draws it, and the pane reads that record through the data-file front with the front's
// own reader, so a file of any size shows at once. Records the tracking engine has
// processed are drawn green; cells beyond a record's own fields in the button-face colour.
#include <QFont>
#include <QString>
#include <QWidget>
#include <vector>

#include "core/SystemConfig.h"
#include "ui/controls/PPToolTip.h"
#include "ui/framework/SftTreeTypes.h"

class CDataFileFront;
class COwnerDrawButton;
class CSftTree;
class QLabel;
class QLineEdit;
class QMenu;

// What the pane needs of the program around it.
class IDataFilePaneHost {
 public:
  virtual ~IDataFilePaneHost() = default;
  // The loaded data file (the pane reads records through its own reader).
  virtual CDataFileFront& GetDataFileFront() = 0;
  // Records come from the local data file, the Data tab shows and a file is loaded.
  virtual bool CanUseDataFileCommands() const = 0;
  // 2 when the tracking engine has processed the record; 1 otherwise and without engine.
  virtual int GetRecordState(int record) const { (void)record; return 1; }
  // The camera thumbnails beside the page are shown or hidden.
  virtual void ShowCameraThumbnails(bool shown) { (void)shown; }
  // The pane has selected a record and scrolled to it: windows over the grid may have to
  // make room for its row.
  virtual void OnRecordShown() {}
};

class CDataFilePane : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 257;
  static constexpr int kGridId = 1001;
  static constexpr int kNameBoxId = 1237;
  static constexpr int kThumbnailsId = 1298;
  static constexpr int kEntryId = 1303;
  static constexpr int kModeId = 1301;
  static constexpr int kGoId = 1300;
  static constexpr int kLookupKeyCommand = 219;
  static constexpr int kGoToRecordCommand = 218;
  // Processed records: green text on white (colour values 0x00BBGGRR).
  static constexpr ZvColorRef kProcessedText = 0x00C000;
  static constexpr ZvColorRef kProcessedBack = 0xFFFFFF;

  explicit CDataFilePane(IDataFilePaneHost& host, QWidget* parent = nullptr);
  ~CDataFilePane() override;

  // Rebuilds the grid for the data file now loaded (after every load and release).
  void Refresh();
  // Selects the record's row and scrolls it to about the middle of the grid.
  void GoToRecord(int record);
  // Scrolls the same way without selecting, and redraws the grid.
  void CenterRecord(int record);
  // The selected row, -1 when none.
  int GetSelectedRecord() const;
  // The selected row across the grid's width, on the screen; empty when no row is
  // selected or the row is not in view.
  QRect GetSelectedRowRect() const;
  // The grid font from its stored record (height in points; 0 keeps the default size).
  void SetGridFont(const CFontRecord& font);
  QFont GetGridFont() const { return m_gridFont; }
  bool AreThumbnailsShown() const { return m_thumbnailsShown; }
  bool IsKeyMode() const { return m_keyMode; }

  // The controls' commands (the mode menu, the buttons).
  void OnToggleThumbnails();
  void OnKeyMode();
  void OnRecordMode();
  void OnGo();
  // Enables or greys the mode menu's items, the entry box and the go button.
  void OnModeMenu(QMenu* menu);

  CSftTree* GetGrid() const { return m_grid; }
  QLineEdit* GetNameBox() const { return m_nameBox; }
  QLineEdit* GetEntryBox() const { return m_entry; }
  COwnerDrawButton* GetThumbnailsButton() const { return m_thumbnails; }
  COwnerDrawButton* GetModeButton() const { return m_mode; }
  COwnerDrawButton* GetGoButton() const { return m_go; }
  // The tip text each control shows now.
  QString GetTipText(QWidget* control) const;

  // "12abc" is 12, "abc" 0: the number at the start of the text, as the C library reads it.
  static int LeadingNumber(const QString& text);

 private:
  static CSftItemRecord* GetItem(void* owner, int columnCount, int item, CSftItemRecord** record);
  void FitWidths();
  void SetTip(QWidget* control, const QString& text);
  void SetEntryEnabled(bool enabled);
  void FocusEntry();

  IDataFilePaneHost& m_host;
  CSftTree* m_grid;
  QLabel* m_label;
  QLineEdit* m_nameBox;
  QLineEdit* m_entry;
  COwnerDrawButton* m_thumbnails;
  COwnerDrawButton* m_mode;
  COwnerDrawButton* m_go;
  CPPToolTip m_tooltip;
  QFont m_gridFont;
  bool m_thumbnailsShown = true;
  bool m_keyMode = true;
  std::vector<std::pair<QWidget*, QString>> m_tips;

  // The row handed to the grid: texts, cell colours and the record's fields, reused for
  // every row (room for 512 columns before they grow).
  CSftItemRecord m_row;
  std::vector<QString> m_texts;
  std::vector<CSftCellAttr> m_cells;
  QList<QByteArray> m_fields;
};
