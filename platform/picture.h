#pragma once
// Pictures: reading picture files and data of the formats the program offers,
// and encoding pictures for the store.

#include "runtime.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

class QImage;

namespace wl {

class Picture {
public:
    // A new picture of the given size, white.
    Picture(int width, int height);
    // Layer internals: a picture holding `image`.
    explicit Picture(const QImage& image);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    int Width() const;
    int Height() const;

    // Encodes the picture as "public.png" or "public.jpeg"; quality 0 to 100,
    // or -1 for the encoder's default. Another format type throws the
    // runtime's unsupported-format exception.
    std::string Encode(const std::string& formatType, int quality = -1) const;

    // Reads picture data of any format the layer reads, deciding the format by
    // the content; nil when the data is no complete, readable picture.
    static Ref<Picture> FromData(const std::string& data);

    // Layer internals.
    const QImage& _Image() const { return *m_image; }

private:
    std::unique_ptr<QImage> m_image;
    // Pictures are never changed once made, so an encoding can be kept.
    mutable std::map<std::pair<std::string, int>, std::string> m_encodings;
};

// Reads the file at `nativePath` as a picture; nil when it is not a regular,
// readable file holding a complete picture of a supported format.
Ref<Picture> ReadPictureFile(const std::string& nativePath);

// The most pixels a picture may have; larger pictures are refused unread.
constexpr long long kMaxPicturePixels = 64LL * 1024 * 1024;

} // namespace wl
