#pragma once
// A combo box as the tool settings fill it with tool names (IToolNameCombo).
#include <QComboBox>

#include "inspection/ToolMatchSettings.h"

class CToolNameComboAdapter : public IToolNameCombo {
 public:
  explicit CToolNameComboAdapter(QComboBox* combo) : m_combo(combo) {}
  void ResetContent() override { m_combo->clear(); }
  void AddString(const QString& text) override { m_combo->addItem(text); }
  void SetCurSel(int index) override { m_combo->setCurrentIndex(index); }
  int FindString(const QString& text) const override {
    // A name equal to the text wins over an earlier one that only begins with it, so
    // that "Code" never selects "Code2" listed before it.
    const int exact = m_combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (exact >= 0) return exact;
    for (int i = 0; i < m_combo->count(); ++i)
      if (m_combo->itemText(i).startsWith(text, Qt::CaseInsensitive)) return i;
    return -1;
  }
  void EnableWindow(bool enable) override { m_combo->setEnabled(enable); }

 private:
  QComboBox* m_combo;
};
