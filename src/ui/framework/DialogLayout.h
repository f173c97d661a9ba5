#pragma once
// Keeps a resizable dialog's controls at fixed margins from its right and bottom edges.
// Each control that must follow an edge is registered once with its margins measured
// against the dialog's client size at that moment; on every resize (OnSize) the layout
// moves or stretches those controls so the margins stay the same. A size grip can sit in
// the bottom-right corner; it is hidden while the dialog is maximised.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QSizeGrip;

// One control's anchor; Apply places the control for a new client size.
class CLayoutAnchor {
 public:
  explicit CLayoutAnchor(QWidget* control) : m_control(control) {}
  virtual ~CLayoutAnchor() = default;
  virtual void Apply(int clientWidth, int clientHeight) {}
  QWidget* GetControl() const { return m_control; }

 protected:
  // Moves and sizes the control in one call and repaints it.
  void Place(const QRect& rect);
  QPointer<QWidget> m_control;
};

// Follows the right edge: moves the control, or stretches it from its left edge.
class CHorzLayoutAnchor : public CLayoutAnchor {
 public:
  CHorzLayoutAnchor(QWidget* control, bool stretch, int clientWidth);
  void Apply(int clientWidth, int clientHeight) override;

 private:
  bool m_stretch;
  int m_rightMargin;
  int m_left;
  int m_width;
};

// Follows the bottom edge: moves the control, or stretches it from its top edge.
class CVertLayoutAnchor : public CLayoutAnchor {
 public:
  CVertLayoutAnchor(QWidget* control, bool stretch, int clientHeight);
  void Apply(int clientWidth, int clientHeight) override;

 private:
  bool m_stretch;
  int m_bottomMargin;
  int m_top;
  int m_height;
};

// Stretches the control towards both edges from its top-left corner.
class CCornerLayoutAnchor : public CLayoutAnchor {
 public:
  CCornerLayoutAnchor(QWidget* control, int clientWidth, int clientHeight);
  void Apply(int clientWidth, int clientHeight) override;

 private:
  int m_rightMargin;
  int m_bottomMargin;
};

// The size grip in the dialog's bottom-right corner.
class LumGripper {
 public:
  LumGripper() = default;
  ~LumGripper();
  // Creates the grip in the owner's corner; false when it could not be made.
  bool Create(QWidget* owner);
  // Puts the grip at the owner's bottom-right corner; hidden while the owner is maximised.
  void Reposition();
  QSizeGrip* GetWidget() const { return m_grip; }

 private:
  QPointer<QWidget> m_owner;
  QPointer<QSizeGrip> m_grip;
};

class CDialogLayout {
 public:
  explicit CDialogLayout(QWidget* dialog);
  ~CDialogLayout();
  CDialogLayout(const CDialogLayout&) = delete;
  CDialogLayout& operator=(const CDialogLayout&) = delete;

  void AnchorRight(QWidget* control, bool stretch);
  void AnchorRightById(const QString& controlName, bool stretch);
  void AnchorBottom(QWidget* control, bool stretch);
  void AnchorBottomById(const QString& controlName, bool stretch);
  void AnchorBottomRight(QWidget* control);
  // Removes every anchor of the control.
  void RemoveControl(QWidget* control);
  // Creates the size grip; nonzero when it could not be created.
  int CreateGripper();
  // Applies the anchors to the dialog's current client size; dialogs call it from their
  // resize handling.
  void OnSize();

  LumGripper* GetGripper() const { return m_gripper.get(); }
  size_t GetAnchorCount() const { return m_anchors.size(); }

 private:
  QPointer<QWidget> m_dialog;
  std::unique_ptr<LumGripper> m_gripper;
  std::vector<std::unique_ptr<CLayoutAnchor>> m_anchors;
};
