#pragma once
// The font dialog of the data-file grid: the toolkit's font dialog (scalable fonts, with
// strike-out and underline) whose sample is a text the operator types into, under a label
// that names the keyboard's input language, and with an "Apply" button that sets the
// grid's font without closing the dialog. The sample text outlives the dialog: whatever
// it holds when the dialog closes (OK or Cancel) shows again the next time, "Enter Sample
// Text Here" when it is empty. Fonts are handed in and out with their height in points,
// as the user-interface state file keeps them.
#include <QFontDialog>
#include <QPointer>
#include <functional>

#include "core/SystemConfig.h"

class QLabel;
class QPlainTextEdit;

class RheDlgFont : public QFontDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 205;

  // initial: the font to start from (height in points); null for the toolkit's default
  // font at 8 points.
  explicit RheDlgFont(QWidget* parent = nullptr, const CFontRecord* initial = nullptr);
  ~RheDlgFont() override;

  // "Apply": called with the dialog's current font (height in points).
  void SetApplyHandler(std::function<void(const CFontRecord&)> handler) { m_apply = std::move(handler); }
  // The current font with its height in points (never negative).
  CFontRecord GetCurrentFontInPoints() const;
  // A stored record as a font (height in points; 0 gives 8 points).
  static QFont FontFromPoints(const CFontRecord& record);

  QPlainTextEdit* GetSampleEdit() const { return m_sample; }
  QLabel* GetSampleLabel() const { return m_sampleLabel; }
  // The text that shows in the sample the next time the dialog opens.
  static QString& SampleText();
  // The label's text for the current input language.
  static QString InputLocaleText();

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void OnApply();
  void UpdateLocaleLabel();

  QPlainTextEdit* m_sample = nullptr;
  QLabel* m_sampleLabel = nullptr;
  std::function<void(const CFontRecord&)> m_apply;
  CFontRecord m_base;
  bool m_started = false;
};
