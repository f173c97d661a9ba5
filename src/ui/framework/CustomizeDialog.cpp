#include "CustomizeDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ToolBarEx.h"
#include "core/StringTable.h"

namespace {
constexpr int kRoleIndex = Qt::UserRole;  // definition index, -1 for a separator

QString Res(int id) {
  QString s;
  LoadResString(s, id);
  return s;
}
}  // namespace

CCustomizeDialog::CCustomizeDialog(CToolBarEx* toolbar, QWidget* parent)
    : QDialog(parent ? parent : toolbar->window()), m_toolbar(toolbar) {
  setWindowTitle(tr("Customize Toolbar"));
  setObjectName(QStringLiteral("CustomizeDialog"));
  m_available = new QListWidget(this);
  m_available->setObjectName(QStringLiteral("AvailableButtons"));
  m_current = new QListWidget(this);
  m_current->setObjectName(QStringLiteral("CurrentButtons"));
  m_add = new QPushButton(tr("&Add ->"), this);
  m_remove = new QPushButton(tr("<- &Remove"), this);
  auto* reset = new QPushButton(tr("R&eset"), this);
  auto* close = new QPushButton(tr("&Close"), this);
  m_up = new QPushButton(tr("Move &Up"), this);
  m_down = new QPushButton(tr("Move &Down"), this);

  auto* grid = new QGridLayout;
  auto* availableLabel = new QLabel(tr("A&vailable toolbar buttons:"), this);
  availableLabel->setBuddy(m_available);
  auto* currentLabel = new QLabel(tr("C&urrent toolbar buttons:"), this);
  currentLabel->setBuddy(m_current);
  grid->addWidget(availableLabel, 0, 0);
  grid->addWidget(currentLabel, 0, 2);
  grid->addWidget(m_available, 1, 0);
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(m_add);
  middle->addWidget(m_remove);
  middle->addStretch();
  grid->addLayout(middle, 1, 1);
  grid->addWidget(m_current, 1, 2);
  auto* right = new QVBoxLayout;
  right->addWidget(close);
  right->addWidget(reset);
  right->addSpacing(12);
  right->addWidget(m_up);
  right->addWidget(m_down);
  right->addStretch();
  grid->addLayout(right, 1, 3);

  // The options below the lists.
  m_textCombo = new QComboBox(this);
  m_textCombo->setObjectName(QStringLiteral("TextOptions"));
  m_iconCombo = new QComboBox(this);
  m_iconCombo->setObjectName(QStringLiteral("IconOptions"));
  const int textOptions[3][2] = {{0, 148}, {1, 149}, {2, 147}};
  for (const auto& o : textOptions)
    if (m_toolbar->IsTextOptionAvailable(o[0])) m_textCombo->addItem(Res(o[1]), o[0]);
  const int iconOptions[2][2] = {{0, 144}, {1, 143}};
  for (const auto& o : iconOptions)
    if (m_toolbar->IsIconOptionAvailable(o[0])) m_iconCombo->addItem(Res(o[1]), o[0]);
  auto* textLabel = new QLabel(tr("Te&xt options:"), this);
  textLabel->setBuddy(m_textCombo);
  auto* iconLabel = new QLabel(tr("Ico&n options:"), this);
  iconLabel->setBuddy(m_iconCombo);
  auto* options = new QGridLayout;
  options->addWidget(textLabel, 0, 0);
  options->addWidget(m_textCombo, 0, 1);
  options->addWidget(iconLabel, 1, 0);
  options->addWidget(m_iconCombo, 1, 1);
  options->setColumnStretch(2, 1);

  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addLayout(options);

  SetTextOptions(m_toolbar->GetTextOptions(), true);
  SetIconOptions(m_toolbar->GetIconOptions(), true);
  Refill();

  connect(m_add, &QPushButton::clicked, this, &CCustomizeDialog::AddSelected);
  connect(m_remove, &QPushButton::clicked, this, &CCustomizeDialog::RemoveSelected);
  connect(m_up, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
  connect(m_down, &QPushButton::clicked, this, [this] { MoveSelected(1); });
  connect(reset, &QPushButton::clicked, this, &CCustomizeDialog::Reset);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_available, &QListWidget::currentRowChanged, this, &CCustomizeDialog::UpdateButtons);
  connect(m_current, &QListWidget::currentRowChanged, this, &CCustomizeDialog::UpdateButtons);
  connect(m_available, &QListWidget::itemDoubleClicked, this, &CCustomizeDialog::AddSelected);
  connect(m_current, &QListWidget::itemDoubleClicked, this, &CCustomizeDialog::RemoveSelected);
  connect(m_textCombo, &QComboBox::activated, this,
          [this](int i) { SetTextOptions(m_textCombo->itemData(i).toInt(), false); });
  connect(m_iconCombo, &QComboBox::activated, this,
          [this](int i) { SetIconOptions(m_iconCombo->itemData(i).toInt(), false); });
  UpdateButtons();
}

