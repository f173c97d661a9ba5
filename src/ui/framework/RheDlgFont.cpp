#include "RheDlgFont.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QInputMethod>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "core/StringTable.h"
#include "ui/framework/WindowHelpers.h"

QString& RheDlgFont::SampleText() {
  static QString text;
  return text;
}

QString RheDlgFont::InputLocaleText() {
  const QLocale locale = QGuiApplication::inputMethod() ? QGuiApplication::inputMethod()->locale() : QLocale();
  QString format;
  LoadResString(format, 40079);
  QString text;
  FormatString(text, format.toUtf8().constData(), QLocale::languageToString(locale.language()));
  return text;
}

QFont RheDlgFont::FontFromPoints(const CFontRecord& record) {
  QFont font = QApplication::font();
  if (!record.faceName.isEmpty()) font.setFamily(record.faceName);
  font.setPointSizeF(record.height > 0 ? std::min(record.height, 400) : 8);
  if (record.weight > 0) font.setWeight(QFont::Weight(std::clamp<int>(int(record.weight), 1, 1000)));
  font.setItalic(record.italic != 0);
  font.setUnderline(record.underline != 0);
  font.setStrikeOut(record.strikeOut != 0);
  return font;
}

RheDlgFont::RheDlgFont(QWidget* parent, const CFontRecord* initial) : QFontDialog(parent) {
  SetControlId(this, kTemplateId);
  setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::ScalableFonts);
  if (initial) m_base = *initial;
  setCurrentFont(initial ? FontFromPoints(*initial) : FontFromPoints(CFontRecord{8, 400, 0, 0, 0, 0, QString()}));

  // The sample becomes a text to type into, under the input-language label.
  for (QGroupBox* box : findChildren<QGroupBox*>()) {
    auto* line = box->findChild<QLineEdit*>();
    if (!line || !box->layout()) continue;
    line->hide();
    // The label above the text, both as wide as the box (the box lays its own sample
    // out in a row, which left the text a narrow column).
    auto* column = new QWidget(box);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    m_sampleLabel = new QLabel(column);
    SetControlId(m_sampleLabel, 1297);
    m_sample = new QPlainTextEdit(column);
    SetControlId(m_sample, 1295);
    m_sample->setMinimumHeight(60);
    m_sampleLabel->setBuddy(m_sample);
    columnLayout->addWidget(m_sampleLabel);
    columnLayout->addWidget(m_sample, 1);
    box->layout()->addWidget(column);
    break;
  }
  if (!m_sample) {
    // A toolkit without a sample box: the sample goes below the dialog's own controls.
    m_sampleLabel = new QLabel(this);
    m_sample = new QPlainTextEdit(this);
    m_sampleLabel->setBuddy(m_sample);
    if (layout()) {
      layout()->addWidget(m_sampleLabel);
      layout()->addWidget(m_sample);
    }
  }
  if (auto* buttons = findChild<QDialogButtonBox*>()) {
    QPushButton* apply = buttons->addButton(QStringLiteral("&Apply"), QDialogButtonBox::ApplyRole);
    SetControlId(apply, 1296);
    apply->setAutoDefault(false);
    connect(apply, &QPushButton::clicked, this, &RheDlgFont::OnApply);
  }
  connect(this, &QFontDialog::currentFontChanged, this, [this](const QFont& font) { m_sample->setFont(font); });
  if (QInputMethod* input = QGuiApplication::inputMethod())
    connect(input, &QInputMethod::localeChanged, this, [this] { QTimer::singleShot(100, this, [this] { UpdateLocaleLabel(); }); });
  m_sample->setFont(currentFont());
}

RheDlgFont::~RheDlgFont() = default;

void RheDlgFont::showEvent(QShowEvent* event) {
  QFontDialog::showEvent(event);
  if (m_started) return;
  m_started = true;
  if (SampleText().isEmpty()) LoadResString(SampleText(), 40078);
  m_sample->setPlainText(SampleText());
  m_sample->setFont(currentFont());
  UpdateLocaleLabel();
}

bool RheDlgFont::event(QEvent* event) {
  // Every activation shows the input language again (it may have changed elsewhere).
  if (event->type() == QEvent::WindowActivate) UpdateLocaleLabel();
  return QFontDialog::event(event);
}

void RheDlgFont::UpdateLocaleLabel() {
  if (m_sampleLabel) m_sampleLabel->setText(InputLocaleText());
}

CFontRecord RheDlgFont::GetCurrentFontInPoints() const {
  const QFont font = currentFont();
  CFontRecord record = m_base;
  double points = font.pointSizeF();
  if (points <= 0 && font.pixelSize() > 0) points = font.pixelSize() * 72.0 / 96.0;
  record.height = std::abs(int(std::lround(points)));
  record.weight = unsigned(font.weight());
  record.italic = font.italic() ? 1 : 0;
  record.underline = font.underline() ? 1 : 0;
  record.strikeOut = font.strikeOut() ? 1 : 0;
  record.faceName = font.family();
  return record;
}

void RheDlgFont::OnApply() {
  if (m_apply) m_apply(GetCurrentFontInPoints());
}

void RheDlgFont::done(int result) {
  SampleText() = m_sample->toPlainText();
  QFontDialog::done(result);
}
