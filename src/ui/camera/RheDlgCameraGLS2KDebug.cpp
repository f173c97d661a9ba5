#include "RheDlgCameraGLS2KDebug.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

RheDlgCameraGLS2KDebug::RheDlgCameraGLS2KDebug(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("GigE LS 2k Details:"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setWindowIcon(QApplication::windowIcon());
  m_edit = new QPlainTextEdit(this);
  m_edit->setReadOnly(true);
  m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  m_edit->setAccessibleName(tr("Details"));
  m_edit->setMinimumSize(420, 480);
  auto* close = new QPushButton(tr("Close"), this);
  // The calibration button of the window is kept hidden and disabled.
  m_calibrate = new QPushButton(tr("Calibrate"), this);
  m_calibrate->setEnabled(false);
  m_calibrate->hide();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_calibrate);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_edit, 1);
  layout->addLayout(buttons);
  connect(close, &QPushButton::clicked, this, &RheDlgCameraGLS2KDebug::reject);
  // The clipboard collects the blocks shown from now on.
  if (QClipboard* clipboard = QApplication::clipboard()) clipboard->clear();
}

void RheDlgCameraGLS2KDebug::ShowText(const QString& text) {
  if (!isVisible()) show();
  m_edit->setPlainText(text);
  if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(clipboard->text() + "\r\n" + text);
}

QString RheDlgCameraGLS2KDebug::GetText() const { return m_edit->toPlainText(); }

void RheDlgCameraGLS2KDebug::reject() { hide(); }
