#include "DlgOperatorLogin.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/framework/ProgramIcons.h"
#include "ui/framework/WindowHelpers.h"

RheDlgOperatorLogin::RheDlgOperatorLogin(QStringList* recentOperators, QWidget* parent)
    : CDialogBase(kTemplateId, parent), m_recent(recentOperators) {
  setWindowTitle(tr("Operator Login"));
  m_icon = new QLabel(this);
  m_icon->setPixmap(GetProgramPixmap(ProgramIcon::Operator, 32));
  auto* label = new QLabel(tr("&Operator:"), this);
  m_combo = new QComboBox(this);
  m_combo->setEditable(true);
  m_combo->setInsertPolicy(QComboBox::NoInsert);
  m_combo->setMinimumContentsLength(24);
  m_combo->setAccessibleName(tr("Operator:"));
  label->setBuddy(m_combo);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  m_ok = buttons->button(QDialogButtonBox::Ok);
  m_ok->setDefault(true);
  m_combo->installEventFilter(this);
  if (m_combo->lineEdit()) m_combo->lineEdit()->installEventFilter(this);
  connect(buttons, &QDialogButtonBox::accepted, this, &RheDlgOperatorLogin::accept);
  auto* grid = new QGridLayout(this);
  grid->addWidget(m_icon, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(label, 0, 1);
  grid->addWidget(m_combo, 1, 1);
  grid->addWidget(buttons, 2, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  m_restoreSize = false;
}

bool RheDlgOperatorLogin::OnInitControls() {
  m_combo->clear();
  if (m_recent) m_combo->addItems(*m_recent);
  m_combo->setCurrentIndex(m_combo->count() > 0 ? 0 : -1);
  m_combo->setFocus();
  if (m_combo->lineEdit()) m_combo->lineEdit()->selectAll();
  return false;
}

void RheDlgOperatorLogin::accept() {
  // Blanks around a name are no part of it; a name of blanks only is blank.
  const QString name = m_combo->currentText().trimmed();
  if (name.isEmpty()) {
    FailDdxWithMessage(QStringLiteral("Invalid operator.\n\nOperator cannot be blank.\nYou must enter an operator."),
                       m_combo, true);
    return;
  }
  m_operatorName = name;
  // The name goes to the top of the list, once; the application's list follows the
  // combo's entries, at most 10.
  const int found = m_combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (found >= 0) m_combo->removeItem(found);
  m_combo->insertItem(0, name);
  m_combo->setCurrentIndex(0);
  if (m_recent) {
    QStringList entries;
    for (int i = 0; i < m_combo->count() && entries.size() < kMaxRecent; ++i) entries << m_combo->itemText(i);
    *m_recent = entries;
  }
  CDialogBase::accept();
}

bool RheDlgOperatorLogin::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == m_combo || watched == m_combo->lineEdit())) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // With the list dropped down, Enter picks the entry (the list's own window takes it).
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      m_ok->click();
      return true;
    }
  }
  return CDialogBase::eventFilter(watched, event);
}

// Escape does nothing: the operator must give a name.
void RheDlgOperatorLogin::reject() {}

void RheDlgOperatorLogin::closeEvent(QCloseEvent* event) {
  // The close box does nothing either; a close asked by the program (it shuts down) ends
  // the dialog without a name.
  if (event->spontaneous()) {
    event->ignore();
    return;
  }
  done(QDialog::Rejected);
  event->accept();
}
