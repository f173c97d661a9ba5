// Property items and their container: the number display and parse rules, every kind's
// row text and value proposal, and how the container gives items their tab, level and
// listener.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ui/controls/PropRoot.h"

namespace {

// An owner that records proposals and answers from a switch.
class TestOwner : public EPropOwner {
 public:
  void FillProperties(EPropRoot&) override {}
  bool AcceptChange(void* address, const void* value) override {
    ++proposals;
    lastAddress = address;
    if (!value) ++notifications;
    return accept;
  }
  bool IsValueEnabled(void*) override { return enabled; }
  bool accept = true;
  bool enabled = true;
  int proposals = 0;
  int notifications = 0;
  void* lastAddress = nullptr;
};

struct FormatCase {
  double value;
  int precision;
  int digits;
  bool group;
  const char* text;
};

TEST(NumericDisplay, SignificantDigitsDecimalsAndGrouping) {
  const FormatCase cases[] = {
      {3.14159, -1, 12, false, "3.14159"},
      {1234567.891, -1, 12, false, "1234567.891"},
      {2.5, -1, 12, false, "2.5"},
      {3.0, -1, 12, false, "3"},
      {double(0.1f), -1, 6, false, "0.1"},
      {0.000123456789, -1, 6, false, "0.00012"},
      {-1234567.891, -1, 12, true, "-1,234,567.891"},
      {1234.0, -1, 12, true, "1,234"},
      {3.14159, 2, 12, false, "3.14"},
      {100.0, 0, 12, false, "100"},
      {-0.5, -1, 12, false, "-0.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZvFormatNumber(c.value, c.precision, c.digits, false, c.group), QString::fromLatin1(c.text)) << c.text;
  }
  EXPECT_EQ(ZvFormatNumber(1500.0, 3, 12, true, false), QStringLiteral("1.500e+03"));
}

struct ParseCase {
  const char* text;
  double shown;
  std::optional<double> result;
};

TEST(NumericParse, FormsInOrder) {
  const ParseCase cases[] = {
      {"0x10", 0, 16.0},   {"0xFFFFFFFF", 0, -1.0}, {"6/4", 0, 1.5},   {"2*3", 0, 6.0},   {"1+2", 0, 3.0},
      {"10-4", 0, 6.0},    {"-5", 7, -5.0},         {"*2", 7, 14.0},   {"/4", 8, 2.0},    {"+1", 7, 1.0},
      {"--5", 7, 12.0},    {"3 mm", 0, 3.0},        {"1 000", 0, 1000.0}, {"abc", 0, std::nullopt},
      {"1/0", 0, std::nullopt}, {"nan", 0, std::nullopt}, {"inf", 0, std::nullopt}, {"", 0, std::nullopt},
      {"((((1))))", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZvParseNumberText(QString::fromLatin1(c.text), c.shown), c.result) << c.text;
  }
  // Ten thousand opening brackets are simply no number.
  EXPECT_EQ(ZvParseNumberText(QString(10000, QLatin1Char('(')) + QStringLiteral("1"), 0), std::nullopt);
}

TEST(NumericItems, RowTextWithUnitAndFloatPrecision) {
  TestOwner owner;
  double d = 2.5;
  EDoubleProperty dp(&owner, QStringLiteral("Width"), &d, QStringLiteral("mm"), 0, 0, true);
  EXPECT_EQ(dp.GetTextValue(), QStringLiteral("2.5 mm"));
  float f = 0.1f;
  EFloatProperty fp(&owner, QStringLiteral("Gain"), &f, QString(), 0, 0, true);
  EXPECT_EQ(fp.GetTextValue(), QStringLiteral("0.1"));
  uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EIntFieldProperty ip(&owner, QStringLiteral("Offset"), bytes, QString(), true, 0, 0);
  EXPECT_EQ(ip.GetTextValue(), QStringLiteral("-1"));
  dp.AddNamedValue(2.5, QStringLiteral("Standard"));
  EXPECT_EQ(dp.GetTextValue(), QStringLiteral("Standard"));
}

TEST(NumericItems, IntegerFieldsRefuseValuesTheyCannotHold) {
  TestOwner owner;
  uint8_t one = 7;
  EIntFieldProperty small(&owner, QStringLiteral("Byte"), &one, QString(), true, 0, 0, 1, false);
  EXPECT_FALSE(small.SetValue(300));  // would be cut to 44
  EXPECT_EQ(one, 7);
  EXPECT_TRUE(small.SetValue(255));
  EXPECT_EQ(one, 255);
  int64_t wide = 0;
  EIntFieldProperty big(&owner, QStringLiteral("Big"), &wide, QString(), true, 0, 0, 8, true);
  EXPECT_TRUE(big.SetValue(-4e15));
  EXPECT_EQ(wide, int64_t(-4e15));
  EXPECT_FALSE(big.SetValue(1e19));
  EXPECT_FALSE(big.SetValue(std::nan("")));
  owner.accept = false;
  EXPECT_FALSE(big.SetValue(5));
  EXPECT_EQ(wide, int64_t(-4e15));
}

TEST(NumericItems, FloatRefusesWhatAFloatCannotHold) {
  TestOwner owner;
  float f = 1;
  EFloatProperty fp(&owner, QStringLiteral("Gain"), &f, QString(), 0, 0, true);
  EXPECT_FALSE(fp.SetValue(1e300));
  EXPECT_EQ(f, 1.0f);
  EXPECT_TRUE(fp.SetValue(0.25));
  EXPECT_EQ(f, 0.25f);
}

TEST(Kinds, RowTexts) {
  TestOwner owner;
  const char buffer[] = "abcdef";
  EXPECT_EQ(EStaticTextProperty(&owner, QStringLiteral("s"), buffer, 4).GetTextValue(), QStringLiteral("abcd"));
  EXPECT_EQ(EStaticTextProperty(&owner, QStringLiteral("s"), buffer, 0).GetTextValue(), QStringLiteral("abcdef"));
  // A length past the terminator stops at the terminator.
  const char shortText[4] = {'a', 'b', 0, 'x'};
  EXPECT_EQ(EStaticTextProperty(&owner, QStringLiteral("s"), shortText, 4).GetTextValue(), QStringLiteral("ab"));
  QString lines = QStringLiteral("one\r\ntwo");
  EXPECT_EQ(EMultiLineProperty(&owner, QStringLiteral("m"), &lines, true).GetTextValue(), QStringLiteral("one<><>two"));
  ZvColorRef colour = ZvColorRgb(12, 34, 56);
  EXPECT_EQ(EColorProperty(&owner, QStringLiteral("c"), &colour, true).GetTextValue(), QStringLiteral("12,34,56"));
  int choice = 9;
  EChoiceProperty cp(&owner, QStringLiteral("c"), &choice);
  cp.AddEntry(QStringLiteral("Low"), 1);
  cp.AddSeparator();
  cp.AddSeparator();
  cp.AddEntry(QStringLiteral("High"), 2);
  EXPECT_EQ(cp.GetTextValue(), QStringLiteral("N/A"));
  choice = 2;
  EXPECT_EQ(cp.GetTextValue(), QStringLiteral("High"));
  EXPECT_EQ(cp.MenuTexts(), (QStringList{QStringLiteral("Low"), QString(), QString(), QStringLiteral("High")}));
  int n = -42;
  EXPECT_EQ(EIntProperty(&owner, nullptr, QStringLiteral("i"), &n).GetTextValue(), QStringLiteral("-42"));
  EIconTextButtonProperty bare(&owner, QStringLiteral("b"), &n, true);
  EXPECT_TRUE(bare.GetTextValue().startsWith(QStringLiteral("Please override GetTextValue()")));
}

TEST(Kinds, EnabledOnlyWithAddressEditableAndOwnerConsent) {
  TestOwner owner;
  QString s;
  EXPECT_TRUE(EStringProperty(&owner, QStringLiteral("a"), &s, true).IsEnabled());
  EXPECT_FALSE(EStringProperty(&owner, QStringLiteral("a"), &s, false).IsEnabled());
  EXPECT_FALSE(EStringProperty(&owner, QStringLiteral("a"), nullptr, true).IsEnabled());
  owner.enabled = false;
  EXPECT_FALSE(EStringProperty(&owner, QStringLiteral("a"), &s, true).IsEnabled());
  const char text[] = "x";
  owner.enabled = true;
  EXPECT_FALSE(EStaticTextProperty(&owner, QStringLiteral("a"), text, 0).IsEnabled());
}

TEST(Kinds, CheckTogglesOnlyWithTheOwnersConsent) {
  TestOwner owner;
  bool on = false;
  ECheckProperty check(&owner, QStringLiteral("On"), &on);
  EXPECT_TRUE(check.OnSpace());
  EXPECT_TRUE(on);
  owner.accept = false;
  EXPECT_FALSE(check.OnSpace());
  EXPECT_TRUE(on);
  EXPECT_EQ(owner.lastAddress, &on);
}

TEST(Kinds, CheckImagesFollowTheirColours) {
  const QImage set = ECheckProperty::CheckImage(true, true);
  EXPECT_EQ(set.pixel(0, 0), qRgb(0x80, 0x51, 0x1C));
  EXPECT_EQ(set.pixel(9, 3), qRgb(0x21, 0xA1, 0x21));
  const QImage clear = ECheckProperty::CheckImage(true, false);
  EXPECT_NE(clear.pixel(9, 3), qRgb(0x21, 0xA1, 0x21));
  const QImage disabled = ECheckProperty::CheckImage(false, true);
  EXPECT_EQ(disabled.pixel(0, 0), qRgb(0xBB, 0xC8, 0xCA));
  EXPECT_EQ(disabled.pixel(9, 3), qRgb(0xBB, 0xC8, 0xCA));
  EXPECT_EQ(disabled.pixel(10, 10), qRgb(255, 255, 255));
}

// --- Container -----------------------------------------------------------------------------

class FillingOwner : public TestOwner {
 public:
  std::function<void(EPropRoot&)> fill;
  void FillProperties(EPropRoot& root) override {
    if (fill) fill(root);
  }
};

TEST(Container, ItemsWithoutTabsGoToAnUnshownDefaultTab) {
  TestOwner owner;
  QString a, b;
  EPropRoot root;
  root.AddString(&owner, QStringLiteral("a"), &a);
  root.AddString(&owner, QStringLiteral("b"), &b);
  EXPECT_EQ(root.GetTabCount(), 1);
  EXPECT_EQ(root.GetTab(0)->name, QStringLiteral("Default"));
  EXPECT_FALSE(root.HasTabs());
  EXPECT_EQ(root.GetItemCount(), 2);
  root.Clear();
  EXPECT_EQ(root.GetTabCount(), 0);
  EXPECT_EQ(root.GetCurrentTab(), -1);
  EXPECT_EQ(root.GetItemCount(), 0);
}

TEST(Container, TabsCollectTheirItemsAndWrap) {
  TestOwner owner;
  QString a, b, c;
  EPropRoot root;
  root.AddTab(QStringLiteral("First"));
  root.AddString(&owner, QStringLiteral("a"), &a);
  root.AddString(&owner, QStringLiteral("b"), &b);
  root.AddTab(QStringLiteral("Second"));
  root.AddString(&owner, QStringLiteral("c"), &c);
  EXPECT_TRUE(root.HasTabs());
  EXPECT_EQ(root.GetCurrentTab(), 1);
  EXPECT_EQ(root.GetItemCount(), 1);
  root.SetCurrentTab(-1);
  EXPECT_EQ(root.GetCurrentTab(), 1);
  root.SetCurrentTab(2);
  EXPECT_EQ(root.GetCurrentTab(), 0);
  EXPECT_EQ(root.GetItemCount(), 2);
}

TEST(Container, AddObjectGivesItsItemsTheListenerForItsCallOnly) {
  TestOwner owner, listener;
  FillingOwner provider;
  QString a, b, c;
  provider.fill = [&](EPropRoot& r) {
    r.AddString(&owner, QStringLiteral("a"), &a);
    r.AddString(&owner, QStringLiteral("b"), &b);
  };
  EPropRoot root;
  root.AddObject(&listener, &provider);
  root.AddString(&owner, QStringLiteral("c"), &c);
  root.AddObject(nullptr, &provider);  // nothing without a listener
  ASSERT_EQ(root.GetItemCount(), 3);
  EXPECT_EQ(root.GetItem(0)->GetListener(), &listener);
  EXPECT_EQ(root.GetItem(1)->GetListener(), &listener);
  EXPECT_EQ(root.GetItem(2)->GetListener(), nullptr);
}

}  // namespace
