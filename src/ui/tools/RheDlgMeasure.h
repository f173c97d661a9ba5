#pragma once
// "Measure": a length measured on the OMR threshold dialog's image, in pixels, and five
// buttons that write it into one size field of the OMR page each (length, minimum and
// maximum bar height, minimum and maximum bar width). After every write the threshold
// dialog evaluates its image again with the new limits; the dialog stays open so that one
// measurement can set several fields. The length box may be edited before a button is
// pressed; what is no integer is refused.
//
// The page keeps what the buttons wrote; the tool gets it when the page is applied.
#include <QString>
#include <array>

#include "ui/framework/DialogBase.h"

class QLineEdit;
class QPushButton;
class RheDlgOmrThreshold;

class RheDlgMeasure : public CDialogBase {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 240;
  static constexpr int kLengthBoxId = 1266;

  // One Set button: its id, caption and the page's size field it writes.
  struct SetButton {
    int id;
    const char* caption;
    int pageField;
  };
  static constexpr int kButtonCount = 5;
  static const std::array<SetButton, kButtonCount>& Buttons();

  // The owner sets the length before running the dialog.
  explicit RheDlgMeasure(RheDlgOmrThreshold* owner);
  ~RheDlgMeasure() override;

  // The measured length in pixels.
  int m_length = 0;

  // A Set button's action by its id: the box checked, the page field written, the owner's
  // image evaluated again; false when the box or the page refused.
  bool OnSet(int buttonId);

  QLineEdit* GetLengthBox() const { return m_lengthBox; }
  QPushButton* GetButton(int id) const;
  QPushButton* GetOkButton() const { return m_okButton; }

 protected:
  bool OnInitControls() override;

 private:
  bool UpdateData(bool save);

  RheDlgOmrThreshold* m_owner;
  QLineEdit* m_lengthBox = nullptr;
  QPushButton* m_buttons[kButtonCount] = {};
  QPushButton* m_okButton = nullptr;
};
