#pragma once
// The rows of the property list. Every item is bound to one variable of its owner by
// address; it measures and draws its value cell, says which in-place controls it needs
// (an edit, a "..." button, or neither), and turns edited text, a button command, a
// click or the Space key into a proposed value that its owner must accept before it is
// stored through the address.
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

#include "PropOwner.h"

#include <QPushButton>
#include <QWidget>

#include "PropWnd.h"

class QPainter;
class QLabel;
class QPlainTextEdit;

class EBaseProperty {
 public:
  EBaseProperty(EPropOwner* owner, const QString& name, void* valueAddress, bool editable);
  virtual ~EBaseProperty();
  EBaseProperty(const EBaseProperty&) = delete;
  EBaseProperty& operator=(const EBaseProperty&) = delete;

  // A button or menu command with the given control id; true when the value changed.
  virtual bool OnCommand(EPropWnd* list, int id);
  virtual QString GetName() const { return m_name; }
  virtual int GetValueWidth(const QFontMetrics& fm) const;
  virtual int GetDefaultHeight() const { return 100; }
  virtual int GetHeight(const QFontMetrics& fm) const { return GetDefaultHeight(); }
  virtual void Draw(QPainter& p, EPropWnd* list);
  virtual void CreateControls(EPropWnd* list) {}
  virtual bool ApplyEditText() { return false; }
  virtual void DestroyControls() {}
  virtual bool OnClick(EPropWnd* list, int x, int y) { return false; }
  virtual bool IsEnabled() const;
  virtual bool IsSelectable() const { return true; }
  virtual ZvColorRef GetBackColor(const EPropWnd* list) const;
  virtual bool GetNumber(double* out) const { return false; }
  virtual QString GetSortText() const { return QString(); }
  virtual bool IsGreater(const EBaseProperty* other) const;
  virtual bool OnSpace() { return false; }
  virtual void SetComment(const QString& comment) { m_comment = comment; }
  virtual QString GetComment() const { return m_comment; }

  // Set by the container and the list.
  void SetListener(EPropOwner* listener) { m_listener = listener; }
  EPropOwner* GetListener() const { return m_listener; }
  EPropOwner* GetOwner() const { return m_owner; }
  void* GetValueAddress() const { return m_value; }
  bool IsEditable() const { return m_editable; }
  bool AreControlsCreated() const { return m_controlsCreated; }
  void SetLevel(int level) { m_level = level; }
  int GetLevel() const { return m_level; }
  void SetExpanded(bool expanded) { m_expanded = expanded; }
  bool IsExpanded() const { return m_expanded; }
  void SetHasChildren(bool has) { m_hasChildren = has; }
  bool HasChildren() const { return m_hasChildren; }
  void SetRowRect(const QRect& r) { m_rowRect = r; }
  const QRect& GetRowRect() const { return m_rowRect; }
  void SetExpandBox(const QRect& r) { m_expandBox = r; }
  const QRect& GetExpandBox() const { return m_expandBox; }

 protected:
  // Asks the owner to accept the value at newValue for the bound variable; true when it
  // may be stored.
  bool Propose(const void* newValue) const;

  QString m_name;
  bool m_editable;
  bool m_controlsCreated = false;
  EPropOwner* m_owner;
  EPropOwner* m_listener = nullptr;
  QRect m_rowRect;
  void* m_value;
  int m_level = 0;
  bool m_expanded = false;
  bool m_hasChildren = false;
  QRect m_expandBox;
  QString m_comment;
};

// Items with a value: an icon part, a text part and a button part.
class EIconTextButtonProperty : public EBaseProperty {
 public:
  using EBaseProperty::EBaseProperty;
  ~EIconTextButtonProperty() override;

  int GetValueWidth(const QFontMetrics& fm) const override;
  int GetHeight(const QFontMetrics& fm) const override;
  void Draw(QPainter& p, EPropWnd* list) override;
  void CreateControls(EPropWnd* list) override;
  void DestroyControls() override;
  QString GetSortText() const override { return GetTextValue(); }

