// The markup drawer's line model, styles, objects, links and bad input, offscreen.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "UrlCatcher.h"
#include "support/TestSupport.h"
#include "ui/controls/HtmlDrawer.h"

namespace {

// The font of body text: the built-in sheet's 10pt at 96 dpi.
QFont BodyFont(int weight = 400, bool italic = false) {
  QFont f(QStringLiteral("Verdana"));
  f.setPixelSize(13);
  f.setWeight(QFont::Weight(weight));
  f.setItalic(italic);
  f.setKerning(false);
  return f;
}

int Width(const QString& text, int weight = 400, bool italic = false) {
  return QFontMetrics(BodyFont(weight, italic)).horizontalAdvance(text);
}

QSize Measure(CHtmlDrawer& d, const QString& text) {
  QSize size;
  d.MeasureMarkup(nullptr, text, &size);
  return size;
}

QImage Draw(CHtmlDrawer& d, const QString& text, int width = 0) {
  const QSize size = Measure(d, text);
  QImage img(std::max(width, size.width()) + 2, size.height() + 2, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  d.DrawMeasuredMarkup(p, QRect(0, 0, std::max(width, size.width()), size.height()));
  return img;
}

// Columns of the image holding any non-white pixel in the row band.
int RightmostInk(const QImage& img, int top, int bottom) {
  for (int x = img.width() - 1; x >= 0; --x)
    for (int y = top; y < bottom && y < img.height(); ++y)
      if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return x;
  return -1;
}

}  // namespace

TEST(HtmlDrawer, EmptyAndTagOnlyTexts) {
  CHtmlDrawer d;
  QSize size(5, 5);
  EXPECT_EQ(d.MeasureMarkup(nullptr, QString(), &size), 1);
  EXPECT_EQ(size, QSize(0, 0));
  QImage img(10, 10, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  EXPECT_EQ(d.DrawMeasuredMarkup(p, QRect(0, 0, 10, 10)), 0);
  p.end();
  EXPECT_EQ(img.pixel(5, 5), qRgb(255, 255, 255));

  EXPECT_EQ(Measure(d, QStringLiteral("<foo><bar x=1>")), QSize(1, 1));
  EXPECT_TRUE(d.PreparedText().isEmpty());
  // Upper-case tags are unknown and dropped.
  EXPECT_EQ(Measure(d, QStringLiteral("<B>x</B>")).width(), Width(QStringLiteral("x")) + 1);
}

// A "<" that opens no tag (no ">" follows before the next "<" or the end) is drawn as a
// character; a real tag between texts is still a tag. Each case lists the runs drawn (a
// literal "<" ends its run), whose widths make the line's.
TEST(HtmlDrawer, StrayAngleIsDrawnAsText) {
  const struct {
    const char* markup;
    QStringList runs;
  } cases[] = {
      {"ab<cd", {"ab<", "cd"}},       {"ab<", {"ab<"}},           {"<", {"<"}},
      {"if a<b then", {"if a<", "b then"}}, {"x<<y", {"x<", "y"}}, {"a<q>c", {"a", "c"}},
      {"a<b<q>c", {"a<", "b", "c"}},   {"ab< <q>cd", {"ab<", " ", "cd"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markup);
    CHtmlDrawer d;
    const QSize size = Measure(d, QString::fromLatin1(c.markup));
    ASSERT_EQ(d.Lines().size(), 1);
    int width = 1;
    for (const QString& run : c.runs) width += Width(run);
    EXPECT_EQ(size.width(), width);
  }
}

TEST(HtmlDrawer, OneLineWithoutWrapWidth) {
  CHtmlDrawer d;
  const QString text = QStringLiteral("Hello world, this line is long and never wraps");
  const QSize size = Measure(d, text);
  ASSERT_EQ(d.Lines().size(), 1);
  EXPECT_EQ(size.width(), Width(text) + 1);
  EXPECT_EQ(size.height(), QFontMetrics(BodyFont()).height() + 1);
  EXPECT_EQ(d.Lines()[0].blanks, 8);
  EXPECT_EQ(d.Lines()[0].wrapped, 0);
}

TEST(HtmlDrawer, WrapsAtBlanksAndBreaksLongWords) {
  CHtmlDrawer d;
  d.SetWrapWidth(Width(QStringLiteral("Hello")) + 5);
  Measure(d, QStringLiteral("Hello world"));
  ASSERT_EQ(d.Lines().size(), 2);
  EXPECT_EQ(d.Lines()[0].width, Width(QStringLiteral("Hello")));  // no trailing blank
  EXPECT_EQ(d.Lines()[0].wrapped, 1);
  EXPECT_EQ(d.Lines()[1].width, Width(QStringLiteral("world")));
  EXPECT_EQ(d.Lines()[1].wrapped, 0);

  // A word wider than the line on an empty line is broken between characters.
  CHtmlDrawer b;
  b.SetWrapWidth(Width(QStringLiteral("abcd")));
  const QSize size = Measure(b, QStringLiteral("abcdefghij"));
  ASSERT_GE(b.Lines().size(), 3);
  for (const LineInfo& l : b.Lines()) EXPECT_LE(l.width, Width(QStringLiteral("abcd")));
  EXPECT_EQ(size.width(), Width(QStringLiteral("abcd")) + 1);

  // On a line that holds text the long word moves to the next line whole first.
  CHtmlDrawer c;
  c.SetWrapWidth(Width(QStringLiteral("abcdefgh")));
  Measure(c, QStringLiteral("xy abcdefgh"));
  ASSERT_EQ(c.Lines().size(), 2);
  EXPECT_EQ(c.Lines()[0].width, Width(QStringLiteral("xy")));
  EXPECT_EQ(c.Lines()[1].width, Width(QStringLiteral("abcdefgh")));
}

TEST(HtmlDrawer, TabsBreaksAndRules) {
  CHtmlDrawer d;
  EXPECT_EQ(Measure(d, QStringLiteral("a<t>b")).width(), 32 + Width(QStringLiteral("b")) + 1);
  EXPECT_EQ(Measure(d, QStringLiteral("<t><t>b")).width(), 64 + Width(QStringLiteral("b")) + 1);
  EXPECT_EQ(Measure(d, QStringLiteral("a\tb")).width(), 32 + Width(QStringLiteral("b")) + 1);
  EXPECT_EQ(Measure(d, QStringLiteral("<t=3>b")).width(), 96 + Width(QStringLiteral("b")) + 1);

  const int lineHeight = QFontMetrics(BodyFont()).height();
  EXPECT_EQ(Measure(d, QStringLiteral("a<br=3>b")).height(), 4 * lineHeight + 1);
  EXPECT_EQ(Measure(d, QStringLiteral("a</br>b")).height(), 2 * lineHeight + 1);
  EXPECT_EQ(Measure(d, QStringLiteral("a\r\nb")).height(), 2 * lineHeight + 1);

  // A 50 % rule on a line of its own: 1 pixel plus half the widest line.
  const QSize ruled = Measure(d, QStringLiteral("<hr width=50%><br>abcdefghijkl"));
  EXPECT_EQ(ruled.width(), std::max(Width(QStringLiteral("abcdefghijkl")), 1 + Width(QStringLiteral("abcdefghijkl")) / 2) + 1);
  EXPECT_EQ(d.Lines()[0].percentWidth, 50);
  EXPECT_EQ(d.Lines()[0].height, 9);  // thickness 1 + 8
  const QImage img = Draw(d, QStringLiteral("<hr width=50% color=red size=2>"), 100);
  EXPECT_EQ(img.pixel(10, 4) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(img.pixel(60, 4) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(HtmlDrawer, StyleStackPairsTagsByName) {
  CHtmlDrawer d;
  const int both = Measure(d, QStringLiteral("<b><i>xy</i></b>")).width();
  // The closing b does not match the top "italic" and is ignored; closing i restores bold.
  EXPECT_EQ(Measure(d, QStringLiteral("<b><i>x</b>y</i>")).width(),
            Width(QStringLiteral("x"), 800, true) + Width(QStringLiteral("y"), 800, true) + 1);
  EXPECT_EQ(both, Width(QStringLiteral("xy"), 800, true) + 1);
  EXPECT_EQ(Measure(d, QStringLiteral("<b><b>W</b></b>")).width(), Width(QStringLiteral("W"), 900) + 1);
  EXPECT_EQ(Measure(d, QStringLiteral("<font style=+b-i>W</font>")).width(), Width(QStringLiteral("W"), 700) + 1);
  // A closing tag with nothing open changes nothing.
  EXPECT_EQ(Measure(d, QStringLiteral("</b></font>x")).width(), Width(QStringLiteral("x")) + 1);
  // An attribute value with a blank needs quotes; the text is laid out either way.
  EXPECT_GT(Measure(d, QStringLiteral("<font face=Courier New size=5>x</font>")).width(), 1);
}

TEST(HtmlDrawer, JustifiedLinesReachTheRightEdge) {
  CHtmlDrawer d;
  const int wrap = Width(QStringLiteral("aaaa bbbb cccc")) + 8;
  d.SetWrapWidth(wrap);
  const QString text = QStringLiteral("<justify>aaaa bb cc dddd eeee ffff gggg hh ii</justify>");
  Measure(d, text);
  ASSERT_GE(d.Lines().size(), 2);
  EXPECT_EQ(d.Lines()[0].alignment, 3);
  EXPECT_EQ(d.Lines()[0].wrapped, 1);
  EXPECT_EQ(d.Lines().last().wrapped, 0);
  const QImage img = Draw(d, text, wrap);
  const int lineHeight = QFontMetrics(BodyFont()).height();
  // The first (wrapped) line is stretched to the wrap width; the last one is not.
  EXPECT_GE(RightmostInk(img, 0, lineHeight), wrap - 3);
  const int lastTop = (d.Lines().size() - 1) * lineHeight;
  EXPECT_LT(RightmostInk(img, lastTop, lastTop + lineHeight), wrap - 10);

  // Centred lines wrap the same way when drawn: a word longer than the line is cut,
  // not carried from line to line forever.
  CHtmlDrawer w;
  w.SetWrapWidth(Width(QStringLiteral("abcdef")));
  const QString centred = QStringLiteral("<center>ab abcdefghijklmnop q</center>");
  Measure(w, centred);
  const int measuredLines = w.Lines().size();
  EXPECT_GE(measuredLines, 3);
  const QImage centredImage = Draw(w, centred, Width(QStringLiteral("abcdef")));
  for (int i = 0; i < measuredLines; ++i)
    EXPECT_GE(RightmostInk(centredImage, i * lineHeight, (i + 1) * lineHeight), 0) << "line " << i;

  // Centred and right-aligned lines.
  CHtmlDrawer c;
  const QImage right = Draw(c, QStringLiteral("<right>x</right>"), 200);
  EXPECT_GE(RightmostInk(right, 0, right.height()), 190);
}

TEST(HtmlDrawer, LinksHoverAndOpenOnlySafeSchemes) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");
  CHtmlDrawer d;
  QList<int> notes;
  d.SetHoverNotify([&](int index) { notes << index; });
  const QString text =
      QStringLiteral("<a href=\"http://127.0.0.1/help\">first</a> gap <a>plain</a> <a href='cmd://run'>bad</a>");
  Draw(d, text);
  ASSERT_EQ(d.LinkAreas().size(), 3);
  const QPoint first = d.LinkAreas()[0].rect.center();
  const QPoint second = d.LinkAreas()[1].rect.center();
  EXPECT_TRUE(d.TrackCursor(first));
  EXPECT_TRUE(d.TrackCursor(first + QPoint(1, 0)));
  EXPECT_FALSE(d.TrackCursor(second));  // no target: no hand cursor, but a hover
  EXPECT_FALSE(d.TrackCursor(QPoint(-50, -50)));
  EXPECT_FALSE(d.TrackCursor(QPoint(-60, -50)));
  EXPECT_EQ(notes, (QList<int>{0, 1, -2}));

  EXPECT_TRUE(d.ClickAt(first));
  EXPECT_FALSE(d.ClickAt(second));
  EXPECT_FALSE(d.ClickAt(d.LinkAreas()[2].rect.center()));
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0], QUrl(QStringLiteral("http://127.0.0.1/help")));
  QDesktopServices::unsetUrlHandler(QStringLiteral("http"));

  for (const char* url : {"javascript:alert(1)", "cmd://x", "ftp://127.0.0.1/", "", "not a url"})
    EXPECT_FALSE(CHtmlDrawer::IsOpenableUrl(QUrl(QLatin1String(url)))) << url;
  for (const char* url : {"https://127.0.0.1/", "mailto:ops@example.invalid", "file:///tmp/x.txt"})
    EXPECT_TRUE(CHtmlDrawer::IsOpenableUrl(QUrl(QLatin1String(url)))) << url;

  // The hovered link is drawn with the hover rule (underlined).
  d.TrackCursor(first);
  const QImage hovered = Draw(d, text);
  d.TrackCursor(QPoint(-1, -100));
  const QImage plain = Draw(d, text);
  EXPECT_NE(hovered, plain);
}

TEST(HtmlDrawer, ImagesTakeRoomAndAnimate) {
  QTemporaryDir dir;
  const QString wide = dir.filePath(QStringLiteral("wide.png"));
  QImage w(300, 20, QImage::Format_RGB32);
  w.fill(Qt::blue);
  ASSERT_TRUE(w.save(wide));
  CHtmlDrawer d;
  d.SetWrapWidth(100);
  EXPECT_EQ(Measure(d, QStringLiteral("<bmp file=\"%1\">").arg(wide)).width(), 101);
  d.SetWrapWidth(0);
  EXPECT_EQ(Measure(d, QStringLiteral("<bmp file=\"%1\" width=50%>").arg(wide)).width(), 151);
  EXPECT_EQ(Measure(d, QStringLiteral("<bmp file=\"%1\" width=40 height=10>").arg(wide)).width(), 41);
  EXPECT_EQ(Measure(d, QStringLiteral("<bmp file=\"%1\" width=40 style=s>").arg(wide)).width(), 45);  // + shadow
  // Missing files and libraries take no room.
  EXPECT_EQ(Measure(d, QStringLiteral("<bmp file=\"%1\">").arg(dir.filePath(QStringLiteral("none.png")))), QSize(1, 1));
  EXPECT_EQ(Measure(d, QStringLiteral("<bmp iddll=5 srcdll=\"evil.so\">")), QSize(1, 1));
  // Nor does what is no regular file: a FIFO is not waited on, a link to /dev/zero not read
  // (measured in a bounded child, so that a regression fails instead of hanging).
  for (const zvtest::SpecialFile& kind : zvtest::SpecialFiles()) {
    if (QString::fromLatin1(kind.name) == "300 MB file") continue;
    const QString special = dir.filePath(QStringLiteral("special.png"));
    ASSERT_TRUE(zvtest::MakeSpecialFile(kind, special)) << kind.name;
    const zvtest::BoundedChildResult r = zvtest::RunBoundedChild(
        [&](QByteArray& out) {
          const QSize size = Measure(d, QStringLiteral("<bmp file=\"%1\">").arg(special));
          out = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
        },
        1024LL * 1024 * 1024);
    EXPECT_EQ(r.outcome.toStdString(), "ended") << kind.name;
    EXPECT_EQ(r.out.toStdString(), "1x1") << kind.name;
  }

  // Text and a taller image on the baseline: the line is the image plus the text's descent.
  Measure(d, QStringLiteral("x<bmp file=\"%1\" width=10 height=32>").arg(wide));
  ASSERT_EQ(d.Lines().size(), 1);
  const QFontMetrics fm(BodyFont());
  EXPECT_EQ(d.Lines()[0].height, 32 + fm.height() - fm.ascent());
  const QImage onBaseline = Draw(d, QStringLiteral("x<bmp file=\"%1\" width=10 height=32>").arg(wide));
  const int imageX = Width(QStringLiteral("x")) + 5;
  EXPECT_EQ(onBaseline.pixel(imageX, 31) & 0xFFFFFF, 0x0000FFu);  // the image's bottom row on the baseline
  EXPECT_EQ(onBaseline.pixel(imageX, 32) & 0xFFFFFF, 0xFFFFFFu);

  const QImage drawn = Draw(d, QStringLiteral("<bmp file=\"%1\" width=40 height=10>").arg(wide));
  EXPECT_EQ(drawn.pixel(20, 5) & 0xFFFFFF, 0x0000FFu);

  // A strip of three 10 x 10 cells, one frame per two ticks.
  const QString stripPath = dir.filePath(QStringLiteral("strip.png"));
  QImage strip(30, 10, QImage::Format_RGB32);
  strip.fill(Qt::red);
  ASSERT_TRUE(strip.save(stripPath));
  EXPECT_EQ(Measure(d, QStringLiteral("<ilst file=\"%1\" speed=2>").arg(stripPath)).width(), 11);
  ASSERT_EQ(d.Animations().size(), 1);
  EXPECT_EQ(d.Animations()[0].frameCount, 3);
  QList<bool> changes;
  for (int i = 0; i < 6; ++i) changes << d.StepAnimations();
  EXPECT_EQ(changes, (QList<bool>{false, true, false, true, false, true}));
  EXPECT_EQ(d.Animations()[0].frame, 0);  // wrapped after the third image
  // An image number past the strip takes no room.
  EXPECT_EQ(Measure(d, QStringLiteral("<ilst file=\"%1\" index=3>").arg(stripPath)), QSize(1, 1));
}

TEST(HtmlDrawer, TwoTablesStackWithTheTextBetween) {
  CHtmlDrawer d;
  const QString table = QStringLiteral("<table border=1><tr><td>cell</td></tr></table>");
  const QSize one = Measure(d, table);
  const int lineHeight = QFontMetrics(BodyFont()).height();
  const QSize two = Measure(d, table + QStringLiteral("between") + table);
  EXPECT_EQ(d.Tables().size(), 2);
  EXPECT_EQ(two.height() - 1, 2 * (one.height() - 1) + lineHeight);
}

TEST(HtmlDrawer, HostileMarkupStaysBounded) {
  const QString deepStyles = QStringLiteral("<b><i><u>").repeated(10000) + QStringLiteral("x");
  const QString deepTables = QStringLiteral("<table><tr><td>").repeated(10000) + QStringLiteral("x");
  const QString closedDeepTables =
      QStringLiteral("<table><tr><td>").repeated(2000) + QStringLiteral("x") + QStringLiteral("</td></tr></table>").repeated(2000);
  const QString huge = QStringLiteral("word &bogus; <zz> ").repeated(600000);  // about 10 MB
  const QString unknown = QStringLiteral("<nosuch a=b>&nosuch;").repeated(20000);
  const QString unterminated = QStringLiteral("abc <font color=\"red");
  const QString spans = QStringLiteral("<table><tr><td colspan=0>a<td colspan=99999999>b<td rowspan=-4>c</tr>"
                                       "<tr><td colspan=2000 rowspan=2000>d</table>");
  for (const QString& text : {deepStyles, deepTables, closedDeepTables, huge, unknown, unterminated, spans}) {
    CHtmlDrawer d;
    d.SetWrapWidth(200);
    QSize size;
    d.MeasureMarkup(nullptr, text, &size);
    EXPECT_GE(size.width(), 0);
    QImage img(std::clamp(size.width(), 1, 400), std::clamp(size.height(), 1, 400), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    d.DrawMeasuredMarkup(p, img.rect());
  }
  CHtmlDrawer d;
  d.MeasureMarkup(nullptr, spans, nullptr);
  ASSERT_EQ(d.Tables().size(), 1);
  EXPECT_LE(d.Tables()[0].Columns(), TableLayout::kMaxColumns);
}
