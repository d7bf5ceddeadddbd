/*
 * Keeps one file type set for pictures in a module-level reference: _Initialize builds it from a
 * fixed list of fourteen extensions, AllSupport hands out that same reference, and Release drops
 * it so that AllSupport returns nil again.
 */
#include "app/file_types_pics.h"

namespace wordlark::FileTypesPics {

namespace {
wl::Ref<wl::FileType> g_allSupport;
} // namespace

void _Initialize()
{
    g_allSupport = std::make_shared<wl::FileType>();
    g_allSupport->Name("Image/All");
    g_allSupport->Extensions(".jfif;.jpe;.jpeg;.jpg;.png;.gif;.tif;.tiff;.mac;.pict;.pic;.pct;.bmp;.dib");
    g_allSupport->MacType("");
    g_allSupport->MacCreator("");
    g_allSupport->Operator_Convert();
}

void Release() { g_allSupport.reset(); }

wl::Ref<wl::FileType> AllSupport() { return g_allSupport; }

} // namespace wordlark::FileTypesPics