  virtual int GetIconWidth() const { return 0; }
  virtual bool HasButton() const { return false; }
  virtual void DrawIcon(QPainter& p, EPropWnd* list, const QRect& r);
  virtual QString GetTextValue() const;
  virtual bool HasEdit() const { return false; }

  EPropEdit* GetEdit() const { return m_edit; }
  QPushButton* GetButton() const { return m_button; }
  const QRect& GetTextRect() const { return m_textRect; }
  const QRect& GetIconRect() const { return m_iconRect; }
  const QRect& GetButtonRect() const { return m_buttonRect; }
  QString GetStartText() const { return m_startText; }
  void SetAlignment(int alignment) { m_alignment = alignment; }

 protected:
  // The in-place edit's text (empty when there is none).
  QString EditText() const;

  int m_buttonWidth = 20;
  int m_iconWidth = 0;
  int m_alignment = 0;
  QPointer<EPropEdit> m_edit;
  QPointer<QPushButton> m_button;
  QRect m_iconRect, m_textRect, m_buttonRect;
  QString m_startText;
  EPropWnd* m_list = nullptr;
};

// --- Kinds ---------------------------------------------------------------------------------

class EStringProperty : public EIconTextButtonProperty {
 public:
  EStringProperty(EPropOwner* owner, const QString& name, QString* value, bool editable)
      : EIconTextButtonProperty(owner, name, value, editable) {}
  QString GetTextValue() const override;
  bool HasEdit() const override { return m_value != nullptr; }
  bool ApplyEditText() override;

 protected:
  QString* Value() const { return static_cast<QString*>(m_value); }
};

// Text from a character buffer: the first length characters (up to the terminator when
// length is 0 or less, and never past it); never editable.
class EStaticTextProperty : public EIconTextButtonProperty {
 public:
  EStaticTextProperty(EPropOwner* owner, const QString& name, const char* text, int length);
  QString GetTextValue() const override;
  bool IsEnabled() const override { return false; }

 private:
  const char* m_text;
  int m_length;
};

class EMultiLineProperty;

// The editor behind a multi-line item's button: a framed window with a multi-line edit,
// OK and Cancel. It deletes itself when closed.
class EPropTextPopup : public QWidget {
 public:
  EPropTextPopup(EMultiLineProperty* item, EPropWnd* list, const QString& caption, const QString& text,
                 const QPoint& corner);
  QString Text() const;
  void Detach() { m_item = nullptr; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  EMultiLineProperty* m_item;
  QPlainTextEdit* m_edit;
  QLabel* m_bar;
  QPushButton* m_ok;
  QPushButton* m_cancel;
};

// Multi-line text: shown on one row with "<>" for every line break, edited in a popup.
class EMultiLineProperty : public EIconTextButtonProperty {
 public:
  EMultiLineProperty(EPropOwner* owner, const QString& name, QString* value, bool editable)
      : EIconTextButtonProperty(owner, name, value, editable) {}
  ~EMultiLineProperty() override;
  QString GetTextValue() const override;
  bool HasButton() const override { return true; }
  bool OnCommand(EPropWnd* list, int id) override;
  bool ApplyEditText() override;
  void DestroyControls() override;
  EPropTextPopup* GetPopup() const { return m_popup; }
  // The popup's OK: proposes its text; the popup closes either way.
  bool ApplyPopupText();

 private:
  QPointer<EPropTextPopup> m_popup;
  EPropWnd* m_popupList = nullptr;
  bool m_lastPopupStored = false;
};

// A value chosen from a menu of entries.
class EChoiceProperty : public EIconTextButtonProperty {
 public:
  EChoiceProperty(EPropOwner* owner, const QString& name, int* value)
      : EIconTextButtonProperty(owner, name, value, true) {}
  void AddEntry(const QString& text, int value);
  void AddSeparator();  // before the next entry
  QString GetTextValue() const override;
  bool HasButton() const override { return true; }
  bool OnCommand(EPropWnd* list, int id) override;
  // The entries as the menu lists them: texts, with an empty string for a separator.
  QStringList MenuTexts() const;

