#include "RheToolPageStop.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "inspection/Tool.h"
#include "ui/framework/AccessibleNames.h"
#include "ui/framework/WindowHelpers.h"

namespace {

QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  label->setWordWrap(true);
  buddy->setAccessibleName(TextWithoutMnemonics(text));
  return label;
}

QLineEdit* NumberEdit(int id, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  SetControlId(edit, id);
  edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
  return edit;
}

}  // namespace

RheToolPageStop::RheToolPageStop(CTool& tool, QWidget* parent)
    : CTipPropertyPage(kTemplateId, QStringLiteral("Stop Cond"), parent), m_matchSettings(tool.matchSettings.get()) {
  m_sequential = new QCheckBox(QStringLiteral("Enforce Sequential Order."), this);
  m_increment = NumberEdit(1046, this);
  m_allowEmpty = new QCheckBox(QStringLiteral("Allow empty slots."), this);
  m_divertMultiFeeds = new QCheckBox(QStringLiteral("Don't stop but divert multi-feeds."), this);
  m_maxMultiFeeds = NumberEdit(1047, this);
  m_misreadStop = NumberEdit(1028, this);
  m_mismatchStop = new QCheckBox(QStringLiteral("Stop machine if a mismatch or failed rule occurs."), this);
  SetControlId(m_sequential, 1040);
  SetControlId(m_allowEmpty, 1320);
  SetControlId(m_divertMultiFeeds, 1334);
  SetControlId(m_mismatchStop, 1208);

  auto* grid = new QGridLayout;
  grid->addWidget(m_sequential, 0, 0, 1, 3);
  grid->addWidget(BuddyLabel(QStringLiteral("Piece Increment Value:"), m_increment, this), 1, 1);
  grid->addWidget(m_increment, 1, 2);
  grid->addWidget(m_allowEmpty, 2, 1, 1, 2);
  grid->addWidget(m_divertMultiFeeds, 3, 1, 1, 2);
  grid->addWidget(BuddyLabel(QStringLiteral("Maximum multi-feed piece count:"), m_maxMultiFeeds, this), 4, 1);
  grid->addWidget(m_maxMultiFeeds, 4, 2);
  grid->addItem(new QSpacerItem(20, 8), 5, 0);
  grid->addWidget(BuddyLabel(QStringLiteral("Stop machine if this many consecutive misreads occur (enter 0 to disable):"),
                             m_misreadStop, this),
                  6, 0, 1, 2);
  grid->addWidget(m_misreadStop, 6, 2);
  grid->addWidget(m_mismatchStop, 7, 0, 1, 3);
  grid->setColumnMinimumWidth(0, 20);
  grid->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addStretch(1);

  // Toggled, not clicked: assistive technology toggles the box without a click.
  connect(m_sequential, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
}

bool RheToolPageStop::DoDataExchange(bool save) {
  if (!m_matchSettings) return true;
  CToolMatchSettings& m = *m_matchSettings;
  if (!save) {
    DdxCheck(false, m_sequential, m.forceSequential);
    DdxInt(false, m_increment, m.sequentialAdder);
    DdxCheck(false, m_allowEmpty, m.allowEmptySlots);
    DdxCheck(false, m_divertMultiFeeds, m.divertMultiFeeds);
    DdxInt(false, m_maxMultiFeeds, m.maxMultiFeeds);
    DdxInt(false, m_misreadStop, m.misreadStopCount);
    DdxCheck(false, m_mismatchStop, m.mismatchStops);
    UpdateEnabling();
    return true;
  }
  // Every number is read and checked before any goes into the tool: the engine reads
  // these settings, so a refused value never reaches it. The sequence numbers are
  // checked while the sequence check is on (their boxes are greyed otherwise and could
  // take no focus).
  const bool sequential = m_sequential->isChecked();
  int increment = m.sequentialAdder;
  int maxMultiFeeds = m.maxMultiFeeds;
  int misreadStop = m.misreadStopCount;
  if (!DdxInt(true, m_increment, increment)) return false;
  if (sequential && !DdvMinMaxInt(true, m_increment, increment, kIncrementMin, kIncrementMax)) return false;
  if (!DdxInt(true, m_maxMultiFeeds, maxMultiFeeds)) return false;
  if (sequential && !DdvMinMaxInt(true, m_maxMultiFeeds, maxMultiFeeds, kMaxMultiFeedsMin, kMaxMultiFeedsMax))
    return false;
  if (!DdxInt(true, m_misreadStop, misreadStop)) return false;
  if (!DdvMinMaxInt(true, m_misreadStop, misreadStop, kMisreadStopMin, kMisreadStopMax)) return false;
  DdxCheck(true, m_sequential, m.forceSequential);
  m.sequentialAdder = increment;
  DdxCheck(true, m_allowEmpty, m.allowEmptySlots);
  DdxCheck(true, m_divertMultiFeeds, m.divertMultiFeeds);
  m.maxMultiFeeds = maxMultiFeeds;
  m.misreadStopCount = misreadStop;
  DdxCheck(true, m_mismatchStop, m.mismatchStops);
  UpdateEnabling();
  return true;
}

void RheToolPageStop::UpdateEnabling() {
  const bool sequential = m_sequential->isChecked();
  m_increment->setEnabled(sequential);
  m_allowEmpty->setEnabled(sequential);
  m_divertMultiFeeds->setEnabled(sequential);
  m_maxMultiFeeds->setEnabled(sequential);
  m_mismatchStop->setEnabled(m_matchSettings &&
                             (!m_matchSettings->matchToolName.isEmpty() || m_matchSettings->ruleIndex != 0));
}

bool RheToolPageStop::OnApply() {
  if (!UpdateData(true)) return false;
  SetModifiedLater(true);
  return CTipPropertyPage::OnApply();
}
