#include "signin/browser/SsoWebPage.h"

#include <QUrl>
#include <QWebEngineSettings>

SsoWebPage::SsoWebPage(QObject* parent) : QWebEnginePage(parent)
{
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
}

bool SsoWebPage::acceptNavigationRequest(const QUrl& url, NavigationType /*type*/, bool isMainFrame)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        return true;
    // A frame's blank page is part of how pages are built; the page itself never goes there.
    return !isMainFrame && scheme == QLatin1String("about");
}
