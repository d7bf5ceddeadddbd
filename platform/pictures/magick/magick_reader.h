#pragma once
// The reader of the picture formats only ImageMagick knows (PICT, MacPaint,
// the BMP variants Qt refuses). It is a module of its own, loaded the first
// time such a picture is read: ImageMagick's many libraries then cost a start
// nothing. A plain C entry, so that the program finds it by name.

#include <cstddef>

extern "C" {

// Gives the buffer for `width` x `height` RGBA pixels, or null to refuse them.
typedef unsigned char* (*WlMagickPixels)(void* context, long long width, long long height);

// Decodes `size` bytes of `data` with the coder named (preceded by
// `missingHeaderBytes` zero bytes) into the buffer `pixels` gives. Any
// complaint, a warning included, means false.
typedef bool (*WlMagickRead)(const char* data, std::size_t size, std::size_t missingHeaderBytes, const char* coder,
                             long long maxPixels, WlMagickPixels pixels, void* context);

bool wl_magick_read(const char* data, std::size_t size, std::size_t missingHeaderBytes, const char* coder,
                    long long maxPixels, WlMagickPixels pixels, void* context);
}
