// PNG data as the store holds it: read back, encoded for saving, and drawn
// scaled into a cell, as loading and showing a board does.

#include "fuzz_support.h"

#include "platform/pictures/picture.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    wlfuzz::StartHeadless(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes = wlfuzz::AsString(data, size);
    const auto picture = wl::Picture::FromData(bytes);
    if (!picture)
        return 0;
    // Kept PNG data goes back to the store byte for byte. Data of another
    // format the reader takes (a store may hold any) is encoded afresh.
    static const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);
    const bool png = bytes.compare(0, kPngSignature.size(), kPngSignature) == 0;
    if (png && picture->Encode("public.png") != bytes)
        std::abort();
    const QRect whole(0, 0, picture->Width(), picture->Height());
    picture->scaled(whole, QSize(96, 72));
    picture->scaled(QRect(0, 0, (picture->Width() + 1) / 2, (picture->Height() + 1) / 2), QSize(40, 30));
    picture->Encode("public.jpeg", 80);
    return 0;
}
