#pragma once
// The program's tree/grid control: every multi-column list of the program (the run
// screen's piece list, the tracking dialogs' lists, the data-file grid, the tool pages'
// lists) is a CSftTree. It shows items in columns under a header, with a row header at
// the left, single or multiple selection, a caret cell, a picture per item or cell and a
// colour per cell. Items are either stored in the control or supplied on demand by the
// owner through callbacks: the control asks only for the rows it shows, so a list of
// millions of rows costs no more than a screenful.
//
// The control reports user actions to its owner as notification codes (SftNotify) through
// Notify(code); a subclass sees them first in OnNotify. Its display options are set once
// after creation with the SetOptionNNN setters, each documented below.
#include <QFont>
#include <QPointer>
#include <QWidget>
#include <map>
#include <vector>

#include "SftTreeTypes.h"

class CSftTreeModel;
class CSftTableView;
class QAbstractButton;
class QHeaderView;
class QItemSelection;
class QLineEdit;
class QModelIndex;
class QScrollBar;

class CSftTree : public QWidget {
  Q_OBJECT
 public:
  // The control; its window is created with it (a layout places it).
  explicit CSftTree(QWidget* parent = nullptr, int controlId = 0);
  ~CSftTree() override;

  // A list longer than this many items is shown a screenful at a time.
  static constexpr int kPagedItemCount = 50000;

  // --- Items and cells -----------------------------------------------------------------
  int AddItem(const QString& text);
  void DeleteAllItems();
  int GetItemCount() const;
  int SetCellText(int item, int column, const QString& text);
  QString GetCellText(int item, int column) const;
  void GetCellText(int item, int column, QString& text) const { text = GetCellText(item, column); }
  int SetItemData(int item, quintptr data);
  quintptr GetItemData(int item) const;
  // Pictures belong to the caller, who keeps them while the control shows them.
  int SetItemPicture(int item, const QPixmap* picture);
  int SetItemBitmap(int item, const QPixmap* bitmap) { return SetItemPicture(item, bitmap); }
  // The item's picture (its own, else the default one); null when none.
  const QPixmap* GetItemBitmap(int item) const;
  int SetCellInfo(const CSftCellInfo& info);
  int GetCellInfo(CSftCellInfo& info) const;
  int SetItemInfo(const CSftItemInfo& info);
  void InvalidateItem(int item);
  // Every row asked again and the list repainted (at once when asked).
  void Invalidate(bool updateNow = false);
  int SetVirtualCallbacks(const CSftCallbackInfo& info);
  int SetVirtualItemCount(int count, int count2 = 0, int reserved = 0);
  int SetTextCallback(const CSftTextCallbackInfo& info, int reserved = 0);

  // --- Columns and headers -------------------------------------------------------------
  int SetColumns(int count, const CSftColumnInfo* columns);
  // The descriptors (when a table is given, it must hold GetColumns(nullptr) entries);
  // returns the number of columns.
  int GetColumns(CSftColumnInfo* columns) const;
  int SetColumnTitle(int column, const QString& title);
  QString GetColumnTitle(int column) const;
  void SetRowHeaderTitle(const QString& title);
  QString GetRowHeaderTitle() const { return m_rowHeaderTitle; }
  void SetRowHeaderWidth(int pixels);
  int GetRowHeaderWidth() const;
  // Fitting: the fit value is how many rows are measured from the top row (-1 the rows
  // shown, 0 only the titles); with the fit flag 1 a width may also shrink, with 0 it
  // only grows.
  void FitRowHeaderWidth(int fitValue, int fitFlag);
  void FitColumnWidths(int column, int fitValue, int fitFlag);
  // The automatic columns fitted again and the spare width shared out again (option 497).
  void RecalcWidths(int fitValue, int fitFlag);
  void SetFitValue(int value) { m_fitValue = value; }
  void SetFitFlag(int flag) { m_fitFlag = flag; }
  int GetColumnWidth(int column) const;
  // The width the column was given or fitted to, before spare width was shared out or the
  // columns were squeezed to fit.
  int GetFittedColumnWidth(int column) const;
  void SetHeaderFont(const QFont& font, bool redraw = true);
  void SetSecondHeaderFont(const QFont& font, bool redraw = true);
  QFont GetHeaderFont() const;
  void GetColors(CSftColors& colors) const;
  void SetColors(const CSftColors& colors);
  // The column of the last header notification (49); -1 for the row header or none.
  int GetNotifyColumn() const { return m_notifyColumn; }

