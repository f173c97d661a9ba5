#pragma once
// A text of the program's own files that the engine holds against reads (a tool's mask,
// rule mask and rule value, the key field mask), kept beside its form as a read holds it
// (BytesOfFileText). The form is worked out when it is first asked for after the text
// changed (a job loaded, a tool page applied), so a read costs a comparison of the text
// with the one converted last, never a conversion.
//
// Use:
//   CFileTextAsRead m_ruleValueAsRead;
//   const QString& value = m_ruleValueAsRead.Of(ruleValue);
//
// Not thread-safe: the owner's thread only (the tools' settings live on the
// user-interface thread).
#include <QString>

class CFileTextAsRead {
 public:
  // text as it meets reads; the reference stays valid until the next call.
  const QString& Of(const QString& text) const;

 private:
  mutable QString m_text;
  mutable QString m_asRead;
  mutable bool m_made = false;
};
