#include "RheDlgMeasure.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "BasePropertyPage.h"
#include "RheDlgOmrThreshold.h"
#include "RheToolPageOmrBarCode.h"
#include "ui/framework/WindowHelpers.h"

const std::array<RheDlgMeasure::SetButton, RheDlgMeasure::kButtonCount>& RheDlgMeasure::Buttons() {
  using P = RheToolPageOmrBarCode;
  static constexpr std::array<SetButton, kButtonCount> buttons{{
      {1350, "Set length", P::kLengthId},
      {1351, "Set min height", P::kHeightMinId},
      {1354, "Set max height", P::kHeightMaxId},
      {1356, "Set min width", P::kWidthMinId},
      {1355, "Set max width", P::kWidthMaxId},
  }};
  return buttons;
}

RheDlgMeasure::RheDlgMeasure(RheDlgOmrThreshold* owner) : CDialogBase(kTemplateId, owner), m_owner(owner) {
  setWindowTitle(tr("Measure"));
  m_restorePlacement = false;
}

RheDlgMeasure::~RheDlgMeasure() = default;

QPushButton* RheDlgMeasure::GetButton(int id) const {
  for (int i = 0; i < kButtonCount; ++i)
    if (Buttons()[size_t(i)].id == id) return m_buttons[i];
  return nullptr;
}

bool RheDlgMeasure::OnInitControls() {
  auto* label = new QLabel(tr("Length (pixels):"), this);
  m_lengthBox = new QLineEdit(this);
  m_lengthBox->setAccessibleName(tr("Length (pixels):"));
  SetControlId(m_lengthBox, kLengthBoxId);
  label->setBuddy(m_lengthBox);
  auto* lengthRow = new QHBoxLayout;
  lengthRow->addWidget(label);
  lengthRow->addWidget(m_lengthBox);

  auto* buttonGrid = new QGridLayout;
  for (int i = 0; i < kButtonCount; ++i) {
    const SetButton& b = Buttons()[size_t(i)];
    auto* button = new QPushButton(tr(b.caption), this);
    button->setAccessibleName(button->text());
    button->setAutoDefault(false);
    SetControlId(button, b.id);
    // Length alone in the first row; heights, then widths, side by side.
    if (i == 0)
      buttonGrid->addWidget(button, 0, 0, 1, 2);
    else
      buttonGrid->addWidget(button, 1 + (i - 1) / 2, (i - 1) % 2);
    const int id = b.id;
    connect(button, &QPushButton::clicked, this, [this, id] { OnSet(id); });
    m_buttons[i] = button;
  }
  m_okButton = new QPushButton(tr("OK"), this);
  m_okButton->setAccessibleName(m_okButton->text());
  m_okButton->setDefault(true);
  SetControlId(m_okButton, 1);
  connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
  auto* okRow = new QHBoxLayout;
  okRow->addStretch(1);
  okRow->addWidget(m_okButton);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lengthRow);
  layout->addLayout(buttonGrid);
  layout->addLayout(okRow);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  UpdateData(false);
  return true;
}

bool RheDlgMeasure::UpdateData(bool save) { return CBasePropertyPage::DdxInt(save, m_lengthBox, m_length); }

bool RheDlgMeasure::OnSet(int buttonId) {
  int field = 0;
  for (const SetButton& b : Buttons())
    if (b.id == buttonId) field = b.pageField;
  if (!field || !m_lengthBox || !UpdateData(true)) return false;
  RheToolPageOmrBarCode* page = m_owner ? m_owner->GetPage() : nullptr;
  if (!page || !page->SetMeasuredField(field, m_length)) return false;
  m_owner->Evaluate();
  return true;
}
