#pragma once
// The interfaces between a property grid and the objects whose values it shows.
#include <QColor>
#include <QFont>
#include <QString>

#include "core/IniFile.h"  // ZvColorRef

#include <vector>

class EPropRoot;
class EPropListCtrl;

// The owner of a set of properties: it fills the container and is asked before any of
// its values may be edited or changed.
class EPropOwner {
 public:
  EPropOwner() = default;
  EPropOwner(const EPropOwner&) = delete;
  EPropOwner& operator=(const EPropOwner&) = delete;
  // A list still showing this owner's items drops them (and any edit in progress,
  // uncommitted) so that it never calls back into an owner that is gone: a dialog that is
  // its own owner is destroyed before the grid among its child widgets.
  virtual ~EPropOwner();
  // Adds the owner's tabs and items.
  virtual void FillProperties(EPropRoot& container) = 0;
  // An item proposes a new value (the address of a temporary of the value's own type);
  // it is stored only when this returns true. After a committed in-place edit the item's
  // listener is also told, with a null new value; that answer is ignored.
  virtual bool AcceptChange(void* valueAddress, const void* newValue) = 0;
  // Whether the item bound to that address may be edited now.
  virtual bool IsValueEnabled(void* valueAddress) = 0;

 private:
  friend class EPropListCtrl;
  std::vector<EPropListCtrl*> m_lists;
};

// Told after a change made through the list; supplies the text of an empty tab.
class EPropObserver {
 public:
  virtual ~EPropObserver() = default;
  virtual void OnPropertyChanged() = 0;
  virtual void GetEmptyText(QString& out) = 0;
};

// What the comment pane shows.
class ECommentSource {
 public:
  virtual ~ECommentSource() = default;
  virtual QString GetCommentText(QString& name) {
    Q_UNUSED(name);
    return QString();
  }
};

// Edits an integer value in a window of its own; true when it changed it.
class EPropValueEditor {
 public:
  virtual ~EPropValueEditor() = default;
  virtual bool EditValue(int* valueAddress) = 0;
};

// The choosers behind the "..." buttons of the font, colour, file and folder items. The
// program uses Qt's dialogs; tests install their own.
class EPropDialogProvider {
 public:
  virtual ~EPropDialogProvider() = default;
  virtual bool ChooseFont(QFont& font) = 0;
  virtual bool ChooseColor(ZvColorRef& colour) = 0;
  virtual bool ChooseFile(const QString& filter, QString& path) = 0;
  virtual bool ChooseFolder(const QString& title, QString& path) = 0;
};

// Installs a provider (not owned); null restores Qt's dialogs.
void EPropSetDialogProvider(EPropDialogProvider* provider);
EPropDialogProvider& EPropDialogs();
