#pragma once
// A shown tree/grid control with its notifications recorded, and callback rows
// "r<item>c<column>": what the control's tests build their lists from.
#include <gtest/gtest.h>
#include "support/Patience.h"

#include <QPixmap>
#include <QTest>
#include <vector>

#include "ui/framework/SftTableView.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/SftTreeModel.h"

// A shown control with its notifications recorded.
struct Grid {
  Grid() {
    host.resize(420, 300);
    tree = new CSftTree(&host, 1000);
    tree->setGeometry(0, 0, 420, 300);
    QObject::connect(tree, &CSftTree::Notify, [this](int code) { codes.push_back(code); });
    host.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host, zvtest::kPatientMs));
  }
  void Columns(int count, int width = 60) {
    std::vector<CSftColumnInfo> columns(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c) {
      columns[size_t(c)].title = QString("Col %1").arg(c);
      columns[size_t(c)].width = width;
      columns[size_t(c)].dataColumn = c;
    }
    tree->SetColumns(count, columns.data());
  }
  CSftTableView* View() const { return tree->GetView(); }
  QPoint CellCenter(int item, int column) const {
    return View()->CellRect(tree->GetModel()->ToRow(item), column).center();
  }
  void Click(int item, int column, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, mods, CellCenter(item, column));
  }
  void DoubleClick(int item, int column) {
    QTest::mouseDClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier, CellCenter(item, column));
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(View(), Qt::Key(key), mods); }
  std::vector<int> Selected() const {
    std::vector<int> items(size_t(tree->GetSelectedCount()));
    items.resize(size_t(tree->GetSelectedItems(int(items.size()), items.data())));
    return items;
  }
  // The text the view shows for an item (it must be in the rows shown).
  QString Shown(int item, int column) const {
    const int row = tree->GetModel()->ToRow(item);
    return row < 0 ? QStringLiteral("<not shown>") : tree->GetModel()->index(row, column).data().toString();
  }

  QWidget host;
  CSftTree* tree;
  std::vector<int> codes;
};

// Callback rows "r<item>c<column>", with row colours and a count of calls.
struct Rows {
  static CSftItemRecord* Item(void* owner, int columns, int item, CSftItemRecord** out) {
    auto* self = static_cast<Rows*>(owner);
    ++self->asked;
    self->texts.assign(size_t(columns), QString());
    self->cells.assign(size_t(columns), CSftCellAttr());
    for (int c = 0; c < columns; ++c) {
      self->texts[size_t(c)] = QString("r%1c%2").arg(item).arg(c);
      self->cells[size_t(c)].colors[0] = item % 2 ? ZvColorRgb(255, 0, 0) : kSftDefaultColor;
    }
    self->attr = CSftItemAttr();
    self->attr.colors[0] = ZvColorRgb(0, 0, 255);
    self->attr.picture = item % 3 == 0 ? &self->picture : nullptr;
    self->record.texts = self->texts.data();
    self->record.cellAttrs = self->cells.data();
    self->record.itemAttr = &self->attr;
    *out = &self->record;
    return &self->record;
  }
  static void Release(void* owner, int, int, CSftItemRecord** record) {
    auto* self = static_cast<Rows*>(owner);
    ++self->released;
    EXPECT_EQ(*record, &self->record);
  }
  CSftCallbackInfo Info() {
    CSftCallbackInfo info;
    info.owner = this;
    info.itemCallback = &Rows::Item;
    info.releaseCallback = &Rows::Release;
    return info;
  }
  long long asked = 0;
  long long released = 0;
  std::vector<QString> texts;
  std::vector<CSftCellAttr> cells;
  CSftItemAttr attr;
  CSftItemRecord record;
  QPixmap picture = QPixmap(16, 16);
};
