#include "AccessibleNames.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace {
// Set on a control whose accessible name came from its label, so that a later text of the
// label replaces it while a name given by the program stays.
const char* const kNamedByLabel = "zvNamedByLabel";

void NameBuddy(const QLabel* label) {
  QWidget* buddy = label->buddy();
  // A label as buddy shows a value beside its caption: it reads as the value it shows.
  if (!buddy || qobject_cast<QLabel*>(buddy)) return;
  const QString name = TextWithoutMnemonics(label->text()).trimmed();
  if (name.isEmpty()) return;
  if (!buddy->accessibleName().isEmpty() && !buddy->property(kNamedByLabel).toBool()) return;
  buddy->setAccessibleName(name);
  buddy->setProperty(kNamedByLabel, true);
}
}  // namespace

QString TextWithoutMnemonics(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) {
      out += text[i];
    } else if (i + 1 < text.size()) {
      out += text[++i];  // the marked character, or the second '&' of "&&"
    }
  }
  return out;
}

void CAccessibleNames::Install() {
  static QPointer<CAccessibleNames> filter;
  if (filter || !qApp) return;
  filter = new CAccessibleNames(qApp);
  qApp->installEventFilter(filter);
}

void CAccessibleNames::NameLabelledControls(QWidget* widget) {
  if (!widget) return;
  if (auto* label = qobject_cast<QLabel*>(widget)) NameBuddy(label);
  for (const QLabel* label : widget->findChildren<QLabel*>()) NameBuddy(label);
}

bool CAccessibleNames::eventFilter(QObject* watched, QEvent* event) {
  // A label shows with its window or its page, before anyone can read its buddy's name.
  if (event->type() == QEvent::Show)
    if (auto* label = qobject_cast<QLabel*>(watched)) NameBuddy(label);
  return false;
}
