#include "PropRoot.h"

EPropRoot::~EPropRoot() { Clear(); }

EBaseProperty* EPropRoot::AddProperty(EBaseProperty* item) {
  if (!item) return nullptr;
  if (m_tabs.empty()) {
    AddTab(QStringLiteral("Default"), -1);
    m_hasTabs = false;
  }
  item->SetLevel(m_currentLevel);
  item->SetListener(m_listeners.empty() ? nullptr : m_listeners.back().first);
  m_tabs[size_t(m_currentTab)]->items.emplace_back(item);
  return item;
}

EStringProperty* EPropRoot::AddString(EPropOwner* owner, const QString& name, QString* value, bool editable) {
  return Add(new EStringProperty(owner, name, value, editable));
}

EStaticTextProperty* EPropRoot::AddStaticText(EPropOwner* owner, const QString& name, const char* text, int length) {
  return Add(new EStaticTextProperty(owner, name, text, length));
}

EDoubleProperty* EPropRoot::AddDouble(EPropOwner* owner, const QString& name, double* value, const QString& unit,
                                      double min, double max, bool editable) {
  return Add(new EDoubleProperty(owner, name, value, unit, min, max, editable));
}

EFloatProperty* EPropRoot::AddFloat(EPropOwner* owner, const QString& name, float* value, const QString& unit, double min,
                                    double max, bool editable) {
  return Add(new EFloatProperty(owner, name, value, unit, min, max, editable));
}

EIntFieldProperty* EPropRoot::AddIntField(EPropOwner* owner, const QString& name, void* value, const QString& unit,
                                          bool editable, int min, int max) {
  return Add(new EIntFieldProperty(owner, name, value, unit, editable, min, max, 4, true));
}

EFontProperty* EPropRoot::AddFont(EPropOwner* owner, const QString& name, QFont* value) {
  return Add(new EFontProperty(owner, name, value));
}

EColorProperty* EPropRoot::AddColor(EPropOwner* owner, const QString& name, ZvColorRef* value, bool editable) {
  return Add(new EColorProperty(owner, name, value, editable));
}

ECheckProperty* EPropRoot::AddCheck(EPropOwner* owner, const QString& name, bool* value) {
  return Add(new ECheckProperty(owner, name, value));
}

EMultiLineProperty* EPropRoot::AddMultiLine(EPropOwner* owner, const QString& name, QString* value, bool editable) {
  return Add(new EMultiLineProperty(owner, name, value, editable));
}

EChoiceProperty* EPropRoot::AddChoice(EPropOwner* owner, const QString& name, int* value) {
  return Add(new EChoiceProperty(owner, name, value));
}

EFileProperty* EPropRoot::AddFile(EPropOwner* owner, const QString& name, QString* value, const QString& filter) {
  return Add(new EFileProperty(owner, name, value, filter));
}

ECaptionProperty* EPropRoot::AddCaption(EPropOwner* owner, const QString& name) {
  return Add(new ECaptionProperty(owner, name));
}

EFolderProperty* EPropRoot::AddFolder(EPropOwner* owner, const QString& name, QString* value) {
  return Add(new EFolderProperty(owner, name, value));
}

void EPropRoot::AddObject(EPropOwner* listener, EPropOwner* provider) {
  if (!listener || !provider) return;
  m_listeners.emplace_back(listener, provider);
  provider->FillProperties(*this);
  m_listeners.pop_back();
}

void EPropRoot::AddTab(const QString& name, int image) {
  auto tab = std::make_unique<EPropTab>();
  tab->name = name;
  tab->image = image;
  m_tabs.push_back(std::move(tab));
  m_currentTab = int(m_tabs.size()) - 1;
  m_hasTabs = true;
}

void EPropRoot::Clear() {
  m_tabs.clear();
  m_currentTab = -1;
  m_hasTabs = false;
  m_currentLevel = 0;
  m_description.clear();
}

void EPropRoot::SetCurrentTab(int index) {
  const int n = int(m_tabs.size());
  if (n == 0) {
    m_currentTab = -1;
    return;
  }
  int r = index % n;
  if (r < 0) r += n;
  m_currentTab = r;
}

int EPropRoot::GetItemCount() const {
  if (m_tabs.empty() || m_currentTab < 0) return 0;
  return int(m_tabs[size_t(m_currentTab)]->items.size());
}

EBaseProperty* EPropRoot::GetItem(int i) const {
  const int n = GetItemCount();
  if (n == 0) return nullptr;
  int r = i % n;
  if (r < 0) r += n;
  return m_tabs[size_t(m_currentTab)]->items[size_t(r)].get();
}
