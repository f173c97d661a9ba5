#pragma once
// The "Relative Search Rectangle" dialog: after a rectangle was drawn in relative mode in
// the camera image window, it asks which tool of the selected camera is the anchor and
// which tool gets the rectangle relative to it. OK refuses, with a warning, and keeps the
// dialog open for another choice:
//   - a name no tool of the camera has (or no choice at all),
//   - the same tool twice,
//   - an anchor that holds no read position yet (it must decode first),
//   - any chain of relative rectangles that would run in a circle.
// The dialog changes no tool: after OK its caller stores the rectangle in the relative
// tool, relative to the anchor tool.
#include <QDialog>
#include <QString>

class CCamera;
class CTool;
class QComboBox;
class QShowEvent;

class RheDlgRelativeSearchRectangle : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 271;

  // camera: the selected camera whose tools are offered (may be null: nothing offered).
  explicit RheDlgRelativeSearchRectangle(CCamera* camera, QWidget* parent = nullptr);

  // Why the anchor and relative tools named cannot be linked (the warning's text), or
  // empty when they can; then anchor and relative are set to the tools. A name counts
  // as no choice when chosen is false.
  static QString Check(const CCamera* camera, const QString& anchorName, const QString& relativeName,
                       CTool*& anchor, CTool*& relative, bool anchorChosen = true, bool relativeChosen = true);
  // The first tool of the camera, in tool order, from which the anchors lead round in a
  // circle once relative takes anchor as its anchor (every other tool keeps its own
  // link); null when no circle forms.
  static const CTool* FindLoop(const CCamera& camera, const CTool* relative, const CTool* anchor);

  // Preset by the caller before the dialog runs; after OK the chosen names.
  QString m_anchorName;
  QString m_relativeName;
  // After OK the chosen tools.
  CTool* m_anchorTool = nullptr;
  CTool* m_relativeTool = nullptr;

  QComboBox* GetAnchorCombo() const { return m_anchorCombo; }
  QComboBox* GetRelativeCombo() const { return m_relativeCombo; }

  // Fills both combos with the camera's tools and selects the preset names. Runs by
  // itself when the dialog is first shown.
  void OnInitDialog();
  // OK: the checks; the dialog closes only when they pass.
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillCombo(QComboBox* combo, const QString& preset);

  CCamera* m_camera;
  QComboBox* m_anchorCombo;
  QComboBox* m_relativeCombo;
  bool m_initialised = false;
};
