#pragma once
// The "Stop Cond" page of the tool sheet: the sequential-number check of the tool's reads
// (order, increment, empty slots, multi-feeds) and when the tool stops the machine
// (consecutive misreads, a mismatch or a failed rule). The page edits the tool's live
// match settings: what it saves is in the tool at once.
#include "BasePropertyPage.h"

class CTool;
class CToolMatchSettings;
class QCheckBox;
class QLineEdit;

class RheToolPageStop : public CTipPropertyPage {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 235;
  // The ranges the page takes. A multi-feed count below 1 would turn the multi-feed window
  // of the sequence check around; a negative misread count means nothing. The piece
  // increment may count down.
  static constexpr int kIncrementMin = -100000;
  static constexpr int kIncrementMax = 100000;
  static constexpr int kMaxMultiFeedsMin = 1;
  static constexpr int kMaxMultiFeedsMax = 1000;
  static constexpr int kMisreadStopMin = 0;
  static constexpr int kMisreadStopMax = 100000;

  explicit RheToolPageStop(CTool& tool, QWidget* parent = nullptr);

  QCheckBox* SequentialBox() const { return m_sequential; }
  QLineEdit* IncrementEdit() const { return m_increment; }
  QCheckBox* AllowEmptyBox() const { return m_allowEmpty; }
  QCheckBox* DivertMultiFeedsBox() const { return m_divertMultiFeeds; }
  QLineEdit* MaxMultiFeedsEdit() const { return m_maxMultiFeeds; }
  QLineEdit* MisreadStopEdit() const { return m_misreadStop; }
  QCheckBox* MismatchStopBox() const { return m_mismatchStop; }

  bool OnApply() override;

 protected:
  bool DoDataExchange(bool save) override;

 private:
  // The sequence controls follow "Enforce Sequential Order."; the mismatch box needs a
  // match tool or a rule.
  void UpdateEnabling();

  CToolMatchSettings* m_matchSettings;
  QCheckBox* m_sequential;
  QLineEdit* m_increment;
  QCheckBox* m_allowEmpty;
  QCheckBox* m_divertMultiFeeds;
  QLineEdit* m_maxMultiFeeds;
  QLineEdit* m_misreadStop;
  QCheckBox* m_mismatchStop;
};