 private:
  QStringList m_texts;
  std::vector<int> m_values;
  std::vector<int> m_separators;
};

class EFontProperty : public EIconTextButtonProperty {
 public:
  EFontProperty(EPropOwner* owner, const QString& name, QFont* value)
      : EIconTextButtonProperty(owner, name, value, true) {}
  QString GetTextValue() const override;
  bool HasButton() const override { return true; }
  bool OnCommand(EPropWnd* list, int id) override;
};

// A colour as "red,green,blue" with a swatch.
class EColorProperty : public EIconTextButtonProperty {
 public:
  EColorProperty(EPropOwner* owner, const QString& name, ZvColorRef* value, bool editable)
      : EIconTextButtonProperty(owner, name, value, editable) {}
  QString GetTextValue() const override;
  int GetIconWidth() const override { return 13; }
  void DrawIcon(QPainter& p, EPropWnd* list, const QRect& r) override;
  bool HasEdit() const override { return true; }
  bool HasButton() const override { return true; }
  bool ApplyEditText() override;
  bool OnCommand(EPropWnd* list, int id) override;
};

class ECheckProperty : public EIconTextButtonProperty {
 public:
  ECheckProperty(EPropOwner* owner, const QString& name, bool* value)
      : EIconTextButtonProperty(owner, name, value, true) {}
  QString GetTextValue() const override { return QString(); }
  int GetIconWidth() const override { return 13; }
  int GetHeight(const QFontMetrics&) const override { return 19; }
  void DrawIcon(QPainter& p, EPropWnd* list, const QRect& r) override;
  bool OnClick(EPropWnd* list, int x, int y) override;
  bool OnSpace() override;
  // The 13 x 13 check image for a state.
  static QImage CheckImage(bool enabled, bool set);

 private:
  bool Toggle();
};

class EFileProperty : public EStringProperty {
 public:
  EFileProperty(EPropOwner* owner, const QString& name, QString* value, const QString& filter)
      : EStringProperty(owner, name, value, true), m_filter(filter) {}
  bool HasButton() const override { return true; }
  bool OnCommand(EPropWnd* list, int id) override;

 private:
  QString m_filter;
};

class EFolderProperty : public EStringProperty {
 public:
  EFolderProperty(EPropOwner* owner, const QString& name, QString* value) : EStringProperty(owner, name, value, true) {}
  bool HasButton() const override { return true; }
  bool OnCommand(EPropWnd* list, int id) override;
};

// An integer edited by an editor of the owner's own.
class EIntProperty : public EIconTextButtonProperty {
 public:
  EIntProperty(EPropOwner* owner, EPropValueEditor* editor, const QString& name, int* value)
      : EIconTextButtonProperty(owner, name, value, true), m_editor(editor) {}
  QString GetTextValue() const override;
  bool HasButton() const override { return true; }
  bool OnCommand(EPropWnd* list, int id) override;
  bool ApplyEditText() override { return true; }

 private:
  EPropValueEditor* m_editor;
};

// A darker band with a name (a thin separator when the name is empty); never selectable.
class ECaptionProperty : public EBaseProperty {
 public:
  ECaptionProperty(EPropOwner* owner, const QString& name) : EBaseProperty(owner, name, nullptr, false) {}
  int GetHeight(const QFontMetrics&) const override { return m_name.isEmpty() ? 5 : 19; }
  int GetValueWidth(const QFontMetrics&) const override { return 50; }
  ZvColorRef GetBackColor(const EPropWnd* list) const override;
  void Draw(QPainter& p, EPropWnd* list) override;
  bool IsSelectable() const override { return false; }
};

// Draws a stored image (width, height, then 0x00RRGGBB pixels, top row first) at its own
// size at (0, 0) or stretched into a target rectangle.
struct EPropImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  QImage ToImage() const;
};
void EPropDrawImage(QPainter& p, const EPropImage& image, const QRect* target = nullptr);
