#pragma once
// The small live picture of one job camera in the main dialog's thumbnail strip: the
// camera's current image scaled into a 320 x 240 area (240 x 320 for a camera turned by
// a quarter), the camera number, the outlines of its tools' last results, a yellow frame
// for a tool without a result and a red one for a failed tool, a frame while the camera
// is the selected one and another while it cannot run, and the state texts "Image
// unavailable", "Camera Not Connected" or "Emulator", and "Error stop". An external code
// reader shows its last read as text instead of an image, and "NOT OPEN" while its port
// is closed. A click selects the camera.
//
// The thumbnail holds nothing but its camera's index; everything it shows is read from
// the camera (through its owner) each time it paints. For assistive technology it is a
// picture named "Camera <number>" whose description lists the state texts it shows.
#include <QColor>
#include <QFrame>
#include <QStringList>

class CCamera;

// What a thumbnail needs of the main dialog.
class IThumbnailOwner {
 public:
  virtual ~IThumbnailOwner() = default;
  // The job camera at the index; null when there is none.
  virtual CCamera* GetThumbnailCamera(int index) const = 0;
  virtual bool IsThumbnailSelected(int index) const = 0;
  // The application's error-stop state (a failed read stopped the display).
  virtual bool IsErrorStop() const = 0;
  // The thumbnail was clicked.
  virtual void OnThumbnailClicked(int index) = 0;
};

class CCameraThumbWnd : public QFrame {
  Q_OBJECT
 public:
  // The picture area and the client area (the picture plus a 3-pixel margin).
  static constexpr int kPictureWidth = 320;
  static constexpr int kPictureHeight = 240;
  static constexpr int kMargin = 3;
  static constexpr int kFrameWidth = 2;

  // Fixed colours.
  static const QColor kSelectedColour;    // RGB(0, 204, 255)
  static const QColor kCannotRunColour;   // RGB(204, 51, 204)
  static const QColor kPassColour;        // RGB(0, 204, 0)
  static const QColor kFailColour;        // RGB(255, 0, 0)
  static const QColor kNoResultColour;    // RGB(255, 255, 0)
  static const QColor kTextColour;        // RGB(0, 0, 192)
  static const QColor kErrorStopColour;   // RGB(192, 0, 0)

  CCameraThumbWnd(IThumbnailOwner* owner, int cameraIndex, bool portrait, QWidget* parent = nullptr);

  int GetCameraIndex() const { return m_cameraIndex; }
  // "Camera <number>" of the camera the thumbnail shows now (its name for assistive
  // technology); empty without a camera.
  QString CameraTitle() const;
  // Whether its camera is the selected one.
  bool IsSelected() const { return m_owner && m_owner->IsThumbnailSelected(m_cameraIndex); }
  void SetCameraIndex(int index);
  bool IsPortrait() const { return m_portrait; }
  // Moves the window to the position with the outer size of the orientation.
  void MoveTo(const QPoint& position, bool portrait);

  // Client sizes: 326 x 246 (landscape) and 246 x 326 (portrait); the outer sizes add the
  // frame on every side.
  static QSize GetClientSize(bool portrait);
  static QSize GetLandscapeSize();
  static QSize GetPortraitSize();
  // The picture area of a camera: 240 x 320 when it is turned by a quarter, else 320 x 240.
  static QSize GetThumbnailSize(const CCamera& camera);

  // The texts the thumbnail shows now besides the camera number, in drawing order, and
  // "Cannot run" while the camera cannot run (its frame).
  QStringList StateTexts() const;
  // The thumbnail as it paints now, client area only.
  QImage RenderClient() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Paints the client area (origin at the client's top-left); the state texts drawn are
  // appended to texts when it is given.
  void PaintClient(QPainter& p, QStringList* texts) const;
  void PaintExternal(QPainter& p, const CCamera& camera, QStringList* texts) const;
  // The camera number, "Error stop" while the stop latch holds, and the texts of both.
  void PaintNumberAndStop(QPainter& p, const QSize& client, int number, bool cannotRun, QStringList* texts) const;

  IThumbnailOwner* m_owner;
  int m_cameraIndex;
  bool m_portrait;
};
