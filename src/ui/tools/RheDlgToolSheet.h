#pragma once
// The modal property sheet in which one tool is set up: the page of the tool's kind (and
// a second one for OCR tools), then the shared "Match", "Stop Cond" and "Rules" pages,
// with "OK", "Cancel" and "Apply".
//
// The caller (the camera panel) builds the kind page and the sheet, fills the kind page
// from the tool, runs the sheet with exec() and destroys the sheet before the page; the
// kind and extra pages stay the caller's (the sheet hands them back when it goes). The
// kind page reaches the tool only through its OnApply; the shared pages write into the
// tool's live match settings whenever they save, so what they saved stays even after
// "Cancel".
//
// The sheet has no parent window; it does not keep the program running once the main
// window has closed.
#include <QDialog>
#include <QString>
#include <vector>

class CBasePropertyPage;
class CTipPropertyPage;
class CTool;
class CToolPage;
class QPushButton;
class QTabWidget;
class RheToolPageMask;
class RheToolPageStop;
class RheToolRules;

class RheDlgToolSheet : public QDialog {
  Q_OBJECT
 public:
  // Fixed-length caption format and the plain caption of the Match page's box.
  static constexpr int IDS_FIXED_LENGTH_FORMAT = 40104;

  // Caption from the string table; pages in order: kind page, extra page (when given),
  // "Match", "Stop Cond", "Rules" (the last three built here with the tool).
  RheDlgToolSheet(int captionId, CTool* tool, CToolPage* kindPage, CTipPropertyPage* extraPage = nullptr);
  ~RheDlgToolSheet() override;

  CTool* GetTool() const { return m_tool; }
  CToolPage* GetKindPage() const { return m_kindPage; }
  CTipPropertyPage* GetExtraPage() const { return m_extraPage; }
  RheToolPageMask* GetMatchPage() const { return m_matchPage; }
  RheToolPageStop* GetStopPage() const { return m_stopPage; }
  RheToolRules* GetRulesPage() const { return m_rulesPage; }

  // The tool's fixed-length flag as edited on the Match page (0 or 1); copied from the
  // tool when the sheet is built and written into it by the kind page's apply.
  int GetFixedLength() const { return m_fixedLength; }
  void SetFixedLength(int value) { m_fixedLength = value != 0 ? 1 : 0; }
  // The caption of the Match page's fixed-length box.
  const QString& GetFixedLengthCaption() const { return m_fixedLengthCaption; }
  void SetFixedLengthCaption(const QString& caption) { m_fixedLengthCaption = caption; }

  // Pages in their order.
  int GetPageCount() const { return int(m_pages.size()); }
  CBasePropertyPage* GetPage(int index) const;
  int GetPageIndex(const CBasePropertyPage* page) const;
  int GetActiveIndex() const { return m_activeIndex; }
  CBasePropertyPage* GetActivePage() const { return GetPage(m_activeIndex); }
  // Shows another page the way a click on its tab does: the shown page saves its data
  // first and may refuse to be left. True when the page is shown.
  bool SetActivePage(int index);
  bool SetActivePage(CBasePropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

  // The "Apply" button's work: the shown page saves its data, then every page that has
  // been shown applies; afterwards no page is marked modified. False when a page
  // refused (that page is then shown).
  bool Apply();
  // "Apply" is enabled while any page is marked modified. Pages call it when their mark
  // changes.
  void UpdateApplyButton();

  QPushButton* OkButton() const { return m_ok; }
  QPushButton* CancelButton() const { return m_cancel; }
  QPushButton* ApplyButton() const { return m_apply; }
  QTabWidget* Tabs() const { return m_tabs; }

 public slots:
  void accept() override;
  void reject() override;

 protected:
  // Runs once when the sheet first shows: the first page is shown and marked modified.
  virtual bool OnInitDialog();
  void showEvent(QShowEvent* event) override;
  // Adds a page at the end, setting its sheet back-pointer.
  void AddPage(CBasePropertyPage* page);

 private:
  void OnTabChanged(int index);
  void ShowPage(int index);

  CTool* m_tool;
  CToolPage* m_kindPage;
  CTipPropertyPage* m_extraPage;
  RheToolPageMask* m_matchPage = nullptr;
  RheToolPageStop* m_stopPage = nullptr;
  RheToolRules* m_rulesPage = nullptr;
  std::vector<CBasePropertyPage*> m_pages;
  int m_fixedLength = 0;
  QString m_fixedLengthCaption;
  QTabWidget* m_tabs = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_apply = nullptr;
  int m_activeIndex = -1;
  bool m_switching = false;
  bool m_initialised = false;
};
