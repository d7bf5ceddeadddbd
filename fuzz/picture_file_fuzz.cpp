// Whole picture data through the reading path, as a chosen file or data from
// elsewhere arrives: the format checks, then Qt's or ImageMagick's decoder.

#include "fuzz_support.h"

#include "platform/pictures/picture.h"

#include <QImage>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    wlfuzz::StartHeadless(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto picture = wl::Picture::FromData(wlfuzz::AsString(data, size));
    if (!picture)
        return 0;
    if (wl::PictureTooLarge(picture->Width(), picture->Height()))
        std::abort();
    // A PNG is kept as its data: decode it as drawing would.
    const QImage image = picture->decodedImage();
    if (!image.isNull() && (image.width() != picture->Width() || image.height() != picture->Height()))
        std::abort();
    return 0;
}
