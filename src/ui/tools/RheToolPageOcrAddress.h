#pragma once
// The OCR address page of the tool sheet. An OCR address tool reads one line of an address
// block with a trained binary font and compares chosen data-file fields with it. Unlike
// the other kind pages its settings sit in a property grid with a comment pane (name,
// time-out, address line, data fields, the match rules, the reading limits and the
// switches); the threshold item's button opens the OCR address threshold dialog, and
// "Train / Test..." opens the modeless train/decode dialog on the selected camera's image.
//
// The page owns its own binary OCR engine (made when the page is first shown), which the
// train/decode and threshold dialogs read with. The camera panel fills the page's values
// from the tool (LoadFromTool); the page's Apply hands it to the view's
// ApplyOcrAddressPage, which copies the values into the tool under the application lock.
#include <QPointer>
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "ToolPage.h"
#include "inspection/ToolGeometry.h"
#include "ui/controls/PropOwner.h"

class CProOcrBinary2;
class COcrAddressTool;
class COcrFontGroup;
class EBaseProperty;
class EPropCtrl;
class IToolPageHost;
class QLineEdit;
class QPushButton;
class RheDlgOcrAddressTrainDecode;

class RheToolPageOcrAddress : public CToolPage, public EPropOwner, public EPropValueEditor {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 261;
  static constexpr int kGridPlaceholderId = 1309;
  static constexpr int kTrainTestId = 1098;
  static constexpr int kMinScoreMin = 10;
  static constexpr int kMinScoreMax = 100;
  static constexpr int kPassRateMin = 10;
  static constexpr int kPassRateMax = 100;
  // The texts of the grid items (name and comment pairs) and of the save checks.
  static constexpr int kItemTextsString = 40090;
  static constexpr int kInvalidValueString = 40093;
  static constexpr int kNoImageString = 40096;

  RheToolPageOcrAddress(IToolPageHost* view, CTool& tool, QWidget* parent = nullptr);
  ~RheToolPageOcrAddress() override;

  // The tool's values into the page's, with its search rectangle and its flag.
  void LoadFromTool(const COcrAddressTool& tool);

  // The data-field list as the grid shows it: the numbers plus 1, joined by ",".
  static QString FormatDataFields(const std::vector<int>& fields);
  // Reads the grid's text into the list (each piece a whole decimal number from 1 to
  // maximum, stored less 1); false, with the list as it was, when any piece is bad or the
  // text is empty (a tool without data fields could never match a record).
  static bool ParseDataFields(const QString& text, int maximum, std::vector<int>& fields);
  // The comment of a grid item: piece n of the item texts, with a range filled in.
  static QString ItemText(int piece);

  // The threshold dialog wrote the threshold into the page: the grid shows it, and with
  // apply the page is applied at once.
  void OnThresholdChanged(bool apply);
  // The train/decode dialog trained the font: the glyph grid is filled again (keeping its
  // selection) and the tools reading the font file are prepared again.
  void OnFontTrained();
  // "Train / Test...": saves the page, then brings the open train/decode dialog to the top
  // or opens one on the selected camera's current image.
  void OnTrainTest();
  // The train/decode dialog is going.
  void OnTrainDialogDestroyed(RheDlgOcrAddressTrainDecode* dialog);

  bool OnApply() override;

  // EPropOwner: the grid's items; every change is allowed.
  void FillProperties(EPropRoot& container) override;
  bool AcceptChange(void*, const void*) override { return true; }
  bool IsValueEnabled(void*) override { return true; }
  // EPropValueEditor: the threshold item's button.
  bool EditValue(int* valueAddress) override;

  // The page's values besides the name and time-out.
  int m_lineNumber = 1;
  std::vector<int> m_dataFields;  // record fields from 0
  QString m_dataFieldsText;
  bool m_caseSens = false;
  bool m_commonSubs = true;
  int m_minimumScore = 75;
  int m_passRate = 100;
  int m_threshold = 75;
  int m_maxGapVert = 0;
  int m_maxGapHorz = 0;
  double m_minScale = 0.8;
  double m_maxScale = 1.5;
  double m_aspectTolerance = 50.0;
  bool m_logReads = false;
  bool m_outlineRead = false;
  bool m_showThreshImg = false;
  QString m_fontFile;
  bool m_searchRectActive = false;
  CRect m_searchRect;

  IToolPageHost* GetView() const { return m_view; }
  CProOcrBinary2* GetEngine() const { return m_engine.get(); }
  EPropCtrl* GetGrid() const { return m_grid; }
  // The grid item bound to a value of the page; null when none.
  EBaseProperty* ItemOf(const void* value) const;
  RheDlgOcrAddressTrainDecode* GetTrainDialog() const;
  QPushButton* TrainTestButton() const { return m_trainTestButton; }
  COcrFontGroup* FontGroup() const { return m_fontGroup; }

 protected:
  bool OnInitDialog() override;
  bool DoDataExchange(bool save) override;

 private:
  // A failed save check: the message, the offending item selected.
  bool FailOnItem(const QString& text, const void* value);
  // The grid's open in-place edit shows the page's value again.
  void RefreshGrid();

  IToolPageHost* m_view;
  std::unique_ptr<CProOcrBinary2> m_engine;
  QPointer<RheDlgOcrAddressTrainDecode> m_trainDialog;
  EPropCtrl* m_grid = nullptr;
  std::map<const void*, EBaseProperty*> m_items;
  COcrFontGroup* m_fontGroup = nullptr;
  QPushButton* m_trainTestButton = nullptr;
};
