#include "OcrTrainText.h"

#include <QCoreApplication>

#include "vision/OcrFont.h"
#include "vision/ProOcr.h"

QString OcrComposeTrainText(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

QString OcrTrainRefusal(const QString& text) {
  // A pair of surrogates is one character; a lone half comes as U+FFFD, which no glyph
  // can be labelled with either.
  for (const char32_t c : text.toUcs4()) {
    if (CProOcrBinaryBase::IsTrainableChar(c)) continue;
    return QCoreApplication::translate("OcrTrain", "Unable to train font.\n\nThe font cannot hold the character %1.")
        .arg(QString::fromStdString(CProOcrFont::DescribeChar(c)));
  }
  return QString();
}
