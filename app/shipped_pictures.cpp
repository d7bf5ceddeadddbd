#include "app/shipped_pictures.h"

#include "platform/files/files.h"

namespace wordlark::global {

namespace {

// The cache stays empty until a read succeeds, so a missing file is looked for
// again on every call.
wl::Ref<wl::Picture> Shipped(wl::Ref<wl::Picture>& cache, const char* fileName)
{
    if (cache)
        return cache;
    auto folder = wl::ResourcesFolder();
    if (!folder)
        return nullptr;
    cache = wl::Deref(folder->Child(fileName), fileName).OpenAsPicture();
    return cache;
}

wl::Ref<wl::Picture> g_addPicture;
wl::Ref<wl::Picture> g_logo;

} // namespace

wl::Ref<wl::Picture> AddPicture() { return Shipped(g_addPicture, "AddPicture.JPG"); }

wl::Ref<wl::Picture> WLKLogoSM() { return Shipped(g_logo, "WLKLogoSM.jpg"); }

void ResetShippedPicturesForTesting()
{
    g_addPicture.reset();
    g_logo.reset();
}

} // namespace wordlark::global
