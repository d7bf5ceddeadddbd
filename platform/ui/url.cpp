#include "platform/ui/url.h"

#include <QDesktopServices>
#include <QUrl>

namespace wl {

namespace {
std::shared_ptr<UrlOpener>& Opener()
{
    static std::shared_ptr<UrlOpener> opener;
    return opener;
}
} // namespace

void ShowURL(const std::string& url)
{
    if (auto opener = Opener()) {
        opener->Open(url);
        return;
    }
    // Qt hands the address to xdg-open as one argument, with no shell between.
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (parsed.isValid())
        QDesktopServices::openUrl(parsed);
}

void SetUrlOpener(std::shared_ptr<UrlOpener> opener) { Opener() = std::move(opener); }

} // namespace wl
