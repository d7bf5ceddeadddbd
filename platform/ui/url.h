#pragma once
// Opening a web address in the user's browser, behind a seam that tests replace.

#include <memory>
#include <string>

namespace wl {

// Opens `url` with the desktop's usual opener; never through a shell. The
// caller learns nothing of the outcome.
void ShowURL(const std::string& url);

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void Open(const std::string& url) = 0;
};

// Replaces the opener (null restores the desktop's).
void SetUrlOpener(std::shared_ptr<UrlOpener> opener);

} // namespace wl