QSize CCustomizeDialog::GetButtonSize() const { return m_toolbar->GetImageSize() + QSize(6, 6); }

void CCustomizeDialog::SetTextOptions(int option, bool onlyInDialog) {
  if (onlyInDialog) {
    const int i = m_textCombo->findData(option);
    if (i >= 0) m_textCombo->setCurrentIndex(i);
  } else {
    m_toolbar->SetTextOptions(option, true);
  }
}

void CCustomizeDialog::SetIconOptions(int option, bool onlyInDialog) {
  if (onlyInDialog) {
    const int i = m_iconCombo->findData(option);
    if (i >= 0) m_iconCombo->setCurrentIndex(i);
  } else {
    m_toolbar->SetIconOptions(option, true);
  }
  // The list entries follow the toolbar's button height.
  if (m_available && m_current) Refill();
}

void CCustomizeDialog::Refill() {
  const QList<ToolBarButtonDef>& defs = m_toolbar->GetDefinitions();
  const QList<int>& current = m_toolbar->GetCurrentButtons();
  const QSize itemSize(0, GetButtonSize().height());
  const QString separatorText = tr("Separator");
  auto makeItem = [&](QListWidget* list, int index) {
    auto* item = new QListWidgetItem(list);
    item->setData(kRoleIndex, index);
    item->setSizeHint(itemSize);
    if (index < 0 || defs[index].IsSeparator()) {
      item->setText(separatorText);
    } else {
      item->setText(m_toolbar->GetButtonText(defs[index].command));
      item->setIcon(m_toolbar->GetButtonIcon(defs[index].image));
    }
  };
  const int availableRow = m_available->currentRow();
  const int currentRow = m_current->currentRow();
  m_available->clear();
  m_current->clear();
  m_available->setIconSize(m_toolbar->GetImageSize());
  m_current->setIconSize(m_toolbar->GetImageSize());
  makeItem(m_available, -1);  // a separator can always be added
  for (int i = 0; i < defs.size(); ++i)
    if (!defs[i].IsSeparator() && !current.contains(i)) makeItem(m_available, i);
  for (int index : current) makeItem(m_current, index);
  m_available->setCurrentRow(qMin(availableRow, m_available->count() - 1));
  m_current->setCurrentRow(qMin(currentRow, m_current->count() - 1));
  UpdateButtons();
}

void CCustomizeDialog::ApplyCurrent() {
  QList<int> buttons;
  for (int i = 0; i < m_current->count(); ++i) buttons.append(m_current->item(i)->data(kRoleIndex).toInt());
  m_toolbar->SetCurrentButtons(buttons);
}

void CCustomizeDialog::AddSelected() {
  QListWidgetItem* item = m_available->currentItem();
  if (!item) return;
  const int index = item->data(kRoleIndex).toInt();
  QList<int> buttons = m_toolbar->GetCurrentButtons();
  const int at = m_current->currentRow() < 0 ? int(buttons.size()) : m_current->currentRow();
  buttons.insert(at, index);
  m_toolbar->SetCurrentButtons(buttons);
  Refill();
  m_current->setCurrentRow(at);
}

void CCustomizeDialog::RemoveSelected() {
  const int row = m_current->currentRow();
  if (row < 0) return;
  QList<int> buttons = m_toolbar->GetCurrentButtons();
  buttons.removeAt(row);
  m_toolbar->SetCurrentButtons(buttons);
  Refill();
}

void CCustomizeDialog::MoveSelected(int delta) {
  const int row = m_current->currentRow();
  const int to = row + delta;
  if (row < 0 || to < 0 || to >= m_current->count()) return;
  QList<int> buttons = m_toolbar->GetCurrentButtons();
  buttons.move(row, to);
  m_toolbar->SetCurrentButtons(buttons);
  Refill();
  m_current->setCurrentRow(to);
}

void CCustomizeDialog::Reset() {
  m_toolbar->ResetToDefaults();
  SetTextOptions(m_toolbar->GetTextOptions(), true);
  SetIconOptions(m_toolbar->GetIconOptions(), true);
  Refill();
}

void CCustomizeDialog::UpdateButtons() {
  m_add->setEnabled(m_available->currentRow() >= 0);
  const int row = m_current->currentRow();
  m_remove->setEnabled(row >= 0);
  m_up->setEnabled(row > 0);
  m_down->setEnabled(row >= 0 && row + 1 < m_current->count());
}
