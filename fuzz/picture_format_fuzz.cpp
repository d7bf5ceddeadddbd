// The format checks alone, over any bytes: they must never read outside the
// data, and what they accept must be a picture of a size the program allows.

#include "platform/pictures/picture_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const wl::PictureFormat sniffed = wl::SniffPictureFormat(bytes);
    const wl::PictureInspection what = wl::InspectPicture(bytes);
    if (what.format == wl::PictureFormat::None)
        return 0;
    // Accepted data names the format it was sniffed as, at an allowed size, and
    // asks only for the headers that format can lack.
    if (what.format != sniffed || wl::PictureTooLarge(what.width, what.height))
        std::abort();
    if (what.missingHeaderBytes != 0 && what.missingHeaderBytes != 128 && what.missingHeaderBytes != 512)
        std::abort();
    if (what.pngHasExif && what.format != wl::PictureFormat::Png)
        std::abort();
    return 0;
}
