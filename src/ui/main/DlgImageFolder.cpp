#include "DlgImageFolder.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryFile>

#include "ui/framework/WindowHelpers.h"

RheDlgImageFolder::RheDlgImageFolder(const QString& baseFolder, QWidget* parent)
    : CDialogBase(kTemplateId, parent), m_baseFolder(baseFolder) {
  setWindowTitle(tr("Image Folder"));
  auto* label = new QLabel(tr("&Folder:"), this);
  m_edit = new QLineEdit(this);
  m_edit->setMinimumWidth(360);
  m_edit->setAccessibleName(tr("Folder:"));
  label->setBuddy(m_edit);
  m_browse = new QPushButton(tr("&Browse..."), this);
  connect(m_browse, &QPushButton::clicked, this, &RheDlgImageFolder::OnBrowse);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &RheDlgImageFolder::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &RheDlgImageFolder::reject);
  auto* grid = new QGridLayout(this);
  grid->addWidget(label, 0, 0);
  grid->addWidget(m_edit, 0, 1);
  grid->addWidget(m_browse, 0, 2);
  grid->addWidget(buttons, 1, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  m_restoreSize = false;
}

void RheDlgImageFolder::SetFolder(const QString& folder) {
  m_folder = folder;
  m_edit->setText(QDir::toNativeSeparators(folder));
}

void RheDlgImageFolder::OnBrowse() {
  const QString chosen = QFileDialog::getExistingDirectory(this, tr("Select root folder for images."), m_edit->text(),
                                                           QFileDialog::ShowDirsOnly);
  // A cancelled browser leaves the text as it was.
  if (!chosen.isEmpty()) m_edit->setText(QDir::toNativeSeparators(chosen));
}

QString RheDlgImageFolder::CheckFolder(const QString& folder) {
  const QFileInfo info(folder);
  if (info.exists() && !info.isDir()) return tr("It is a file, not a folder.");
  if (!info.exists() && !QDir().mkpath(folder)) return tr("It cannot be created.");
  // Writable in fact, not only by its permissions: a snapshot file must be creatable.
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("zentrova-XXXXXX.tmp")));
  if (!probe.open()) return tr("It cannot be written.");
  return {};
}

void RheDlgImageFolder::accept() {
  const QString text = QDir::fromNativeSeparators(m_edit->text().trimmed());
  if (text.isEmpty()) {
    FailDdxWithMessage(tr("The image folder cannot be blank."), m_edit, true);
    return;
  }
  const QString folder = QDir::cleanPath(QDir(m_baseFolder).absoluteFilePath(text));
  const QString problem = CheckFolder(folder);
  if (!problem.isEmpty()) {
    FailDdxWithMessage(tr("Unable to save images in the folder\n\n\"%1\"\n\n%2").arg(QDir::toNativeSeparators(folder), problem),
                       m_edit, true);
    return;
  }
  m_folder = folder;
  CDialogBase::accept();
}
