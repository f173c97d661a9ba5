// The program's icons: every one is there at the toolbar's two sizes (from the theme or
// the bundled set), the made-up ones differ from their base, and the main toolbar strips
// hold one cell per image with nothing left of the mask colour.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "ui/framework/ProgramIcons.h"
#include "ui/framework/ToolbarResources.h"

namespace {

QImage Image(ProgramIcon icon, int size, QIcon::Mode mode = QIcon::Normal) {
  return GetProgramPixmap(icon, size, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

int OpaquePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
  return count;
}

// The two images alike within the rounding of drawing one over a transparent ground.
bool Alike(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (qAlpha(p) == 0 && qAlpha(q) == 0) continue;
      for (int shift : {0, 8, 16, 24})
        if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 2) return false;
    }
  return true;
}

TEST(ProgramIcons, EveryIconAtBothSizes) {
  for (int i = int(ProgramIcon::New); i <= int(ProgramIcon::Diverter); ++i) {
    const auto icon = ProgramIcon(i);
    for (int size : {16, 24, 32}) {
      const QImage image = Image(icon, size);
      ASSERT_EQ(image.size(), QSize(size, size)) << i << " at " << size;
      EXPECT_GT(OpaquePixels(image), size * size / 8) << i << " at " << size << " is nearly empty";
    }
  }
  EXPECT_TRUE(HasBundledIcon(QStringLiteral("document-new")));
  EXPECT_FALSE(HasBundledIcon(QStringLiteral("no-such-icon")));
  EXPECT_TRUE(LoadThemedIcon(QStringLiteral("no-such-icon")).isNull());
}

TEST(ProgramIcons, MadeUpIconsDifferFromTheirBase) {
  const struct {
    ProgramIcon made, base;
  } pairs[] = {{ProgramIcon::AddCamera, ProgramIcon::Application},
               {ProgramIcon::RemoveCamera, ProgramIcon::Application},
               {ProgramIcon::AddCamera, ProgramIcon::RemoveCamera},
               {ProgramIcon::RunNotReady, ProgramIcon::Run}};
  for (const auto& p : pairs) EXPECT_NE(Image(p.made, 16), Image(p.base, 16)) << int(p.made);
  // The run that cannot start is drawn grey, with a coloured emblem.
  EXPECT_NE(Image(ProgramIcon::RunNotReady, 24), Image(ProgramIcon::Run, 24, QIcon::Disabled));
}

TEST(ProgramIcons, MainStripsHoldOneCellPerImage) {
  for (const auto& [id, size] : {std::pair{1033, 16}, {1034, 16}, {1035, 24}, {1036, 24}}) {
    const QImage strip = LoadToolbarBitmap(id).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(strip.size(), QSize(15 * size, size)) << id;
    for (int cell = 0; cell < 15; ++cell) EXPECT_GT(OpaquePixels(StripCell(strip, size, cell)), 0) << id << " " << cell;
    for (int y = 0; y < strip.height(); ++y)
      for (int x = 0; x < strip.width(); ++x)
        ASSERT_FALSE(qAlpha(strip.pixel(x, y)) == 255 && (strip.pixel(x, y) & 0xFFFFFF) == 0xFF00FF) << id;
  }
}

TEST(ProgramIcons, AddToolStripShowsEachToolKindsIcon) {
  // The Add Tool menu's images are the theme's (or the bundled) icons of the tool kinds,
  // in the menu's order, each different from the others.
  const ProgramIcon kinds[] = {ProgramIcon::DataMatrixTool, ProgramIcon::LinearTool, ProgramIcon::OcrTool,
                               ProgramIcon::OmrTool,        ProgramIcon::BlobTool,   ProgramIcon::LogoTool,
                               ProgramIcon::OcrAddressTool};
  const QImage strip = LoadToolbarBitmap(268).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(strip.size(), QSize(7 * 32, 32));
  for (int cell = 0; cell < 7; ++cell) {
    EXPECT_TRUE(Alike(StripCell(strip, 32, cell), Image(kinds[cell], 32))) << cell;
    for (int other = 0; other < cell; ++other)
      EXPECT_FALSE(Alike(StripCell(strip, 32, cell), StripCell(strip, 32, other))) << cell << " and " << other;
  }
}

}  // namespace
