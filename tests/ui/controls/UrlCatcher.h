#pragma once
// Receives the URLs the desktop would open, so tests see what a click hands out
// without starting a browser.
#include <QList>
#include <QObject>
#include <QUrl>

class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void Open(const QUrl& url) { urls << url; }
};
