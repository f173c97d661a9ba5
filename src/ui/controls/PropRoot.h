#pragma once
// The container an owner fills: tabs, and in the current tab the items that bind the
// owner's variables. A nested object adds its items under a change listener of its own
// through AddObject. The container owns every tab and item.
#include <QFont>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

#include "NumericProperty.h"
#include "PropItems.h"

struct EPropTab {
  QString name;
  int image = -1;
  std::vector<std::unique_ptr<EBaseProperty>> items;
};

class EPropRoot {
 public:
  EPropRoot() = default;
  virtual ~EPropRoot();
  EPropRoot(const EPropRoot&) = delete;
  EPropRoot& operator=(const EPropRoot&) = delete;

  virtual EBaseProperty* AddProperty(EBaseProperty* item);
  virtual EStringProperty* AddString(EPropOwner* owner, const QString& name, QString* value, bool editable = true);
  virtual EStaticTextProperty* AddStaticText(EPropOwner* owner, const QString& name, const char* text, int length = 0);
  virtual EDoubleProperty* AddDouble(EPropOwner* owner, const QString& name, double* value, const QString& unit = QString(),
                                     double min = 0, double max = 0, bool editable = true);
  virtual EFloatProperty* AddFloat(EPropOwner* owner, const QString& name, float* value, const QString& unit = QString(),
                                   double min = 0, double max = 0, bool editable = true);
  virtual EIntFieldProperty* AddIntField(EPropOwner* owner, const QString& name, void* value, const QString& unit = QString(),
                                         bool editable = true, int min = 0, int max = 0);
  virtual EFontProperty* AddFont(EPropOwner* owner, const QString& name, QFont* value);
  virtual EColorProperty* AddColor(EPropOwner* owner, const QString& name, ZvColorRef* value, bool editable = true);
  virtual ECheckProperty* AddCheck(EPropOwner* owner, const QString& name, bool* value);
  virtual EMultiLineProperty* AddMultiLine(EPropOwner* owner, const QString& name, QString* value, bool editable = true);
  virtual EChoiceProperty* AddChoice(EPropOwner* owner, const QString& name, int* value);
  virtual EFileProperty* AddFile(EPropOwner* owner, const QString& name, QString* value, const QString& filter);
  virtual ECaptionProperty* AddCaption(EPropOwner* owner, const QString& name);
  virtual void AddObject(EPropOwner* listener, EPropOwner* provider);
  virtual void AddTab(const QString& name, int image = -1);
  virtual void SetDescription(const QString& text) { m_description = text; }
  virtual EFolderProperty* AddFolder(EPropOwner* owner, const QString& name, QString* value);

  void Clear();
  int GetTabCount() const { return int(m_tabs.size()); }
  const EPropTab* GetTab(int i) const { return m_tabs[size_t(i)].get(); }
  int GetCurrentTab() const { return m_currentTab; }
  void SetCurrentTab(int index);
  int GetItemCount() const;
  EBaseProperty* GetItem(int i) const;
  bool HasTabs() const { return m_hasTabs; }
  QString GetDescription() const { return m_description; }
  void SetCurrentLevel(int level) { m_currentLevel = level; }

 private:
  template <class T>
  T* Add(T* item) {
    AddProperty(item);
    return item;
  }

  int m_currentTab = -1;
  std::vector<std::unique_ptr<EPropTab>> m_tabs;
  bool m_hasTabs = false;
  int m_currentLevel = 0;
  std::deque<std::pair<EPropOwner*, EPropOwner*>> m_listeners;
  QString m_description;
};
