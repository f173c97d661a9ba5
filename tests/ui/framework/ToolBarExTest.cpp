#include <gtest/gtest.h>

#include <QAction>
#include <QToolButton>
#include <QtEndian>

#include "BarsFixture.h"

namespace {

const QList<int> kDefaultCommands{57600, 57601, 57603, 0, 129, 0, 139};

QByteArray StateBytes(qint32 text, qint32 icon, const QList<qint32>& records) {
  QByteArray data(8 + 4 * records.size(), '\0');
  qToLittleEndian<qint32>(text, data.data());
  qToLittleEndian<qint32>(icon, data.data() + 4);
  for (int i = 0; i < records.size(); ++i) qToLittleEndian<qint32>(records[i], data.data() + 8 + 4 * i);
  return data;
}

TEST(ToolBarEx, StartsWithTheInitiallyVisibleButtonsAndDefaultOptions) {
  BarsFixture f;
  EXPECT_EQ(f.Commands(), kDefaultCommands);
  EXPECT_EQ(f.toolBar->GetTextOptions(), 1);
  EXPECT_EQ(f.toolBar->GetIconOptions(), 1);
  EXPECT_EQ(f.toolBar->iconSize(), QSize(24, 24));
  // Selective text: only Open shows its text, the others show only the icon.
  auto* open = qobject_cast<QToolButton*>(f.toolBar->widgetForAction(f.toolBar->GetCommandAction(57601)));
  auto* save = qobject_cast<QToolButton*>(f.toolBar->widgetForAction(f.toolBar->GetCommandAction(57603)));
  ASSERT_TRUE(open && save);
  EXPECT_EQ(open->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  EXPECT_EQ(save->toolButtonStyle(), Qt::ToolButtonIconOnly);
  EXPECT_EQ(open->popupMode(), QToolButton::MenuButtonPopup);
  EXPECT_EQ(f.toolBar->GetCommandAction(57601)->text(), QStringLiteral("Open"));
}

TEST(ToolBarEx, TextOptionsDecideTextAndTooltips) {
  BarsFixture f;
  struct Case {
    int option;
    Qt::ToolButtonStyle saveStyle;
    bool tipForSave;
    bool tipForOpen;
  };
  const Case cases[] = {{0, Qt::ToolButtonTextUnderIcon, false, false},
                        {1, Qt::ToolButtonIconOnly, true, false},
                        {2, Qt::ToolButtonIconOnly, true, true}};
  for (const Case& c : cases) {
    f.toolBar->SetTextOptions(c.option);
    auto* save = qobject_cast<QToolButton*>(f.toolBar->widgetForAction(f.toolBar->GetCommandAction(57603)));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->toolButtonStyle(), c.saveStyle) << c.option;
    if (c.option == 0) {
      EXPECT_LE(save->maximumWidth(), CToolBarEx::kMaxTextButtonWidth);
    }
    EXPECT_EQ(f.toolBar->ShouldShowTooltip(57603), c.tipForSave) << c.option;
    EXPECT_EQ(f.toolBar->ShouldShowTooltip(57601), c.tipForOpen) << c.option;
  }
}

TEST(ToolBarEx, SmallIconsChangeTheImageSizeAndTheBandHeight) {
  BarsFixture f;
  const int largeHeight = f.toolBar->MinimumBandHeight();
  f.toolBar->SetIconOptions(0);
  EXPECT_EQ(f.toolBar->iconSize(), QSize(16, 16));
  EXPECT_LT(f.toolBar->MinimumBandHeight(), largeHeight);
  const QIcon icon = f.toolBar->GetCommandAction(57600)->icon();
  EXPECT_EQ(icon.pixmap(16, 16).size(), QSize(16, 16));
  // The ground around the picture is transparent; the mask colour shows nowhere.
  const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  int clear = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      clear += qAlpha(image.pixel(x, y)) == 0;
      EXPECT_FALSE(qAlpha(image.pixel(x, y)) == 255 && (image.pixel(x, y) & 0xFFFFFF) == 0xFF00FF) << x << "," << y;
    }
  EXPECT_GT(clear, 0);
}

