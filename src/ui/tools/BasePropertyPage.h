#pragma once
// The pages of the tool property sheet. CBasePropertyPage is one page of a sheet: a
// widget with its template id and caption, a tooltip window, a data exchange between its
// controls and the values behind them, the sheet's page protocol (activate, leave, apply)
// and a modified mark that can be set a few milliseconds later. CTipPropertyPage makes
// the tooltip live when the page first shows.
//
// Page protocol, driven by the sheet:
//   first shown      OnInitDialog (once): loads the controls (UpdateData(false))
//   shown            OnSetActive (every later time: loads the controls again)
//   left             OnKillActive: saves the controls (UpdateData(true)); false keeps
//                    the page shown
//   OK / Apply       OnKillActive of the shown page, then OnApply of every page that has
//                    been shown
// DoDataExchange(save) moves the values; when saving, a failed check shows its message
// (exclamation icon), puts the focus on the control and returns false.
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "ui/controls/PPToolTip.h"

class QAbstractButton;
class QLineEdit;
class QRadioButton;
class RheDlgToolSheet;

class CBasePropertyPage : public QWidget {
  Q_OBJECT
 public:
  // The id of the page's timer that sets the modified mark later.
  static constexpr int kModifiedTimerId = 1;
  // How long after SetModifiedLater(true) the page marks itself modified.
  static constexpr int kModifiedDelayMs = 5;

  CBasePropertyPage(int templateId, const QString& caption, QWidget* parent = nullptr);
  ~CBasePropertyPage() override;

  int GetTemplateId() const { return m_templateId; }
  const QString& GetCaption() const { return m_caption; }
  CPPToolTip& GetToolTip() { return m_tooltip; }

  // The sheet that holds the page (set when the sheet adds it); null before.
  RheDlgToolSheet* Sheet() const { return m_sheet; }
  void SetSheet(RheDlgToolSheet* sheet) { m_sheet = sheet; }

  // Whether OnInitDialog has run (the page has been shown once).
  bool IsCreated() const { return m_created; }
  // Runs OnInitDialog when it has not run yet. The sheet calls it when it first shows
  // the page. Returns what OnInitDialog returned (true when it had run before).
  bool EnsureCreated();

  // Moves data between the controls and the values: save true stores the controls'
  // values (false when a check failed), false loads the controls.
  bool UpdateData(bool save);

  // The page is shown (after OnInitDialog the first time): every later time it loads
  // its controls again from the values.
  virtual bool OnSetActive();
  // The page is about to be left (another page, OK, Apply): saves its data; false keeps
  // the page shown.
  virtual bool OnKillActive() { return UpdateData(true); }
  // OK or Apply: the page applies its values; false stops the apply with this page shown.
  virtual bool OnApply();
  // Cancel: nothing to undo by default.
  virtual void OnCancel() {}

  // The page's modified mark (which enables the sheet's "Apply").
  void SetModified(bool modified = true);
  bool IsModified() const { return m_modified; }
  // true: the page marks itself modified kModifiedDelayMs later (timer kModifiedTimerId);
  // false: the mark is cleared at once.
  virtual void SetModifiedLater(bool modified);
  bool IsModifiedLaterPending() const { return m_modifiedTimer.isActive(); }
  // The timer's handler: timer kModifiedTimerId marks the page modified and stops.
  // Tests call it to fire the timer without waiting.
  void OnTimer(int id);

  // Exchange helpers the pages share. The integer exchange takes a whole decimal number
  // with blanks around it and refuses anything else with "Please enter an integer.".
  static void DdxText(bool save, QLineEdit* edit, QString& value);
  static bool DdxInt(bool save, QLineEdit* edit, int& value);
  // The range check after an integer exchange (saving only): "Please enter an integer
  // between %1 and %2.".
  static bool DdvMinMaxInt(bool save, QLineEdit* edit, int value, int minimum, int maximum);
  static void DdxCheck(bool save, QAbstractButton* box, int& value);
  static void DdxCheck(bool save, QAbstractButton* box, bool& value);
  // A group of radio buttons in order; the value is the index of the checked one (-1
  // when none).
  static void DdxRadio(bool save, const std::vector<QRadioButton*>& group, int& value);
  // Shows the text with the exclamation icon, focuses the control (selecting an edit's
  // text) and returns false.
  static bool FailWith(const QString& text, QWidget* control);
  static bool FailWithId(int stringId, QWidget* control);

 signals:
  void modifiedChanged(bool modified);

 protected:
  // Runs once, when the page is first shown: loads the page's data.
  virtual bool OnInitDialog();
  // Moves the page's data (see UpdateData); the default has nothing to move.
  virtual bool DoDataExchange(bool save);

 private:
  int m_templateId;
  QString m_caption;
  RheDlgToolSheet* m_sheet = nullptr;
  CPPToolTip m_tooltip;
  QTimer m_modifiedTimer;
  bool m_created = false;
  bool m_initResult = true;
  bool m_modified = false;
  bool m_firstSetActive = true;
};

// A page whose tooltip is live: created for the page when it first shows, staying up
// for a minute. Every page of the tool sheet derives from it.
class CTipPropertyPage : public CBasePropertyPage {
  Q_OBJECT
 public:
  using CBasePropertyPage::CBasePropertyPage;

 protected:
  bool OnInitDialog() override;
};
