#include "ImageScrollBar.h"

#include <algorithm>

#include <QScrollBar>

void SetImageScrollBar(QScrollBar* bar, bool usable, int client, int content, int position) {
  if (usable && client < content) {
    bar->setEnabled(true);
    bar->setRange(0, content - client);
    bar->setPageStep(client);
    bar->setSingleStep(1);
    bar->setValue(std::clamp(position, 0, content - client));
  } else {
    bar->setRange(0, 0);
    bar->setValue(0);
    bar->setEnabled(false);
  }
}
