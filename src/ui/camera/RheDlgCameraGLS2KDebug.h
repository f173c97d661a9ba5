#pragma once
// "GigE LS 2k Details:": the network line-scan camera's status block and image-stream
// statistics as text, shown on request (Ctrl+Alt+0 in the camera's property dialog) and
// then followed every second while it stays visible. Every text shown is also appended to
// the clipboard, so the blocks seen while the window lives can be pasted together.
// "Close" and Esc hide it; it lives as long as its property dialog.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class RheDlgCameraGLS2KDebug : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 278;

  explicit RheDlgCameraGLS2KDebug(QWidget* parent = nullptr);

  // Shows the window and replaces its text; the text is appended to the clipboard's.
  void ShowText(const QString& text);
  QString GetText() const;
  QPlainTextEdit* GetEdit() const { return m_edit; }

  void reject() override;

 private:
  QPlainTextEdit* m_edit;
  QPushButton* m_calibrate;
};