  // --- Selection, caret and scrolling ----------------------------------------------------
  int GetSelection() const;
  void SetSelection(int item);
  void SelectItem(int item, int flag);
  void SelectRange(int flag, int first, int last);
  int GetSelectedCount() const;
  // Up to count selected items in ascending order; returns how many were written.
  int GetSelectedItems(int count, int* items) const;
  bool IsItemSelected(int item) const;
  // Whether a selected item shows as a whole selected row (option 418), not only its caret cell.
  bool IsWholeRowSelection() const { return m_wholeRows; }
  int GetCaretItem() const { return m_caretItem; }
  int GetCaretColumn() const { return m_caretColumn; }
  void SetCaret(int item, int column);
  void EnsureItemVisible(int item);
  void EnsureCellVisible(int item, int column);
  void SetTopIndex(int item);
  int GetTopIndex() const;
  int GetVisibleRowCount() const;
  // A cell's rectangle in the control's coordinates; 0 when the cell is not shown.
  int GetCellRect(int item, int column, int whole, QRect& rect, int reserved = 0) const;
  // Where an in-place editor goes over the cell, in the edit parent's coordinates: the
  // part of the cell the list shows.
  int GetCellEditRect(int item, int column, QRect& rect) const;
  // The window that parents an in-place editor of the cell (the control: the editor is
  // one of its accessible children while it is open); null when the cell is not shown.
  // While a cell is edited (option 436 = 2), Enter in the editor notifies 15, Escape 14
  // and its loss of focus 15.
  QWidget* GetEditParent(int item, int column) const;

  // --- Display options ---------------------------------------------------------------
  void SetOption402(int value);  // vertical scroll bar: < 0 as needed, 0 never, > 0 always
  void SetOption413(int value);  // horizontal scroll bar: 0 never, else as needed
  void SetOption414(int value);  // clipped texts shortened: 0 at the left, 1 right, 2 middle, 3 not
  void SetOption417(int value);  // 1: the user may resize columns (default), 0: not
  void SetOption418(int value);  // 1: whole rows are highlighted (default); 0: the caret moves cell by cell
                                 // and only the caret cell of a selected row is highlighted
  void SetOption420(int value);  // 1: a focus frame marks the caret (default), 0: none
  void SetOption432(int value);  // 1: a click on an item (or the space bar) notifies 30
  void SetOption435(int value);  // 1: typing on the caret cell asks for an edit (35)
  void SetOption436(int value);  // 0: normal; 1: the caret frame shows without focus; 2: a cell
                                 // is edited in place (the list ends the edit with 15 or 14)
  void SetOption438(int value);  // 1: the column header is shown (default), 0: hidden
  void SetOption440(int value);  // 1: the headers highlight the caret's and the selected sections
  void SetOption441(int value);  // 1: callback rows are asked again at every paint; 0: kept
                                 // until they are invalidated (default)
  void SetOption447(int value);  // 1: column titles can be pressed (default), 0: not
  void SetOption451(int value);  // an edit asked with the mouse: 0 never, 1 a click on the caret
                                 // cell, 2 a double-click
  void SetOption454(int value);  // 1: columns can be moved by dragging their titles
  void SetOption455(int value);  // 1: every other row is shaded
  void SetOption456(int value);  // 1: grid lines
  void SetOption457(int value);  // 1: the row header is shown
  void SetOption458(int value);  // 1: the row (or cell) under the mouse is tinted
  void SetOption459(int value);  // cell text alignment: 0 left, 1 centred, 2 right
  void SetOption460(int value);  // row header: 0 the item's picture; 5 the item's number from 1 and its
                                 // picture; 6 the item's number only
  void SetOption462(int value);  // 1: a clipped cell text shows whole in a tooltip
  void SetOption464(int value);  // 1: several items may be selected (Ctrl and Shift); 0: one
  void SetOption466(int value);  // 0: selected rows highlighted; 1: only while the list has the focus;
                                 // 2: never (the rows keep their colours)
  void SetOption490(int value);  // 1: item pictures show in column 0 instead of the row header
  void SetOption497(int mode, int column);  // spare width: 0 left empty; 1 given to the column
  // With a width above 0: when the columns are wider together than the view, each is
  // narrowed in proportion to its width above that minimum, so that every column shows
  // (down to the minimum; below it the view scrolls). 0: the columns keep their widths.
  void SetSqueezeToFit(int minimumWidth);
                                            // (-1 the last); 2 shared by every column
  void SetOption510(int value);  // 1: typing finds the next item whose column-0 text starts so