TEST(ToolBarEx, StateRoundTripKeepsOrderHiddenButtonsAndOptions) {
  BarsFixture f;
  // Customised: Run first, Open removed, About added, small icons, no text.
  const QList<ToolBarButtonDef>& defs = f.toolBar->GetDefinitions();
  auto indexOf = [&](int command) {
    for (int i = 0; i < defs.size(); ++i)
      if (defs[i].command == command) return i;
    return -1;
  };
  f.toolBar->SetCurrentButtons({indexOf(139), -1, indexOf(57600), indexOf(57664)});
  f.toolBar->SetTextOptions(2);
  f.toolBar->SetIconOptions(0);
  const QByteArray saved = f.toolBar->SaveStateData();
  EXPECT_EQ(saved, StateBytes(2, 0, {139, -1, 57600, 57664}));

  TempSettings store;
  f.toolBar->SaveState(*store.settings, QStringLiteral("ToolbarState5"));
  EXPECT_EQ(store.settings->value(QStringLiteral("ToolbarState5/ToolbarStateInfo")).toByteArray(), saved);

  BarsFixture g;
  g.toolBar->LoadState(*store.settings, QStringLiteral("ToolbarState5"));
  EXPECT_EQ(g.Commands(), (QList<int>{139, 0, 57600, 57664}));
  EXPECT_EQ(g.toolBar->GetTextOptions(), 2);
  EXPECT_EQ(g.toolBar->GetIconOptions(), 0);
  EXPECT_EQ(g.toolBar->iconSize(), QSize(16, 16));
}

TEST(ToolBarEx, DamagedStoredValuesAreRefusedAndTheButtonsKept) {
  struct Case {
    const char* what;
    QByteArray data;
  };
  const Case cases[] = {
      {"empty", QByteArray()},
      {"shorter than the header", QByteArray(7, '\0')},
      {"header and part of a record", StateBytes(0, 0, {}) + QByteArray(3, '\x01')},
      {"a record and a half", StateBytes(0, 0, {57600}) + QByteArray(2, '\0')},
      {"text option out of range", StateBytes(7, 0, {57600})},
      {"negative text option", StateBytes(-1, 0, {57600})},
  };
  for (const Case& c : cases) {
    BarsFixture f;
    EXPECT_FALSE(f.toolBar->RestoreStateData(c.data)) << c.what;
    EXPECT_EQ(f.Commands(), kDefaultCommands) << c.what;
    EXPECT_EQ(f.toolBar->GetTextOptions(), 1) << c.what;
    EXPECT_EQ(f.toolBar->GetIconOptions(), 1) << c.what;
  }
}

TEST(ToolBarEx, HeaderOnlyValueAppliesOptionsAndKeepsButtons) {
  BarsFixture f;
  EXPECT_TRUE(f.toolBar->RestoreStateData(StateBytes(0, 0, {})));
  EXPECT_EQ(f.Commands(), kDefaultCommands);
  EXPECT_EQ(f.toolBar->GetTextOptions(), 0);
  EXPECT_EQ(f.toolBar->GetIconOptions(), 0);
}

TEST(ToolBarEx, UnknownAndRepeatedCommandsAreSkipped) {
  BarsFixture f;
  EXPECT_TRUE(f.toolBar->RestoreStateData(StateBytes(1, 1, {57603, 4242, 57603, -1, 139})));
  EXPECT_EQ(f.Commands(), (QList<int>{57603, 0, 139}));
}

TEST(ToolBarEx, ResetBringsBackTheInitialButtonsAndDefaultOptions) {
  BarsFixture f;
  f.toolBar->SetCurrentButtons({0});
  f.toolBar->SetTextOptions(0);
  f.toolBar->SetIconOptions(0);
  f.toolBar->ResetToDefaults();
  EXPECT_EQ(f.Commands(), kDefaultCommands);
  EXPECT_EQ(f.toolBar->GetTextOptions(), 1);
  EXPECT_EQ(f.toolBar->GetIconOptions(), 1);
}

TEST(ToolBarEx, ButtonTextIsTheSecondPartOfTheCommandString) {
  CToolBarEx bar;
  EXPECT_EQ(bar.GetButtonText(57600), QStringLiteral("New"));
  EXPECT_EQ(bar.GetButtonText(1), QString());  // no string
}

}  // namespace
