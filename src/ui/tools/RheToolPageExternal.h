#pragma once
// The page of an external reader's tool in the tool sheet: the name, the decode time-out
// and "Log reads". Its Apply hands it to the view's ApplyExternalPage.
#include "ToolPage.h"

class IToolPageHost;
class QCheckBox;

class RheToolPageExternal : public CToolPage {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 1339;

  RheToolPageExternal(IToolPageHost* view, CTool& tool, QWidget* parent = nullptr);

  void LoadFromTool(const CTool& tool);

  int m_logReads = 0;

  QCheckBox* LogReadsBox() const { return m_logBox; }

  bool OnApply() override;

 protected:
  bool DoDataExchange(bool save) override;

 private:
  IToolPageHost* m_view;
  QCheckBox* m_logBox;
};
