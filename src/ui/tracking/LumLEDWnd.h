#pragma once
// An LED lamp: one of two square pictures cut from the program's strip of lamp pictures,
// dark while off and bright while lit. The run screen shows "Logging Active" and
// "Data-File Present" with two of them, the debug dialog the state of its TCP client.
#include <QImage>
#include <QWidget>

class LumLEDWnd : public QWidget {
  Q_OBJECT
 public:
  // The defaults of every LED built later: the strip (square pictures side by side, its
  // height the side of each), the off and on pictures and the time. Start-up sets them;
  // until then they are the program's own strip with the green lamp (0, 1) and 250.
  static void SetDefaults(const QImage& strip, int offIndex, int onIndex, int time);
  // The program's strip: six 16 x 16 lamps side by side (dark green, bright green, dark red,
  // bright red, dark orange, yellow), 97 pixels wide.
  static QImage LoadLedStrip();
  // The square picture at that index of the strip.
  static QImage CutImage(const QImage& strip, int size, int index);

  // -1 takes the default of that argument.
  explicit LumLEDWnd(int offIndex = -1, int onIndex = -1, int time = -1, QWidget* parent = nullptr);

  void SetState(bool lit);
  bool GetState() const { return m_lit; }
  int GetTime() const { return m_time; }
  const QImage& GetOffImage() const { return m_offImage; }
  const QImage& GetOnImage() const { return m_onImage; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_offImage;
  QImage m_onImage;
  int m_imageSize = 0;
  bool m_lit = false;
  int m_time;
};
