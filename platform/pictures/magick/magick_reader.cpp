#include "magick_reader.h"

#include <Magick++.h>

#include <mutex>
#include <string>

namespace {

// Only the coders that the program needs may run: a hostile file must not reach
// ImageMagick's many others. TIFF above all stays with Qt, since both install
// process-wide libtiff handlers and ImageMagick's would then abort Qt's reads.
constexpr const char* kMagickPolicy = R"(<policymap>
  <policy domain="delegate" rights="none" pattern="*"/>
  <policy domain="path" rights="none" pattern="@*"/>
  <policy domain="coder" rights="none" pattern="*"/>
  <policy domain="coder" rights="read" pattern="{PICT,PCT,MAC,BMP,BMP2,BMP3,JPEG,JPG}"/>
</policymap>)";

void InitialiseMagick(long long maxPixels)
{
    static std::once_flag once;
    std::call_once(once, [maxPixels] {
        Magick::InitializeMagick(nullptr);
        MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
        MagickCore::SetMagickSecurityPolicy(kMagickPolicy, exception);
        MagickCore::DestroyExceptionInfo(exception);
        Magick::ResourceLimits::area(static_cast<MagickCore::MagickSizeType>(maxPixels));
        Magick::ResourceLimits::width(16384);
        Magick::ResourceLimits::height(16384);
        Magick::ResourceLimits::memory(512ull * 1024 * 1024);
        Magick::ResourceLimits::map(512ull * 1024 * 1024);
        Magick::ResourceLimits::disk(0);
        // The user-interface thread decodes; no thread pool behind its back.
        Magick::ResourceLimits::thread(1);
    });
}

} // namespace

extern "C" bool wl_magick_read(const char* data, std::size_t size, std::size_t missingHeaderBytes, const char* coder,
                               long long maxPixels, WlMagickPixels pixels, void* context)
{
    InitialiseMagick(maxPixels);
    try {
        Magick::Image image;
        if (missingHeaderBytes > 0) {
            std::string whole(missingHeaderBytes, '\0');
            whole.append(data, size);
            image.read(Magick::Blob(whole.data(), whole.size()), Magick::Geometry(), coder);
        } else {
            image.read(Magick::Blob(data, size), Magick::Geometry(), coder);
        }
        unsigned char* out =
            pixels(context, static_cast<long long>(image.columns()), static_cast<long long>(image.rows()));
        if (!out)
            return false;
        image.write(0, 0, image.columns(), image.rows(), "RGBA", Magick::CharPixel, out);
        return true;
    } catch (...) {
        return false;
    }
}
