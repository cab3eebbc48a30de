#pragma once
// The web page of the single sign-on browser. The identity provider's pages are outside the
// program: they may lead the browser to web addresses only (http and https; the frames within a
// page also to "about:" pages), never to local files, inline data or other programs' schemes,
// and a page can read no local file.
#include <QWebEnginePage>

class SsoWebPage : public QWebEnginePage {
public:
    explicit SsoWebPage(QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};
