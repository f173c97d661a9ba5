#include "FileTextAsRead.h"

#include "TextUtil.h"

const QString& CFileTextAsRead::Of(const QString& text) const {
  if (!m_made || m_text != text) {
    m_text = text;
    m_asRead = BytesOfFileText(text);
    m_made = true;
  }
  return m_asRead;
}
