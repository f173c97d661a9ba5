#pragma once
// The bar at the top of the main frame holding the menu bar and the toolbar as bands. Each
// band has an optional gripper, a width and a style (the band style bits below); bands sit in
// rows, a band with the break bit starts a new row, the last band of a row takes the rest of
// it, and a band narrower than its child's width clips it and shows a chevron. Dragging the
// bottom edge makes the bands wrap into more or fewer rows. Locking removes the grippers and
// the edge. The context menu lists the named bands, the lock item and the items the band
// under the mouse adds. The band order, widths, styles and the lock are saved in the profile.
#include <QList>
#include <QPointer>
#include <QWidget>

class QMenu;
class QSettings;
class QToolButton;

// Band style bits as stored in "BandStateInfo".
enum : quint32 {
  RBBS_BREAK = 0x1,
  RBBS_HIDDEN = 0x8,
  RBBS_FIXEDBMP = 0x20,
  RBBS_GRIPPERALWAYS = 0x80,
  RBBS_NOGRIPPER = 0x100,
  RBBS_USECHEVRON = 0x200,
};

// What a band's child window may answer (the notifications the rebar passes on).
class IReBarBandChild {
 public:
  virtual ~IReBarBandChild() = default;
  // The band's chevron was pushed: rectangle in global coordinates, value 0 for a click.
  virtual void OnReBarChevronPushed(const QRect& chevronRect, int value) { Q_UNUSED(chevronRect) Q_UNUSED(value) }
  // The context menu is about to open over the band: the child may append items.
  virtual void OnReBarContextMenu(QMenu* menu) { Q_UNUSED(menu) }
  // A command of the context menu that the rebar does not handle itself (0 = dismissed).
  virtual void OnReBarCommand(int command) { Q_UNUSED(command) }
  // The child's width that shows all of it, and the minimum height of its band.
  virtual int IdealWidth() const = 0;
  virtual int MinimumBandHeight() const = 0;
};

class CSizableReBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLockCommand = 33003;
  static constexpr int kEdgeHeight = 3;
  static constexpr int kGripperWidth = 9;
  static constexpr int kChevronWidth = 14;

  explicit CSizableReBar(QWidget* parent = nullptr);
  ~CSizableReBar() override;

  // Adds the window as a band at the end. The child must implement IReBarBandChild; its
  // band id is the given id. Name empty = not listed in the band menu.
  bool AddBar(QWidget* child, int id, quint32 style, const QString& name, bool cannotHide, bool gripper);
  bool SetLocked(bool lock);  // returns the previous state
  bool IsLocked() const { return m_locked; }

  int GetBandCount() const { return int(m_bands.size()); }
  int IdToIndex(int id) const;
  // The index of the band whose child the window is (-1 none).
  int BandIndexOfChild(const QWidget* child) const;
  int GetBandId(int index) const;
  quint32 GetBandStyle(int index) const;
  int GetBandWidth(int index) const;
  bool IsBandShown(int index) const;
  void ShowBand(int index, bool show);
  void MoveBand(int from, int to);
  // The rows of the current layout (band indexes per row) and a band's rectangle.
  int GetRowCount() const;
  QRect GetBandRect(int index) const;
  // Whether the band clips its child (its chevron is showing).
  bool IsBandClipped(int index) const;
  // The width of the band's visible child area.
  int GetBandChildWidth(int index) const;

  // The gripper of a band (empty when it shows none).
  QRect GetGripperRect(int index) const;
  // Moves the band being dragged by its gripper so that its left edge comes to the point's
  // x less the grab offset, in the row under the point: within its row the band before it
  // grows or shrinks (and shows its chevron when too narrow for its child); past the band
  // before or after it the two change places; over another row the band moves into that
  // row; above the first or below the last row it gets a row of its own.
  void DragBand(int index, const QPoint& point, int grabOffset);
  // Whether a gripper drag is running.
  bool IsDraggingBand() const { return m_dragId != -1; }

  // Lets the bands wrap so that they fill the height (as far as they can).
  void SizeToHeight(int height);
  // Lays the bands out again after a child changed its size.
  void RecalcLayout();
  // The rebar holding a band child (null when it is in none).
  static CSizableReBar* OfChild(QWidget* child);

  void LoadState(QSettings& settings, const QString& section);
  void SaveState(QSettings& settings, const QString& section) const;

  // The context menu for a point in this widget's coordinates (caller owns it); the band
  // child under the point, when any, is returned too.
  QMenu* BuildContextMenu(const QPoint& pos, QWidget** bandChild);
  // Carries out a command chosen from that menu (0 = dismissed).
  void ExecuteContextCommand(int command, QWidget* bandChild);
  // Pushes the chevron of the band (what a click on it does).
  void PushChevron(int index, int value);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void LayoutChanged();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  struct Band {
    int id = 0;
    QString name;
    bool cannotHide = false;
    bool gripper = false;
    quint32 style = 0;
    int cx = 0;
    QWidget* child = nullptr;
    QWidget* clip = nullptr;
    QToolButton* chevron = nullptr;
    QRect rect;  // laid out
    int childWidth = 0;
  };
  int RowHeight(const QList<int>& row) const;
  QList<QList<int>> Rows() const;
  void DoLayout();
  void ApplyGripper(Band& band);
  QRect EdgeRect() const;
  Band* BandAt(const QPoint& pos);
  // Puts the bands in the order of the rows (band ids), each row's first band breaking it.
  void ApplyRows(const QList<QList<int>>& rows);

  QList<Band> m_bands;
  bool m_locked = false;
  bool m_sizing = false;
  int m_startHeight = 0;
  int m_startY = 0;
  int m_dragId = -1;  // the band being dragged by its gripper
  int m_dragOffset = 0;
};
