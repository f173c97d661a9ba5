#pragma once
// The Operator Login dialog: who operates the line. An editable list of the recent
// operators, most recent first; OK takes the name typed or chosen. A blank name is refused
// with a message and the dialog stays open. There is no Cancel: Escape and the window's
// close box do nothing, so the operator can leave the dialog only with a name. (The
// program itself may still close it when it shuts down; the dialog then ends rejected.)
//
// On OK the name moves to the top of the recent list, which is cut to 10 names.
#include <QStringList>

#include "ui/framework/DialogBase.h"

class QComboBox;
class QLabel;
class QPushButton;

class RheDlgOperatorLogin : public CDialogBase {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 230;
  static constexpr int kMaxRecent = 10;

  // recentOperators: the application's recent-operator list (read to fill the list and
  // rewritten on OK); not owned, may be null.
  RheDlgOperatorLogin(QStringList* recentOperators, QWidget* parent = nullptr);

  // The name chosen (after OK).
  QString GetOperatorName() const { return m_operatorName; }
  QComboBox* GetCombo() const { return m_combo; }

  void accept() override;
  void reject() override;

 protected:
  bool OnInitControls() override;
  void closeEvent(QCloseEvent* event) override;
  // Enter in the name logs in, as the OK button's default says: the editable list would
  // keep the key for itself (an offered name, selected whole, takes it as a completion).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QStringList* m_recent;
  QString m_operatorName;
  QComboBox* m_combo;
  QLabel* m_icon;
  QPushButton* m_ok;
};
