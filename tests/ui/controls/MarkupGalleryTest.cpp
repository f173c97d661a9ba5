// Renders a gallery of markup samples, fill effects and a balloon tip to PNG files in
// <build>/tests/markup-gallery/ so a person can look at them; checks each file was
// written and holds more than a blank page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSet>

#include "ui/controls/HtmlDrawer.h"
#include "ui/controls/PPToolTip.h"

namespace {

QString GalleryDir() {
  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/markup-gallery");
  QDir().mkpath(dir);
  return dir;
}

int DistinctColours(const QImage& img) {
  QSet<QRgb> colours;
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2) colours.insert(img.pixel(x, y));
  return int(colours.size());
}

QImage RenderMarkup(const QString& text, int wrapWidth) {
  CHtmlDrawer d;
  d.SetWrapWidth(wrapWidth);
  QSize size;
  d.MeasureMarkup(nullptr, text, &size);
  const int width = std::max(size.width(), wrapWidth) + 20;
  QImage img(width, size.height() + 20, QImage::Format_RGB32);
  img.fill(QColor(250, 250, 250));
  QPainter p(&img);
  d.DrawMeasuredMarkup(p, QRect(10, 10, width - 20, size.height()));
  return img;
}

}  // namespace

TEST(MarkupGallery, WritesSamplesForAPersonToLookAt) {
  struct Sample {
    const char* file;
    int wrap;
    QString markup;
  } samples[] = {
      {"01-text-styles.png", 0,
       QStringLiteral("<h1>Heading one</h1><br><h2>Heading two</h2><br><h3>Heading three</h3><br>"
                      "Plain, <b>bold</b>, <i>italic</i>, <u>underlined</u>, <s>struck</s> and "
                      "<font style=o>overlined</font> text.<br>"
                      "<font color=red>red</font> <font color=#008000>green</font> "
                      "<font color=blue bkgnd=yellow>blue on yellow</font> <code>code()</code><br>"
                      "<big>big</big> <small>small</small> x<sup>2</sup> H<sub>2</sub>O "
                      "<span class=cpp-comment>// a comment</span><br>"
                      "<font size=1>1</font> <font size=3>3</font> <font size=5>5</font> <font size=7>7</font>")},
      {"02-wrap-and-align.png", 260,
       QStringLiteral("<justify>Justified text: every wrapped line of this paragraph reaches both edges "
                      "of the layout, and the last line keeps its natural spacing.</justify><br><hr><br>"
                      "<center>Centred lines stay in the middle of the width they are given.</center><br>"
                      "<right>Right-aligned text.</right><br>"
                      "Tabs:<t>one<t>two<t>three<br>"
                      "<font style=u>capital</font> <span class=none>LongWordWithoutAnyBreakCharacters"
                      "ThatMustBeCutBetweenCharacters</span>")},
      {"03-tables.png", 0,
       QStringLiteral("<table border=2 bordercolor=#404080 cellspacing=2 cellpadding=4 bgcolor=#eeeeff>"
                      "<tr bgcolor=#ffffcc><td>Slot</td><td>Piece</td><td>Status</td></tr>"
                      "<tr><td rowspan=2 bgcolor=#ccffcc valign=middle>1-2</td><td>00017</td>"
                      "<td bgcolor=red><font color=white>diverted</font></td></tr>"
                      "<tr><td>00018</td><td>printed</td></tr>"
                      "<tr><td colspan=3 align=center bgeffect=hgradient bgcolor=#ff9900 bgendcolor=#ffffff>"
                      "a cell across three columns</td></tr></table><br>"
                      "<table border=1 borderstyle=double cellpadding=6 bgeffect=metal bgcolor=#c0c0c0 "
                      "bgmidcolor=#a0a0a0 bgendcolor=#808080><tr><td>metal</td><td><table border=1>"
                      "<tr><td>nested</td></tr></table></td></tr></table>")},
      {"04-entities-links.png", 0,
       QStringLiteral("&copy; 2026 &bull; &euro;12 &pound;3 &reg; &trade; &para; &iquest; &lt;tag&gt; &amp;amp;<br>"
                      "<a href=\"http://127.0.0.1/help\">a link</a> and <a msg=\"note\">a message link</a><br>"
                      "<hr width=50% color=#ff9900 size=3><br>Unknown <blink>tags</blink> vanish; "
                      "&unknown; entities stay.")},
  };
  const QString dir = GalleryDir();
  for (const Sample& s : samples) {
    const QImage img = RenderMarkup(s.markup, s.wrap);
    const QString path = dir + QLatin1Char('/') + QLatin1String(s.file);
    ASSERT_TRUE(img.save(path)) << path.toStdString();
    EXPECT_GT(DistinctColours(img), 4) << s.file;
  }

  // Every fill effect, labelled.
  CGdiEffects fx;
  QImage effects(4 * 130 + 10, 4 * 70 + 10, QImage::Format_RGB32);
  effects.fill(Qt::white);
  {
    QPainter p(&effects);
    for (int e = 0; e < 16; ++e) {
      const QRect r(10 + (e % 4) * 130, 10 + (e / 4) * 70, 120, 60);
      fx.FillEffect(p, e, r, MakeColorRef(255, 153, 0), MakeColorRef(255, 255, 255), MakeColorRef(40, 80, 160), 10, 0);
      p.setPen(Qt::black);
      p.drawText(r.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(e));
    }
  }
  ASSERT_TRUE(effects.save(dir + QStringLiteral("/05-fill-effects.png")));
  EXPECT_GT(DistinctColours(effects), 50);

  // A balloon tip as the window would show it, over a grey backdrop.
  QWidget owner;
  owner.setGeometry(200, 200, 200, 100);
  auto* tool = new QWidget(&owner);
  tool->setGeometry(0, 0, 200, 100);
  owner.show();
  CPPToolTip tip;
  tip.Create(&owner, true);
  tip.SetDelayTime(CPPToolTip::TTDT_INITIAL, 0);
  tip.SetEffectBk(EFFECT_VGRADIENT);
  tip.SetColorBk(MakeColorRef(255, 255, 255), MakeColorRef(255, 255, 225), MakeColorRef(255, 240, 180));
  tip.AddTool(tool, QStringLiteral("<b>Diverter 2</b><br>Pieces diverted: <font color=red>17</font><br>"
                                   "<a href=\"http://127.0.0.1/\">details</a>"));
  const QPoint at = tool->mapToGlobal(QPoint(50, 60));
  QCursor::setPos(at);
  QMouseEvent move(QEvent::MouseMove, QPointF(50, 60), QPointF(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(tool, &move);
  ASSERT_TRUE(tip.isVisible());
  const QImage frame = tip.ComposeTip(0);
  QImage backdrop(frame.size() + QSize(20, 20), QImage::Format_RGB32);
  backdrop.fill(QColor(180, 190, 200));
  {
    QPainter p(&backdrop);
    p.drawImage(QPoint(10, 10), frame);
  }
  ASSERT_TRUE(backdrop.save(dir + QStringLiteral("/06-balloon-tip.png")));
  EXPECT_GT(DistinctColours(backdrop), 10);
}
