// The tree/grid control with callback rows: for lists of 1,000, 1 million and 10 million
// rows, the time of each step (open and paint, scroll a page, jump to the last row, select
// from the first row to the last), the rows the control asked its owner for in that step
// and the process's resident memory after it. The goal: each step under 20 ms, the rows
// asked no more than a screenful, the memory the same whatever the row count.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ui/framework/SftTableView.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/SftTreeModel.h"

namespace {

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Eight columns of texts made from the row number, as a data-file grid shows them.
struct Rows {
  static CSftItemRecord* Item(void* owner, int columns, int item, CSftItemRecord** out) {
    auto* self = static_cast<Rows*>(owner);
    self->texts.resize(size_t(columns));
    self->cells.resize(size_t(columns));
    for (int c = 0; c < columns; ++c) {
      self->texts[size_t(c)] = QStringLiteral("K%1-%2").arg(item, 8, 10, QLatin1Char('0')).arg(c);
      self->cells[size_t(c)].colors[0] = item % 2 ? 0xE0FFFF : 0xFFFFFF;
    }
    self->record.texts = self->texts.data();
    self->record.cellAttrs = self->cells.data();
    *out = &self->record;
    return &self->record;
  }
  std::vector<QString> texts;
  std::vector<CSftCellAttr> cells;
  CSftItemRecord record;
};

struct Step {
  const char* name;
  double ms;
  long long asked;
  long rssKb;
};

std::vector<Step> Run(int count) {
  std::vector<Step> steps;
  Rows rows;
  QElapsedTimer timer;
  long long asked = 0;
  CSftTree* tree = nullptr;
  const auto record = [&](const char* name) {
    QApplication::processEvents();
    tree->GetView()->viewport()->repaint();
    const double ms = timer.nsecsElapsed() / 1e6;
    const long long now = tree->GetModel()->GetFetchCount();
    steps.push_back({name, ms, now - asked, ResidentKb()});
    asked = now;
    timer.restart();
  };

  timer.start();
  tree = new CSftTree;
  tree->resize(900, 600);
  CSftCallbackInfo info;
  info.owner = &rows;
  info.itemCallback = &Rows::Item;
  tree->SetVirtualCallbacks(info);
  std::vector<CSftColumnInfo> columns(8);
  for (int c = 0; c < 8; ++c) {
    columns[size_t(c)].title = QStringLiteral("Field %1").arg(c + 1);
    columns[size_t(c)].width = 100;
    columns[size_t(c)].dataColumn = c;
  }
  tree->SetColumns(8, columns.data());
  tree->SetOption457(1);
  tree->SetOption460(5);
  tree->SetOption464(1);
  tree->SetVirtualItemCount(count, count, 0);
  tree->show();
  record("open and paint");

  tree->SetTopIndex(tree->GetTopIndex() + tree->GetVisibleRowCount());
  record("scroll a page");

  tree->EnsureItemVisible(count - 1);
  tree->SetCaret(count - 1, 0);
  record("jump to the last row");

  tree->SelectRange(1, 0, count - 1);
  record("select every row");

  delete tree;
  return steps;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("ZV_NETWORK", "loopback");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Run(1000);  // fonts, styles and the first window made once, outside the figures
  std::printf("%-10s %-22s %10s %12s %12s\n", "rows", "step", "ms", "rows asked", "resident kB");
  for (const int count : {1000, 1000000, 10000000}) {
    for (const Step& s : Run(count))
      std::printf("%-10d %-22s %10.2f %12lld %12ld\n", count, s.name, s.ms, s.asked, s.rssKb);
  }
  return 0;
}
