#pragma once
// The checks made on picture data before any decoder sees it: which format the
// bytes hold, whether the data is complete, and whether it can fill the picture
// it declares. Plain C++ over bytes, with no toolkit, so that a fuzzer can
// reach it alone.

#include <cstddef>
#include <string_view>

namespace wl {

// The most pixels a picture may have; larger pictures are refused unread.
constexpr long long kMaxPicturePixels = 64LL * 1024 * 1024;

enum class PictureFormat { None, Jpeg, Png, Gif, Tiff, Bmp, Pict, MacPaint };

struct PictureInspection {
    // None when the data is no complete picture of a readable format, or
    // declares a picture its data cannot fill, or one of too many pixels.
    PictureFormat format = PictureFormat::None;
    // The declared size, when the format tells it before decoding.
    int width = 0;
    int height = 0;
    // Zero bytes the decoder expects before the data: a PICT's 512-byte file
    // header or a MacBinary header, which data taken from elsewhere lacks.
    std::size_t missingHeaderBytes = 0;
    // A PNG carrying Exif data, whose orientation may turn the picture.
    bool pngHasExif = false;
};

// Decides the format by the content, never by a file name.
PictureFormat SniffPictureFormat(std::string_view data);

PictureInspection InspectPicture(std::string_view data);

// True when a picture of width x height is empty or has too many pixels.
bool PictureTooLarge(long long width, long long height);

} // namespace wl