  // The view and its model (the benchmark and the tests look inside).
  CSftTableView* GetView() const { return m_view; }
  CSftTreeModel* GetModel() const { return m_model; }
  void SetAccessibleName(const QString& name);
  // The name of the cells that hold only a check box (see GetCellCheckState).
  void SetCheckBoxName(const QString& name);
  QFont GetListFont() const;
  // Whether rows are shown a screenful at a time (a long list).
  bool IsPaged() const { return m_paged; }

 signals:
  void Notify(int code);

 protected:
  // A subclass sees each notification before the owner (the control's reflection);
  // true keeps it from the owner.
  virtual bool OnNotify(int code) { (void)code; return false; }
  // The check state a cell reports to accessibility clients: -1 none, 0 clear, 1 checked.
  virtual int GetCellCheckState(int item, int column) const { (void)item, (void)column; return -1; }
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class CSftTableView;
  void SendNotify(int code);
  // --- rows shown ---
  void UpdateRowCount();
  void UpdateRowHeight();
  void UpdateWindow();
  void ScrollTo(int top);
  int FullyVisibleRows() const;
  int MaxTop() const;
  // --- selection (kept here as ranges of items; the view mirrors the rows it shows) ---
  void SetSelected(int first, int last, bool selected);
  void ClearSelection();
  void MirrorSelection();
  void OnViewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  void OnViewCurrentChanged(const QModelIndex& current);
  // --- user input from the view ---
  void OnMousePress(int item, int column, Qt::KeyboardModifiers modifiers, bool rightButton);
  void OnMouseDrag(int item);
  void OnMouseRelease(int item, int column);
  void OnDoubleClick(int item, int column);
  bool OnKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);
  void MoveCaret(int item, int column, Qt::KeyboardModifiers modifiers);
  void OnRowHeaderPressed(int row);
  void OnToggle(int item);
  void EndEditOnScroll();
  // --- widths ---
  int MeasureColumn(int column, int fitValue) const;
  void ApplySpareWidth();
  void ApplyRowHeaderOptions();
  void PaintCorner(QAbstractButton* corner);

  CSftTreeModel* m_model;
  CSftTableView* m_view;
  QScrollBar* m_pageBar;
  bool m_paged = false;
  int m_top = 0;  // the first item shown while paged
  std::map<int, int> m_selected;  // first item -> last item, disjoint and not touching
  int m_caretItem = -1;
  int m_caretColumn = 0;
  int m_anchor = -1;
  bool m_mirroring = false;
  int m_pressItem = -1;
  int m_pressColumn = -1;
  int m_notifyColumn = -1;
  QString m_rowHeaderTitle;
  int m_rowHeaderWidth = -1;
  int m_fitValue = -1;
  int m_fitFlag = 0;
  std::vector<int> m_baseWidths;  // widths before the spare width was shared out
  bool m_applyingWidths = false;
  QPointer<QWidget> m_editor;
  // Options.
  int m_rowHeaderMode = 0;
  bool m_rowHeaderShown = false;
  bool m_wholeRows = true;
  bool m_multiSelect = false;
  int m_selectionDisplay = 0;
  bool m_focusFrame = true;
  bool m_clickNotify = false;
  bool m_typeToEdit = false;
  int m_editState = 0;
  int m_mouseEdit = 0;
  bool m_clipTips = false;
  bool m_typeSearch = false;
  int m_spareMode = 0;
  int m_spareColumn = -1;
  int m_squeezeMinimum = 0;
  int m_elide = 1;
  int m_verticalBar = -1;
};
