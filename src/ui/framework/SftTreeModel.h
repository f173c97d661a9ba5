#pragma once
// The rows of a tree/grid control (CSftTree): items stored in the control, or rows the
// owner supplies through its callbacks when they are shown. The view sees a window of
// the rows (all of them in a short list; in a long list only the rows on the screen, so
// that a list of millions of rows costs no more than one of a screenful); item numbers
// outside this class are always the list's own, from 0.
#include <QAbstractTableModel>
#include <QPixmap>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "SftTreeTypes.h"

class CSftTreeModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // What a cell shows, however it is held.
  struct CellLook {
    QString text;
    ZvColorRef background = kSftDefaultColor;
    ZvColorRef textColor = kSftDefaultColor;
    ZvColorRef selectedBackground = kSftDefaultColor;
    ZvColorRef selectedText = kSftDefaultColor;
    const QPixmap* picture = nullptr;
  };

  explicit CSftTreeModel(QObject* parent = nullptr);
  ~CSftTreeModel() override;

  // --- Rows -------------------------------------------------------------------------------
  bool IsCallbackSupplied() const { return m_callbacks.itemCallback != nullptr; }
  int GetItemCount() const { return m_callbacks.itemCallback ? m_virtualCount : int(m_items.size()); }
  // Stored items; -1 when the list is callback-supplied.
  int AddItem(const QString& text);
  void DeleteAllItems();
  void SetVirtualCallbacks(const CSftCallbackInfo& info);
  void SetVirtualItemCount(int count);
  void SetTextCallback(const CSftTextCallbackInfo& info) { m_textCallback = info; }
  // Kind 2 of the text callback for the item; empty without a callback.
  QString GetCallbackText(int kind, int item) const;

  // --- Cells ------------------------------------------------------------------------------
  bool SetCellText(int item, int column, const QString& text);
  QString GetCellText(int item, int column) const;
  // withItemPicture: column 0 shows the item's picture when option 490 puts it there.
  CellLook GetCell(int item, int column, bool withItemPicture = true) const;
  bool SetCellInfo(const CSftCellInfo& info);
  bool GetCellInfo(CSftCellInfo& info) const;
  bool SetItemData(int item, quintptr data);
  quintptr GetItemData(int item) const;
  // item -1: the default picture of every item (stored items without their own, callback
  // rows that give no item attributes).
  bool SetItemPicture(int item, const QPixmap* picture);
  const QPixmap* GetItemPicture(int item) const;
  // Row header colours of the item: background and text.
  ZvColorRef GetRowHeaderColor(int item, bool selected, bool text) const;
  // The tallest picture any row shows (0 without pictures), for the row height.
  int GetTallestPicture() const;

  // --- Columns ----------------------------------------------------------------------------
  void SetColumns(const std::vector<CSftColumnInfo>& columns);
  const std::vector<CSftColumnInfo>& GetColumns() const { return m_columns; }
  int GetColumnCount() const { return int(m_columns.size()); }
  bool SetColumnTitle(int column, const QString& title);
  QString GetColumnTitle(int column) const;
  void SetColors(const CSftColors& colors);
  const CSftColors& GetColors() const { return m_colors; }

  // --- Display choices the rows depend on -------------------------------------------------
  void SetItemPicturesInColumn0(bool on);
  // What the row header shows: 0 the item's picture, 5 its number (from 1) and picture,
  // 6 its number only.
  void SetRowHeaderContent(int mode);
  void SetTextAlignment(int alignment);
  // Rows asked again at every paint (true) or kept until they are invalidated.
  void SetVolatileRows(bool on) { m_volatileRows = on; }
  // Whether an item is selected (the row header's selected colours).
  void SetSelectionTest(std::function<bool(int)> test) { m_isSelected = std::move(test); }
  // The check state the view reports for a cell (accessibility), -1 for none; and what a
  // toggle of that state asks.
  void SetCheckStateQuery(std::function<int(int, int)> query) { m_checkState = std::move(query); }
  void SetToggleHandler(std::function<void(int)> handler) { m_toggle = std::move(handler); }
  // The name accessibility clients read for a check box cell that shows no text.
  void SetCheckBoxName(const QString& name) { m_checkBoxName = name; }
  // The text a cell of the window shows as drawn (by window row and column); a cell whose
  // drawn text is shortened tells accessibility clients that text as its description.
  void SetShownTextQuery(std::function<QString(int, int)> query) { m_shownText = std::move(query); }

  // --- The window the view sees -----------------------------------------------------------
  void SetWindow(int offset, int rows);
  int GetWindowOffset() const { return m_offset; }
  int GetWindowRows() const { return m_windowRows; }
  int ToItem(int row) const { return row < 0 ? -1 : m_offset + row; }
  // The window's row of an item, -1 when it is outside the window.
  int ToRow(int item) const;

  // Rows fetched again when next shown. Only the cells are reported changed: the control
  // repaints the row header itself.
  void InvalidateItem(int item);
  void InvalidateAll();
  // Called when the view starts painting: volatile rows are asked again.
  void BeginPaint();
  // How many times the owner has been asked for a row (the benchmark counts them).
  long long GetFetchCount() const { return m_fetchCount; }

  // What data() and flags() answer for a cell of any item, in the window or not (the
  // accessibility clients ask for rows the view does not hold).
  QVariant ItemData(int item, int column, int role) const;
  Qt::ItemFlags ItemFlags(int item, int column) const;
  // What headerData() answers for the row header of any item.
  QVariant ItemHeaderData(int item, int role) const;

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct StoredCell {
    QString text;
    ZvColorRef background = kSftDefaultColor;
    ZvColorRef textColor = kSftDefaultColor;
    const QPixmap* picture = nullptr;
    bool hasPicture = false;
  };
  struct StoredItem {
    std::vector<StoredCell> cells;  // column 0 first; grows as cells are set
    std::optional<const QPixmap*> picture;
    quintptr data = 0;
  };
  struct FetchedRow {
    std::vector<QString> texts;
    std::vector<CSftCellAttr> cells;
    bool hasItemAttr = false;
    CSftItemAttr itemAttr;
  };
  const FetchedRow* Fetch(int item) const;
  void TrackPicture(const QPixmap* picture);
  bool ValidItem(int item) const { return item >= 0 && item < GetItemCount(); }
  bool ValidColumn(int column) const { return column >= 0 && column < int(m_columns.size()); }
  void EmitWindowChanged();

  std::vector<CSftColumnInfo> m_columns;
  std::vector<StoredCell> m_columnDefaults;  // per column, from SetCellInfo with item -1
  std::vector<StoredItem> m_items;
  CSftCallbackInfo m_callbacks;
  CSftTextCallbackInfo m_textCallback;
  int m_virtualCount = 0;
  const QPixmap* m_defaultPicture = nullptr;
  CSftColors m_colors;
  int m_tallestPicture = 0;
  bool m_picturesInColumn0 = false;
  int m_rowHeaderContent = 0;
  int m_alignment = 0;
  bool m_volatileRows = false;
  std::function<bool(int)> m_isSelected;
  std::function<int(int, int)> m_checkState;
  QString m_checkBoxName;
  std::function<void(int)> m_toggle;
  std::function<QString(int, int)> m_shownText;
  int m_offset = 0;
  int m_windowRows = 0;
  mutable std::unordered_map<int, FetchedRow> m_cache;
  mutable long long m_fetchCount = 0;
};
