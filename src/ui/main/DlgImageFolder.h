#pragma once
// The Image Folder dialog: the root folder under which camera snapshots are saved (the
// image saver starts a new run folder in it). "Browse..." picks a folder; OK takes the
// text. A relative text is taken in the program folder. OK refuses a folder that is blank,
// cannot be created or cannot be written, with a message naming the folder, and the dialog
// stays open: the saver never gets a folder it cannot save into.
#include <QString>

#include "ui/framework/DialogBase.h"

class QLineEdit;
class QPushButton;

class RheDlgImageFolder : public CDialogBase {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 228;

  // baseFolder: where a relative folder text is taken (the program folder).
  explicit RheDlgImageFolder(const QString& baseFolder, QWidget* parent = nullptr);

  // The folder text: set before the dialog runs, read after OK (absolute then).
  void SetFolder(const QString& folder);
  QString GetFolder() const { return m_folder; }
  QLineEdit* GetEdit() const { return m_edit; }
  QPushButton* GetBrowseButton() const { return m_browse; }

  // Why the folder cannot take snapshots (it is created when missing); empty when it can.
  static QString CheckFolder(const QString& absoluteFolder);

  void accept() override;

 private:
  void OnBrowse();

  QString m_baseFolder;
  QString m_folder;
  QLineEdit* m_edit;
  QPushButton* m_browse;
};
