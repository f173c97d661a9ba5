// The font group shared by the OCR, OCR address and logo pages: grid rows and their order,
// pictures and preview placement, the file commands with their messages, damaged files,
// and the view's refresh of the tools that use a font file.
#include <QFile>
#include <QLineEdit>
#include <opencv2/imgproc.hpp>

#include "ToolViewFixture.h"
#include "core/FileDialog.h"
#include "inspection/ToolKinds.h"
#include "ui/framework/SftTree.h"
#include "ui/tools/OcrFontGroup.h"
#include "vision/OcrFont.h"
#include "vision/ProOcr.h"

namespace {

// A glyph of the size: a black bar on white.
cv::Mat Glyph(int width, int height) {
  cv::Mat m(height, width, CV_8UC1, cv::Scalar(255));
  cv::rectangle(m, cv::Rect(0, 0, std::max(1, width / 2), height), cv::Scalar(0), cv::FILLED);
  return m;
}

struct GlyphSpec {
  const char* label;
  int width;
  int height;
};

bool WriteFont(const QString& path, CProOcrFontKind kind, const std::vector<GlyphSpec>& glyphs) {
  CProOcrFont font(kind);
  for (const GlyphSpec& g : glyphs)
    if (!font.Add(g.label, Glyph(g.width, g.height))) return false;
  return font.Save(path.toStdString());
}

int FontEntries(const QString& path, CProOcrFontKind kind) {
  CProOcrFont font(kind);
  return font.Load(path.toStdString()) ? font.Count() : -1;
}

class OcrFontGroupTest : public ToolViewFixture {
 protected:
  void SetUp() override {
    ToolViewFixture::SetUp();
    SetFileDialogService([this](const ZvFileDialogRequest& request, QString& path) {
      requests.push_back(request);
      if (chosen.isEmpty()) return false;
      path = chosen;
      return true;
    });
  }
  void TearDown() override {
    SetFileDialogService(nullptr);
    ToolViewFixture::TearDown();
  }
  std::unique_ptr<COcrFontGroup> MakeGroup(const COcrFontGroupKind& kind, CProOcrBase* engine, const QString& file) {
    auto group = std::make_unique<COcrFontGroup>(kind, view.get());
    group->SetEngine(engine);
    group->SetFontFile(file);
    group->Open();
    return group;
  }
  QStringList Column(const COcrFontGroup& group, int column) const {
    QStringList texts;
    for (int i = 0; i < group.Grid()->GetItemCount(); ++i) texts << group.Grid()->GetCellText(i, column);
    return texts;
  }

  zvtest::TempProgramFolder folder;
  std::vector<ZvFileDialogRequest> requests;
  QString chosen;
};

}  // namespace

TEST(OcrFontGroupRules, RowsSortByLabelThenFontIndex) {
  std::vector<COcrFontEntry> entries;
  const std::vector<std::pair<int, QString>> input{{0, "B"}, {1, "A"}, {2, "B"}, {3, " "}, {4, "A"}, {5, "a"}};
  for (const auto& [index, label] : input) {
    COcrFontEntry e;
    e.index = index;
    e.label = label;
    entries.push_back(e);
  }
  COcrFontGroup::SortEntries(entries);
  std::vector<int> order;
  for (const COcrFontEntry& e : entries) order.push_back(e.index);
  EXPECT_EQ(order, (std::vector<int>{3, 1, 4, 0, 2, 5}));
}

TEST(OcrFontGroupRules, PreviewPlacesThePicture) {
  struct Case {
    QSize preview, picture;
    bool fit;
    QRect expected;
  };
  const Case cases[] = {
      {{100, 80}, {20, 30}, false, {40, 25, 20, 30}},   // centred at full size
      {{100, 80}, {200, 40}, false, {-50, 20, 200, 40}}, // larger than the preview: still full size
      {{100, 80}, {200, 40}, true, {2, 30, 96, 19}},     // scaled to fit with a 2-pixel margin
      {{100, 80}, {10, 10}, true, {12, 2, 76, 76}},      // small pictures grow to fit
      {{100, 80}, {0, 0}, false, {}},                    // nothing selected
  };
  for (const Case& c : cases)
    EXPECT_EQ(COcrFontPreview::PictureRect(c.preview, c.picture, c.fit), c.expected)
        << c.picture.width() << "x" << c.picture.height() << " fit " << c.fit;
}

