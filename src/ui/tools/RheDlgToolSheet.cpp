#include "RheDlgToolSheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "BasePropertyPage.h"
#include "RheToolPageMask.h"
#include "RheToolPageStop.h"
#include "RheToolRules.h"
#include "ToolPage.h"
#include "core/StringTable.h"
#include "inspection/Tool.h"

RheDlgToolSheet::RheDlgToolSheet(int captionId, CTool* tool, CToolPage* kindPage, CTipPropertyPage* extraPage)
    : QDialog(nullptr), m_tool(tool), m_kindPage(kindPage), m_extraPage(extraPage) {
  // Without a parent the sheet would otherwise count as a last window of its own.
  setAttribute(Qt::WA_QuitOnClose, false);
  setModal(true);
  QString caption;
  LoadResString(caption, captionId);
  setWindowTitle(caption);
  setAccessibleName(caption);
  setWindowIcon(QApplication::windowIcon());

  m_tabs = new QTabWidget(this);
  m_ok = new QPushButton(QStringLiteral("OK"), this);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_apply = new QPushButton(QStringLiteral("&Apply"), this);
  m_ok->setAccessibleName(QStringLiteral("OK"));
  m_cancel->setAccessibleName(QStringLiteral("Cancel"));
  m_apply->setAccessibleName(QStringLiteral("Apply"));
  m_ok->setDefault(true);
  m_ok->setAutoDefault(true);
  m_cancel->setAutoDefault(false);
  m_apply->setAutoDefault(false);
  m_apply->setEnabled(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  buttons->addWidget(m_apply);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs, 1);
  layout->addLayout(buttons);

  LoadResString(m_fixedLengthCaption, IDS_FIXED_LENGTH_FORMAT);
  AddPage(m_kindPage);
  AddPage(m_extraPage);
  if (m_tool) {
    // The shared pages belong to the sheet (children of its tab widget).
    m_matchPage = new RheToolPageMask(*m_tool);
    m_stopPage = new RheToolPageStop(*m_tool);
    m_rulesPage = new RheToolRules(*m_tool);
    AddPage(m_matchPage);
    AddPage(m_stopPage);
    AddPage(m_rulesPage);
  }
  if (m_tool) m_fixedLength = m_tool->fixedLength ? 1 : 0;

  connect(m_tabs, &QTabWidget::currentChanged, this, &RheDlgToolSheet::OnTabChanged);
  connect(m_ok, &QPushButton::clicked, this, &RheDlgToolSheet::accept);
  connect(m_cancel, &QPushButton::clicked, this, &RheDlgToolSheet::reject);
  connect(m_apply, &QPushButton::clicked, this, [this] { Apply(); });
}

RheDlgToolSheet::~RheDlgToolSheet() {
  // The kind and extra pages belong to the caller: they leave the tab widget before it
  // deletes its children. Every page forgets the sheet.
  for (CBasePropertyPage* page : m_pages) {
    disconnect(page, nullptr, this, nullptr);
    page->SetSheet(nullptr);
    if (page == m_kindPage || page == m_extraPage) {
      const int index = m_tabs->indexOf(page);
      if (index >= 0) m_tabs->removeTab(index);
      page->hide();
      page->setParent(nullptr);
    }
  }
}

void RheDlgToolSheet::AddPage(CBasePropertyPage* page) {
  if (!page) return;
  page->SetSheet(this);
  m_pages.push_back(page);
  // A caller's page that goes before the sheet leaves the sheet's list with it.
  connect(page, &QObject::destroyed, this, [this, page] {
    const int index = GetPageIndex(page);
    if (index == m_activeIndex)
      m_activeIndex = -1;
    else if (index >= 0 && index < m_activeIndex)
      --m_activeIndex;
    m_pages.erase(std::remove(m_pages.begin(), m_pages.end(), page), m_pages.end());
    if (page == m_kindPage) m_kindPage = nullptr;
    if (page == m_extraPage) m_extraPage = nullptr;
  });
  m_switching = true;
  m_tabs->addTab(page, page->GetCaption());
  m_switching = false;
}

CBasePropertyPage* RheDlgToolSheet::GetPage(int index) const {
  return index >= 0 && size_t(index) < m_pages.size() ? m_pages[size_t(index)] : nullptr;
}

int RheDlgToolSheet::GetPageIndex(const CBasePropertyPage* page) const {
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (m_pages[i] == page) return int(i);
  return -1;
}

void RheDlgToolSheet::showEvent(QShowEvent* event) {
  if (!m_initialised) {
    m_initialised = true;
    OnInitDialog();
  }
  QDialog::showEvent(event);
}

bool RheDlgToolSheet::OnInitDialog() {
  if (m_pages.empty()) return true;
  ShowPage(0);
  // "Apply" is available from the start.
  if (CBasePropertyPage* active = GetActivePage()) active->SetModified(true);
  return true;
}

void RheDlgToolSheet::ShowPage(int index) {
  CBasePropertyPage* page = GetPage(index);
  if (!page) return;
  m_switching = true;
  m_tabs->setCurrentIndex(index);
  m_switching = false;
  m_activeIndex = index;
  if (!page->IsCreated()) page->EnsureCreated();
  page->OnSetActive();
}

void RheDlgToolSheet::OnTabChanged(int index) {
  if (m_switching || index == m_activeIndex) return;
  // The tab has moved already: it goes back until the shown page agrees to be left.
  const int wanted = index;
  m_switching = true;
  m_tabs->setCurrentIndex(m_activeIndex);
  m_switching = false;
  SetActivePage(wanted);
}

bool RheDlgToolSheet::SetActivePage(int index) {
  if (!GetPage(index)) return false;
  if (index == m_activeIndex) return true;
  if (CBasePropertyPage* active = GetActivePage()) {
    if (!active->OnKillActive()) return false;
  }
  ShowPage(index);
  return true;
}

bool RheDlgToolSheet::Apply() {
  if (CBasePropertyPage* active = GetActivePage()) {
    if (!active->OnKillActive()) return false;
  }
  for (size_t i = 0; i < m_pages.size(); ++i) {
    CBasePropertyPage* page = m_pages[i];
    if (!page->IsCreated()) continue;
    if (!page->OnApply()) {
      if (int(i) != m_activeIndex) ShowPage(int(i));
      return false;
    }
  }
  // The apply is complete: no page is modified any more (a page that wants "Apply"
  // back has asked to be marked again a moment later).
  for (CBasePropertyPage* page : m_pages) page->SetModified(false);
  UpdateApplyButton();
  return true;
}

void RheDlgToolSheet::UpdateApplyButton() {
  bool any = false;
  for (CBasePropertyPage* page : m_pages) any = any || page->IsModified();
  if (m_apply) m_apply->setEnabled(any);
}

void RheDlgToolSheet::accept() {
  if (!Apply()) return;
  QDialog::accept();
}

void RheDlgToolSheet::reject() {
  for (CBasePropertyPage* page : m_pages)
    if (page->IsCreated()) page->OnCancel();
  QDialog::reject();
}
