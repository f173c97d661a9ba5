#pragma once
// The base of a tool kind's page in the tool property sheet. It holds what every kind
// shows, the tool's name (control 1022) and its decode time-out in milliseconds (control
// 1023, 1 to 1000), checks the name when the page is saved, and keeps the tool's live
// match settings with a snapshot taken when the page was built and again after each
// apply, so that Apply can tell whether they changed since.
//
// A kind page builds its own controls and places the two common fields in its layout
// with AddCommonFields. Its DoDataExchange calls CToolPage::DoDataExchange first; its
// OnApply calls PrepareApply and then hands the page to the view's apply operation for
// its kind, which starts with ApplyCommonFields.
#include <QString>

#include "BasePropertyPage.h"
#include "inspection/ToolMatchSettings.h"

class CTool;
class QGridLayout;
class QLabel;
class QLineEdit;

class CToolPage : public CTipPropertyPage {
  Q_OBJECT
 public:
  static constexpr int kNameId = 1022;
  static constexpr int kTimeoutId = 1023;
  static constexpr int kTimeoutMin = 1;
  static constexpr int kTimeoutMax = 1000;

  // Takes the name from the tool's match settings and the time-out from the tool, and
  // snapshots the match settings (their changed flag is cleared).
  CToolPage(int templateId, const QString& caption, CTool& tool, QWidget* parent = nullptr);
  ~CToolPage() override;

  CTool& GetTool() const { return m_tool; }
  CToolMatchSettings* GetMatchSettings() const { return m_matchSettings; }
  const CToolMatchSettings& GetSnapshot() const { return m_snapshot; }

  // The page's values (what the controls held when the page was last saved).
  QString m_name;
  int m_decodeTimeout = 0;

  QLineEdit* NameEdit() const { return m_nameEdit; }
  QLineEdit* TimeoutEdit() const { return m_timeoutEdit; }
  QLabel* NameLabel() const { return m_nameLabel; }
  QLabel* TimeoutLabel() const { return m_timeoutLabel; }
  // Puts "Name:" with its edit in the row and "Decode timeout (ms):" with its edit in the
  // next row, labels in the column and edits in the one after it.
  void AddCommonFields(QGridLayout* grid, int row, int column = 0);

  // The first step of every apply operation of the view: the tool's match settings take
  // the page's name, the tool the page's decode time-out, and the tool's fixed-length
  // flag the sheet's value. The match settings as now applied become the snapshot the
  // next Apply compares with.
  void ApplyCommonFields(CTool& tool);

  // Whether the tool's match settings differ from what was last applied (or from what
  // they were when the page was built): the shared pages write into them whenever they
  // are left, so after "Cancel" this tells whether they left changes in the tool.
  bool HasUnappliedMatchChanges() const;

  // What a kind page's Apply does before it hands itself to the view: with markLater
  // the page marks itself modified again a moment later (so "Apply" stays available),
  // and the match settings' changed flag is set when they, or the page's name, differ
  // from the snapshot.
  void PrepareApply(bool markLater = true);

 protected:
  // Name and time-out, with the range check and, when saving, the name's checks.
  bool DoDataExchange(bool save) override;
  // The name's checks (not blank, no other tool's); false after the message.
  bool ValidateName();

 private:

  CTool& m_tool;
  CToolMatchSettings* m_matchSettings;
  CToolMatchSettings m_snapshot;
  // The rule mask is no part of the snapshot's comparison; it is kept beside it.
  QString m_snapshotRuleMask;
  QLabel* m_nameLabel;
  QLineEdit* m_nameEdit;
  QLabel* m_timeoutLabel;
  QLineEdit* m_timeoutEdit;
};