TEST(OcrFontGroupRules, SmallPicturesAreHalfSizeOrThumbnailWithWhiteCorner) {
  QImage glyph(21, 30, QImage::Format_Grayscale8);
  glyph.fill(0);
  const QImage half = COcrFontGroup::SmallPicture(glyph, false);
  EXPECT_EQ(half.size(), QSize(10, 15));
  EXPECT_EQ(half.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(half.pixel(5, 5), qRgb(0, 0, 0));
  const QImage thumb = COcrFontGroup::SmallPicture(glyph, true);
  EXPECT_EQ(thumb.size(), QSize(32, 32));
  EXPECT_EQ(thumb.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(thumb.pixel(16, 16), qRgb(0, 0, 0));
  // The logo is fitted: the sides left and right of a tall picture stay white.
  EXPECT_EQ(thumb.pixel(1, 16), qRgb(255, 255, 255));
  EXPECT_TRUE(COcrFontGroup::SmallPicture(QImage(), false).isNull());
}

TEST_F(OcrFontGroupTest, GridShowsTheFontSortedWithSizes) {
  OpenView();
  const QString file = folder.File("font.cfb");
  ASSERT_TRUE(WriteFont(file, PRO_FONT_BINARY, {{"B", 12, 20}, {"A", 10, 18}, {"Bx", 14, 20}}));
  CProOcrBinary engine;
  auto group = MakeGroup(COcrFontGroupKind::Ocr(), &engine, file);
  EXPECT_EQ(Column(*group, 0), (QStringList{"A", "B", "B"}));
  EXPECT_EQ(Column(*group, 2), (QStringList{"10", "12", "14"}));
  EXPECT_EQ(Column(*group, 3), (QStringList{"18", "20", "20"}));
  EXPECT_EQ(group->GetSelectedRow(), 0);
  EXPECT_EQ(group->GetSelectedEntry(), 1);
  EXPECT_EQ(group->Preview()->Picture().size(), QSize(10, 18));
  EXPECT_EQ(group->FileEdit()->text(), file);
  EXPECT_EQ(boxes.Count(), 0);

  // The logo kind shows whole labels.
  CProOcrGray gray;
  const QString logos = folder.File("logos.cfg");
  ASSERT_TRUE(WriteFont(logos, PRO_FONT_GREY, {{"Zebra", 40, 20}, {"Apple", 30, 30}}));
  auto logoGroup = MakeGroup(COcrFontGroupKind::Logo(), &gray, logos);
  EXPECT_EQ(Column(*logoGroup, 0), (QStringList{"Apple", "Zebra"}));
}

TEST_F(OcrFontGroupTest, WithoutEngineTheGridIsEmptyAndCommandsOnlyChangeThePath) {
  OpenView();
  const QString file = folder.File("font.cfb");
  ASSERT_TRUE(WriteFont(file, PRO_FONT_BINARY, {{"A", 10, 18}}));
  auto group = MakeGroup(COcrFontGroupKind::Ocr(), nullptr, file);
  EXPECT_EQ(group->Grid()->GetItemCount(), 0);
  chosen = folder.File("other.cfb");
  group->OnNew();
  EXPECT_EQ(group->GetFontFile(), chosen);
  EXPECT_FALSE(QFile::exists(chosen));
  EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(OcrFontGroupTest, DamagedFontFileIsReportedAndLeavesAnEmptyGrid) {
  OpenView();
  const QString file = folder.File("font.cfb");
  ASSERT_TRUE(WriteFont(file, PRO_FONT_BINARY, {{"A", 10, 18}, {"B", 10, 18}}));
  QByteArray bytes = folder.Read("font.cfb");
  bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5A);
  const QString damaged = folder.File("damaged.cfb");
  ASSERT_TRUE(folder.Write("damaged.cfb", bytes));

  CProOcrBinary engine;
  // Opening the page on a damaged file.
  auto group = MakeGroup(COcrFontGroupKind::Ocr(), &engine, damaged);
  EXPECT_EQ(group->Grid()->GetItemCount(), 0);
  EXPECT_EQ(boxes.Texts(), QStringList{"An error occured creating the OCR font file."});
  // A file that does not exist yet is no error (a new tool).
  auto fresh = MakeGroup(COcrFontGroupKind::Ocr(), &engine, folder.File("none.cfb"));
  EXPECT_EQ(boxes.Count(), 1);

  // "Open..." a good file, then a damaged one: the damaged one is refused and the page
  // keeps the good font (its tools would read with no font otherwise).
  chosen = file;
  group->OnOpen();
  EXPECT_EQ(group->Grid()->GetItemCount(), 2);
  chosen = damaged;
  group->OnOpen();
  EXPECT_EQ(group->GetFontFile(), file);
  EXPECT_EQ(group->Grid()->GetItemCount(), 2);
  EXPECT_EQ(boxes.Count(), 2);
  EXPECT_EQ(requests.back().title, "Open OCR Font File");
  // The file is left as it was.
  EXPECT_EQ(folder.Read("damaged.cfb"), bytes);
}

// A font file refused before a byte of it is read (a FIFO, a device, a folder, a file far
// larger than any font): opened with the page or chosen with "Open...", the box says why,
// as the job loader's refusals do; the page keeps the font it had.
TEST_F(OcrFontGroupTest, ARefusedFontFileIsReportedWithWhyItWasRefused) {
  OpenView();
  struct Kind {
    COcrFontGroupKind kind;
    CProOcrFontKind fontKind;
    QString fileName;
    QString text;
  };
  CProOcrBinary binary;
  CProOcrGray gray;
  const Kind kinds[] = {
      {COcrFontGroupKind::Ocr(), PRO_FONT_BINARY, "font.cfb", "An error occured creating the OCR font file."},
      {COcrFontGroupKind::Logo(), PRO_FONT_GREY, "logos.cfg", "An error occured creating the Logo font file."},
  };
  for (const Kind& k : kinds) {
    CProOcrBase* engine = k.fontKind == PRO_FONT_GREY ? static_cast<CProOcrBase*>(&gray) : &binary;
    const QString good = folder.File(k.fileName);
    ASSERT_TRUE(WriteFont(good, k.fontKind, {{"A", 10, 18}}));
    for (zvtest::SpecialFile special : zvtest::SpecialFiles()) {
      SCOPED_TRACE(k.fileName.toStdString() + ": " + special.name);
      if (QString::fromLatin1(special.name) == "300 MB file")
        special.reason = "is 300 MB, more than the 64 MB such a file may hold";
      const QString refused = folder.File(QString("refused-%1").arg(special.name).replace(' ', '-').replace('/', '-'));
      ASSERT_TRUE(zvtest::MakeSpecialFile(special, refused));
      const QString expected = k.text + "\n\nFile: \"" + refused + "\"\n\nThe file " + special.reason + ".";
      const int before = boxes.Count();
      auto opened = MakeGroup(k.kind, engine, refused);
      EXPECT_EQ(opened->Grid()->GetItemCount(), 0);
      auto group = MakeGroup(k.kind, engine, good);
      chosen = refused;
      group->OnOpen();
      EXPECT_EQ(group->GetFontFile(), good);
      EXPECT_EQ(group->Grid()->GetItemCount(), 1);
      EXPECT_EQ(boxes.Texts().mid(before), (QStringList{expected, expected}));
    }
  }
}

TEST_F(OcrFontGroupTest, NewCreatesAnEmptyFontAndSaveAsWritesTheFont) {
  OpenView();
  const QString file = folder.File("font.cfb");
  ASSERT_TRUE(WriteFont(file, PRO_FONT_BINARY, {{"A", 10, 18}, {"B", 10, 18}}));
  CProOcrBinary engine;
  auto group = MakeGroup(COcrFontGroupKind::Ocr(), &engine, file);
  int changes = 0;
  QObject::connect(group.get(), &COcrFontGroup::fontChanged, [&changes] { ++changes; });

  chosen = folder.File("copy.cfb");
  group->OnSaveAs();
  EXPECT_EQ(FontEntries(chosen, PRO_FONT_BINARY), 2);
  EXPECT_EQ(requests.back().title, "Save OCR Font File As");
  EXPECT_EQ(requests.back().defaultExtension, "*.cfb");

  chosen = folder.File("new.cfb");
  group->OnNew();
  EXPECT_EQ(FontEntries(chosen, PRO_FONT_BINARY), 0);
  EXPECT_EQ(group->Grid()->GetItemCount(), 0);
  EXPECT_EQ(group->GetFontFile(), chosen);
  EXPECT_EQ(requests.back().title, "New OCR Font File");
  EXPECT_EQ(requests.back().filter, (QStringList{"OCR Font Files (*.cfb)", "*.cfb", "All Files (*.*)", "*.*"}));
  // The other files are untouched.
  EXPECT_EQ(FontEntries(file, PRO_FONT_BINARY), 2);
  EXPECT_EQ(changes, 2);

  // Cancelled dialogs change nothing.
  chosen.clear();
  group->OnSaveAs();
  group->OnNew();
  EXPECT_EQ(group->GetFontFile(), folder.File("new.cfb"));
  EXPECT_EQ(changes, 2);

  // A folder that does not exist: the kind's error texts.
  chosen = folder.File("missing/dir/x.cfb");
  group->OnSaveAs();
  group->OnNew();
  EXPECT_EQ(boxes.Texts(), (QStringList{"An error occured renaming the OCR font file.",
                                        "An error occured creating the OCR font file."}));
}

TEST_F(OcrFontGroupTest, DeleteSelectionAsksRemovesAndKeepsTheLastRowSelected) {
  OpenView();
  const QString file = folder.File("font.cfb");
  ASSERT_TRUE(WriteFont(file, PRO_FONT_BINARY, {{"C", 12, 18}, {"A", 10, 18}, {"B", 11, 18}}));
  CProOcrBinary engine;
  auto group = MakeGroup(COcrFontGroupKind::Ocr(), &engine, file);

  group->Grid()->SetSelection(2);  // "C", font index 0
  boxes.Answer(ZV_IDNO);
  group->OnDeleteSelection();
  EXPECT_EQ(FontEntries(file, PRO_FONT_BINARY), 3);
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Shown_()[0].text,
            "This will effect all OCR tools that are using this OCR font.\n\nAre you sure you want to delete the "
            "current OCR char?");

  boxes.Answer(ZV_IDYES);
  group->OnDeleteSelection();
  EXPECT_EQ(FontEntries(file, PRO_FONT_BINARY), 2);
  EXPECT_EQ(Column(*group, 0), (QStringList{"A", "B"}));
  EXPECT_EQ(group->GetSelectedRow(), 1);  // the new last row
  EXPECT_EQ(group->Preview()->Picture().width(), 11);

  // Without a selection: the information text and nothing else.
  group->Grid()->SetSelection(-1);
  const int before = boxes.Count();
  group->OnDeleteSelection();
  ASSERT_EQ(boxes.Count(), before + 1);
  EXPECT_EQ(boxes.Shown_().back().text, "Please select an OCR character.");
  EXPECT_EQ(FontEntries(file, PRO_FONT_BINARY), 2);
}

TEST_F(OcrFontGroupTest, LogoKindUsesItsOwnTexts) {
  OpenView();
  CProOcrGray engine;
  auto group = MakeGroup(COcrFontGroupKind::Logo(), &engine, QString());
  EXPECT_EQ(group->title(), "Logo Font");
  group->OnDeleteSelection();
  EXPECT_EQ(boxes.Texts(), QStringList{"Please select an Logo character."});
  chosen = folder.File("logos.cfg");
  group->OnNew();
  EXPECT_EQ(requests.back().title, "New Logo Font File");
  EXPECT_EQ(requests.back().defaultExtension, "*.cfg");
  EXPECT_EQ(FontEntries(chosen, PRO_FONT_GREY), 0);
}

TEST_F(OcrFontGroupTest, FontUsersAreThoseNamingTheFileWhateverTheCase) {
  CUsbCamera* user = AddCamera(1);
  CUsbCamera* other = AddCamera(2);
  CUsbCamera* logo = AddCamera(3);
  auto ocr = std::make_unique<COcrTool>(1, "OCR1", app.GetSettings());
  ocr->fontFile = "/fonts/Main.cfb";
  user->tools.push_back(std::move(ocr));
  auto ocr2 = std::make_unique<COcrTool>(2, "OCR2", app.GetSettings());
  ocr2->fontFile = "/fonts/other.cfb";
  other->tools.push_back(std::move(ocr2));
  auto lg = std::make_unique<CLogoTool>(3, "LOGO1", app.GetSettings());
  lg->fontFile = "/fonts/main.cfb";
  logo->tools.push_back(std::move(lg));
  OpenView();

  struct Case {
    CCamera* camera;
    int kind;
    const char* file;
    bool uses;
  };
  const Case cases[] = {
      {user, TOOL_OCR, "/fonts/main.CFB", true},  {user, TOOL_OCR, "/fonts/other.cfb", false},
      {user, TOOL_LOGO, "/fonts/main.cfb", false}, {logo, TOOL_LOGO, "/FONTS/MAIN.cfb", true},
      {other, TOOL_OCR, "/fonts/other.cfb", true}, {other, TOOL_OCRADDRESS, "/fonts/other.cfb", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KovCameraView::UsesFontFile(*c.camera, c.kind, c.file), c.uses) << c.file << " kind " << c.kind;

  // Only the camera whose OCR tool names the file prepares its readers again.
  for (CCamera* c : {static_cast<CCamera*>(user), static_cast<CCamera*>(other), static_cast<CCamera*>(logo)})
    c->ReleaseReaders();
  view->RefreshOcrFontUsers("/FONTS/main.cfb");
  EXPECT_TRUE(user->IsDecodingActive());
  EXPECT_FALSE(other->IsDecodingActive());
  EXPECT_FALSE(logo->IsDecodingActive());
  view->RefreshLogoFontUsers("/fonts/main.cfb");
  EXPECT_TRUE(logo->IsDecodingActive());
  EXPECT_FALSE(other->IsDecodingActive());
}
