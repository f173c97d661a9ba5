#pragma once
// The base of the image tool dialogs: one camera image in a zoomable image window, a zoom
// button below it whose menu offers 200%, 100%, 50% and 25% (the wheel over the image
// zooms too), and, where the dialog has one, a Measure button that arms a one-shot length
// measurement on the image. The zoom is remembered per dialog template in the
// user-interface state file, so a dialog opens at the zoom it had when it was last closed.
//
// Layout: the image window fills the top left and stretches both ways; derived dialogs
// put their controls beside it (GetSideLayout), in the zoom button's row
// (GetImageRowLayout) and below (GetBottomLayout). The zoom button stays at the right
// edge under the image.
//
// Set-up order: a derived OnInitControls calls CImageToolDialog::OnInitControls first,
// adds its own controls, and calls InitZoomButton before its first computation.
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QString>

#include "ResizableDialog.h"

class CCameraImage;
class CTool;
class IToolPageHost;
struct COptionalRect;
class COwnerDrawButton;
class CToolImageWnd;
class QBoxLayout;
class QGridLayout;
class QPushButton;

class CImageToolDialog : public CResizableDialog {
  Q_OBJECT
 public:
  // Control ids.
  static constexpr int kZoomButtonId = 1019;
  static constexpr int kMeasureButtonId = 1084;
  static constexpr int kImagePlaceholderId = 1097;
  static constexpr int kImageWindowId = 1047;
  static constexpr int kPositionTextId = 1202;
  static constexpr int kPixelValueId = 1203;
  // Zoom menu commands.
  static constexpr int kZoom200Command = 32814;
  static constexpr int kZoom100Command = 32818;
  static constexpr int kZoom50Command = 32819;
  static constexpr int kZoom25Command = 32820;
  // The zoom button's tooltip: piece 0 of this string ("Click for zoom menu").
  static constexpr int kZoomTipString = 40116;

  explicit CImageToolDialog(int templateId, QWidget* parent = nullptr);
  ~CImageToolDialog() override;

  CToolImageWnd& GetImageWnd() { return *m_imageWnd; }
  const CToolImageWnd& GetImageWnd() const { return *m_imageWnd; }

  // What the image and graph windows report. The defaults do nothing.
  virtual void OnLineDrawn(const QPoint& start, const QPoint& end) {}
  virtual void OnRectangleDrawn() {}
  virtual void OnGraphThreshold(int value) {}

  // The zoom button shows the image window's zoom and its tooltip; the scroll bars are
  // recomputed.
  void InitZoomButton();
  // Only the caption (after a wheel zoom).
  void UpdateZoomButton();
  // Caption and tooltip for the factor, then the image window's zoom about its centre.
  void ApplyZoom(double factor);
  // Opens the zoom menu at the cursor (it does not block; a chosen item applies its zoom).
  void OnZoomButton();
  // A zoom menu command; false for an unknown one.
  bool OnZoomCommand(int command);
  // Arms the one-shot measurement; the measure button shows checked until the derived
  // dialog consumes the mode.
  void OnMeasure();
  bool IsMeasureMode() const { return m_measureMode; }
  // The derived dialog ends measure mode (the button is unchecked with it).
  void SetMeasureMode(bool on);

  // The tool's search rectangle as the view's selected camera places it (the program's view
  // when none is given); off without a camera or an active rectangle.
  static COptionalRect ToolSearchRect(const CTool& tool, IToolPageHost* view = nullptr);

  // The caption the zoom button shows for a zoom: the format with (long)(zoom x 100).
  static QString ZoomCaption(const QString& format, double zoom);
  // The zoom factor of a menu command; 0 for an unknown command.
  static double ZoomOfCommand(int command);

  // The position (1202) and pixel value (1203) readouts, when the dialog has them.
  QWidget* GetReadout(int id) const;
  // What the image window adds to its description for assistive technology.
  virtual QString DescribeImage() const { return QString(); }

  COwnerDrawButton* GetZoomButton() const { return m_zoomButton; }
  QPushButton* GetMeasureButton() const { return m_measureButton; }
  QMenu* GetZoomMenu() const { return m_zoomMenu; }
  QString GetZoomTip() const { return m_zoomTip; }

 protected:
  bool OnInitControls() override;
  void done(int result) override;

  // Stores the image window's zoom under the template id.
  void SaveZoom();
  // The end of a derived OnInitControls: the dialog takes its natural size (within the
  // screen), once more when its controls have been shown and laid out, unless a stored
  // placement gave it another size in between.
  void OpenAtNaturalSize();

  QBoxLayout* GetSideLayout() const { return m_sideLayout; }
  QBoxLayout* GetImageRowLayout() const { return m_imageRowLayout; }
  QBoxLayout* GetBottomLayout() const { return m_bottomLayout; }
  void SetReadouts(QWidget* position, QWidget* value);

  // Set by a derived constructor whose dialog has the Measure button.
  bool m_hasMeasureButton = false;
  // The zoom button's caption before set-up; a derived constructor clears it for a button
  // that shows only its icon.
  QString m_zoomTextFormat = QStringLiteral("%d%%");

 private:
  // The zoom button's caption and tooltip for the zoom.
  void ShowZoom(double zoom);

  CToolImageWnd* m_imageWnd;
  bool m_measureMode = false;
  COwnerDrawButton* m_zoomButton = nullptr;
  QPushButton* m_measureButton = nullptr;
  QPointer<QMenu> m_zoomMenu;
  QString m_zoomTip;
  QBoxLayout* m_sideLayout = nullptr;
  QBoxLayout* m_imageRowLayout = nullptr;
  QBoxLayout* m_bottomLayout = nullptr;
  QPointer<QWidget> m_positionText;
  QPointer<QWidget> m_pixelText;
};
