#include "ToolPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "RheDlgToolSheet.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "inspection/Tool.h"
#include "ui/framework/WindowHelpers.h"

namespace {

constexpr int IDS_NAME_BLANK = 40010;
constexpr int IDS_NAME_TAKEN = 40106;
constexpr int IDS_NAME_REFERENCED = 40107;

}  // namespace

CToolPage::CToolPage(int templateId, const QString& caption, CTool& tool, QWidget* parent)
    : CTipPropertyPage(templateId, caption, parent), m_tool(tool), m_matchSettings(tool.matchSettings.get()) {
  if (m_matchSettings) {
    m_name = m_matchSettings->name;
    m_snapshot.Assign(*m_matchSettings);
    m_snapshotRuleMask = m_matchSettings->ruleMask;
    m_matchSettings->changed = false;
  }
  m_decodeTimeout = tool.decodeTimeout;

  m_nameLabel = new QLabel(QStringLiteral("&Name:"), this);
  m_nameEdit = new QLineEdit(this);
  m_nameEdit->setAccessibleName(QStringLiteral("Name:"));
  m_nameLabel->setBuddy(m_nameEdit);
  SetControlId(m_nameEdit, kNameId);
  m_timeoutLabel = new QLabel(QStringLiteral("Decode &timeout (ms):"), this);
  m_timeoutEdit = new QLineEdit(this);
  m_timeoutEdit->setAccessibleName(QStringLiteral("Decode timeout (ms):"));
  m_timeoutLabel->setBuddy(m_timeoutEdit);
  SetControlId(m_timeoutEdit, kTimeoutId);
}

CToolPage::~CToolPage() = default;

void CToolPage::AddCommonFields(QGridLayout* grid, int row, int column) {
  if (!grid) return;
  grid->addWidget(m_nameLabel, row, column);
  grid->addWidget(m_nameEdit, row, column + 1);
  grid->addWidget(m_timeoutLabel, row + 1, column);
  grid->addWidget(m_timeoutEdit, row + 1, column + 1);
}

bool CToolPage::DoDataExchange(bool save) {
  DdxText(save, m_nameEdit, m_name);
  if (!DdxInt(save, m_timeoutEdit, m_decodeTimeout)) return false;
  if (!DdvMinMaxInt(save, m_timeoutEdit, m_decodeTimeout, kTimeoutMin, kTimeoutMax)) return false;
  if (save) return ValidateName();
  return true;
}

bool CToolPage::ValidateName() {
  if (m_name.isEmpty()) return FailWithId(IDS_NAME_BLANK, m_nameEdit);
  if (!m_matchSettings) return true;
  if (m_matchSettings->IsNameUsedByOther(m_name)) {
    QString text;
    FormatResString(text, IDS_NAME_TAKEN, m_name);
    return FailWith(text, m_nameEdit);
  }
  QString referencing;
  if (m_name != m_matchSettings->name && m_matchSettings->ListReferencingTools(referencing)) {
    // Only a warning: the rename goes ahead and the references stay as they are.
    QString text;
    FormatResString(text, IDS_NAME_REFERENCED, m_matchSettings->name, referencing);
    ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
  }
  return true;
}

void CToolPage::ApplyCommonFields(CTool& tool) {
  if (tool.matchSettings) tool.matchSettings->name = m_name;
  tool.decodeTimeout = m_decodeTimeout;
  if (RheDlgToolSheet* sheet = Sheet()) tool.fixedLength = sheet->GetFixedLength() != 0;
  // Applied: a later Apply that changes nothing finds nothing changed (and leaves the
  // tool-error registry alone).
  if (m_matchSettings) {
    m_snapshot.Assign(*m_matchSettings);
    m_snapshotRuleMask = m_matchSettings->ruleMask;
  }
}

bool CToolPage::HasUnappliedMatchChanges() const {
  return m_matchSettings && (*m_matchSettings != m_snapshot || m_matchSettings->ruleMask != m_snapshotRuleMask);
}

void CToolPage::PrepareApply(bool markLater) {
  if (markLater) SetModifiedLater(true);
  if (!m_matchSettings) return;
  // A renamed tool counts as changed too: the registry labels its columns with the name
  // and finds match tools by it.
  if (*m_matchSettings != m_snapshot || m_name != m_snapshot.name) m_matchSettings->changed = true;
}
