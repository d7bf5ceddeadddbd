#pragma once
// The PNG encoder for the store's pictures. A large photo is filtered and
// deflated in slices on the calling thread and free workers of the pool at
// once, the slices joined into one zlib stream, so that a 12-megapixel photo
// encodes in a fraction of a second rather than the seconds a one-thread
// encoder takes. The bytes depend only on
// the picture and the options, never on how many threads did the work.

#include <functional>
#include <string>

class QImage;

namespace wl {

// How each row is filtered before deflating.
enum class PngFilter {
    // Per row, the filter whose output has the least sum of absolute values.
    Adaptive,
    Paeth,
    Up,
    None,
};

struct PngOptions {
    // zlib's level, 0 to 9; -1 for zlib's default (6). Level 3 makes a photo
    // within 1% of level 6's size in less than half the time, which keeps a
    // photo's encoding under a second on two cores.
    int level = 3;
    // Threads to deflate on, the caller's and the pool's free workers; 0 for
    // as many as there are, at most 8.
    int threads = 0;
    PngFilter filter = PngFilter::Adaptive;
};

// Encodes `image` as PNG: 8-bit RGB when every pixel is opaque, otherwise 8-bit
// RGBA (not premultiplied), with its colour profile and resolution. Pictures of
// more than 8 bits a channel go to Qt's writer, which keeps their depth. Empty
// when the image is null, memory runs out or the encoding is called off:
// `cancelled`, when given, is asked between slices, on any of the threads,
// and the encoding stops once it gives true.
std::string EncodePng(const QImage& image, const PngOptions& options = {},
                      const std::function<bool()>& cancelled = {});

} // namespace wl
