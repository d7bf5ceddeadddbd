#include "picture.h"

#include <Magick++.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>
#include <vector>

namespace wl {

namespace {

// A picture file larger than this is refused unread.
constexpr std::uintmax_t kMaxFileBytes = 256u * 1024 * 1024;

enum class Format { None, Jpeg, Png, Gif, Tiff, Bmp, Pict, MacPaint };

bool TooLarge(long long width, long long height)
{
    return width <= 0 || height <= 0 || width > kMaxPicturePixels / height;
}

std::uint8_t Byte(std::string_view d, std::size_t at) { return static_cast<std::uint8_t>(d[at]); }

std::uint32_t LE16(std::string_view d, std::size_t at) { return Byte(d, at) | Byte(d, at + 1) << 8; }

std::uint32_t LE32(std::string_view d, std::size_t at)
{
    return LE16(d, at) | static_cast<std::uint32_t>(LE16(d, at + 2)) << 16;
}

std::uint32_t BE32(std::string_view d, std::size_t at)
{
    return static_cast<std::uint32_t>(Byte(d, at)) << 24 | Byte(d, at + 1) << 16 | Byte(d, at + 2) << 8 |
           Byte(d, at + 3);
}

bool StartsWith(std::string_view d, std::size_t at, std::string_view magic)
{
    return d.size() >= at + magic.size() && d.substr(at, magic.size()) == magic;
}

// ---- how far each format's data must go to be complete -----------------------

// Entropy-coded data never holds an unstuffed 0xFF byte, so the last
// start-of-scan marker belongs to the main picture and its end marker must
// follow it; a cut file would otherwise decode with a grey lower part.
bool JpegComplete(std::string_view d)
{
    const std::size_t scan = d.rfind(std::string_view("\xFF\xDA", 2));
    return scan != std::string_view::npos && d.find(std::string_view("\xFF\xD9", 2), scan + 2) != std::string_view::npos;
}

bool PngComplete(std::string_view d)
{
    const std::size_t end = d.rfind("IEND");
    return end != std::string_view::npos && end >= 12 && end + 8 <= d.size();
}

// Walks the blocks to the trailer: a cut GIF would decode with its lower part
// missing.
bool GifComplete(std::string_view d)
{
    if (d.size() < 13)
        return false;
    std::size_t at = 13;
    if (Byte(d, 10) & 0x80)
        at += 3u << ((Byte(d, 10) & 7) + 1);
    auto skipSubBlocks = [&] {
        while (at < d.size()) {
            const std::size_t length = Byte(d, at++);
            if (length == 0)
                return true;
            at += length;
        }
        return false;
    };
    bool sawImage = false;
    while (at < d.size()) {
        switch (Byte(d, at++)) {
        case 0x3B:
            return sawImage;
        case 0x21:
            ++at;
            if (!skipSubBlocks())
                return false;
            break;
        case 0x2C: {
            if (at + 9 > d.size())
                return false;
            const std::uint8_t flags = Byte(d, at + 8);
            at += 9;
            if (flags & 0x80)
                at += 3u << ((flags & 7) + 1);
            ++at; // the LZW code size
            if (!skipSubBlocks())
                return false;
            sawImage = true;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

// Every part that the first directory names (its entries' values, the strips
// or tiles of pixel data) must lie within the file: libtiff reads on past a
// cut tag with a warning only.
bool TiffComplete(std::string_view d)
{
    if (d.size() < 8)
        return false;
    const bool little = d[0] == 'I';
    auto u16 = [&](std::size_t at) -> std::uint32_t { return little ? LE16(d, at) : (Byte(d, at) << 8 | Byte(d, at + 1)); };
    auto u32 = [&](std::size_t at) -> std::uint32_t { return little ? LE32(d, at) : BE32(d, at); };
    if (u16(2) != 42)
        return true; // BigTIFF: left to its decoder
    const std::size_t directory = u32(4);
    if (directory + 2 > d.size())
        return false;
    const std::size_t entries = u16(directory);
    if (directory + 2 + entries * 12 + 4 > d.size())
        return false;
    static constexpr std::uint32_t kTypeSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    std::vector<std::uint64_t> offsets, counts;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + i * 12;
        const std::uint32_t tag = u16(entry), type = u16(entry + 2), count = u32(entry + 4);
        if (type == 0 || type >= std::size(kTypeSizes))
            continue;
        const std::uint64_t bytes = std::uint64_t{kTypeSizes[type]} * count;
        const std::size_t values = bytes <= 4 ? entry + 8 : u32(entry + 8);
        if (values + bytes > d.size())
            return false;
        if (tag == 273 || tag == 279 || tag == 324 || tag == 325) {
            if (type != 3 && type != 4)
                return false;
            auto& list = (tag == 273 || tag == 324) ? offsets : counts;
            for (std::uint32_t k = 0; k < count; ++k)
                list.push_back(type == 3 ? u16(values + 2 * k) : u32(values + 4 * k));
        }
    }
    if (offsets.empty() || offsets.size() != counts.size())
        return false;
    for (std::size_t k = 0; k < offsets.size(); ++k)
        if (offsets[k] + counts[k] > d.size())
            return false;
    return true;
}

// PICT data ends with its end-of-picture opcode (0x00FF, or 0xFF in version
// 1), at most followed by zero padding.
bool PictComplete(std::string_view d)
{
    std::size_t end = d.find_last_not_of('\0');
    return end != std::string_view::npos && end > 10 && Byte(d, end) == 0xFF;
}

// An uncompressed BMP must hold all its rows; a compressed one is checked by
// its decoder.
bool BmpAcceptable(std::string_view d)
{
    if (d.size() < 26)
        return false;
    const std::uint32_t offset = LE32(d, 10);
    const std::uint32_t headerSize = LE32(d, 14);
    long long width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0;
    if (headerSize == 12) {
        width = LE16(d, 18);
        height = LE16(d, 20);
        bits = LE16(d, 24);
    } else {
        if (d.size() < 34)
            return false;
        width = static_cast<std::int32_t>(LE32(d, 18));
        height = static_cast<std::int32_t>(LE32(d, 22));
        bits = LE16(d, 28);
        compression = LE32(d, 30);
    }
    if (height < 0)
        height = -height;
    if (TooLarge(width, height))
        return false;
    if (compression == 0 || compression == 3 || compression == 6) {
        const long long stride = (width * bits + 31) / 32 * 4;
        return static_cast<long long>(offset) + stride * height <= static_cast<long long>(d.size());
    }
    return true;
}

// MacPaint has no signature: the file is one when, after its 512-byte header,
// its PackBits data yields the 720 rows of 72 bytes.
bool MacPaintRowsComplete(std::string_view d, std::size_t header)
{
    constexpr std::size_t kBytes = 720 * 72;
    std::size_t at = header + 512, produced = 0;
    while (produced < kBytes) {
        if (at >= d.size())
            return false;
        const int count = static_cast<std::int8_t>(Byte(d, at++));
        if (count >= 0) {
            at += static_cast<std::size_t>(count) + 1;
            produced += static_cast<std::size_t>(count) + 1;
        } else if (count != -128) {
            ++at;
            produced += static_cast<std::size_t>(1 - count);
        }
    }
    return at <= d.size();
}

// Where the MacPaint header starts: after a MacBinary header, or at 0; npos
// when the data is not MacPaint.
std::size_t MacPaintHeader(std::string_view d)
{
    if (d.size() >= 128 + 512 && Byte(d, 0) == 0 && Byte(d, 1) >= 1 && Byte(d, 1) <= 63 && StartsWith(d, 65, "PNTG") &&
        MacPaintRowsComplete(d, 128))
        return 128;
    if (d.size() >= 512) {
        const std::uint32_t version = BE32(d, 0);
        if ((version == 0 || version == 2 || version == 3) && MacPaintRowsComplete(d, 0))
            return 0;
    }
    return std::string_view::npos;
}

// PICT data has its picture-version opcode after the size and frame, itself
// after a 512-byte file header, which data taken from elsewhere lacks.
bool PictVersionAt(std::string_view d, std::size_t at)
{
    return StartsWith(d, at, std::string_view("\x00\x11\x02\xFF", 4)) || StartsWith(d, at, std::string_view("\x11\x01", 2));
}

Format Sniff(std::string_view d)
{
    if (StartsWith(d, 0, "\xFF\xD8\xFF"))
        return Format::Jpeg;
    if (StartsWith(d, 0, "\x89PNG\r\n\x1A\n"))
        return Format::Png;
    if (StartsWith(d, 0, "GIF87a") || StartsWith(d, 0, "GIF89a"))
        return Format::Gif;
    if (StartsWith(d, 0, std::string_view("II*\0", 4)) || StartsWith(d, 0, std::string_view("MM\0*", 4)) ||
        StartsWith(d, 0, std::string_view("II+\0", 4)) || StartsWith(d, 0, std::string_view("MM\0+", 4)))
        return Format::Tiff;
    if (StartsWith(d, 0, "BM") && d.size() >= 18) {
        const std::uint32_t header = LE32(d, 14);
        if (header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 ||
            header == 124)
            return Format::Bmp;
    }
    if (PictVersionAt(d, 512 + 10) || PictVersionAt(d, 10))
        return Format::Pict;
    if (MacPaintHeader(d) != std::string_view::npos)
        return Format::MacPaint;
    return Format::None;
}

// ---- decoders -------------------------------------------------------------------

void InitialiseQtReading()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024))); });
}

// Null when Qt has no reader for the format or cannot read the data.
QImage ReadWithQt(std::string_view d, const char* format)
{
    InitialiseQtReading();
    if (!QImageReader::supportedImageFormats().contains(format))
        return {};
    QByteArray bytes = QByteArray::fromRawData(d.data(), static_cast<qsizetype>(d.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    if (const QSize size = reader.size(); size.isValid() && TooLarge(size.width(), size.height()))
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

// Only the coders that the program needs may run: a hostile file must not reach
// ImageMagick's many others. TIFF above all stays with Qt, since both install
// process-wide libtiff handlers and ImageMagick's would then abort Qt's reads.
constexpr const char* kMagickPolicy = R"(<policymap>
  <policy domain="delegate" rights="none" pattern="*"/>
  <policy domain="path" rights="none" pattern="@*"/>
  <policy domain="coder" rights="none" pattern="*"/>
  <policy domain="coder" rights="read" pattern="{PICT,PCT,MAC,BMP,BMP2,BMP3,JPEG,JPG}"/>
</policymap>)";

void InitialiseMagick()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
        MagickCore::SetMagickSecurityPolicy(kMagickPolicy, exception);
        MagickCore::DestroyExceptionInfo(exception);
        Magick::ResourceLimits::area(static_cast<MagickCore::MagickSizeType>(kMaxPicturePixels));
        Magick::ResourceLimits::width(16384);
        Magick::ResourceLimits::height(16384);
        Magick::ResourceLimits::memory(512ull * 1024 * 1024);
        Magick::ResourceLimits::map(512ull * 1024 * 1024);
        Magick::ResourceLimits::disk(0);
        // The user-interface thread decodes; no thread pool behind its back.
        Magick::ResourceLimits::thread(1);
    });
}

// Any complaint, a warning included, means the picture is not whole.
QImage ReadWithMagick(const std::string& data, const char* coder)
{
    InitialiseMagick();
    try {
        Magick::Image image;
        image.read(Magick::Blob(data.data(), data.size()), Magick::Geometry(), coder);
        const auto width = static_cast<long long>(image.columns());
        const auto height = static_cast<long long>(image.rows());
        if (TooLarge(width, height))
            return {};
        QImage result(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
        if (result.isNull())
            return {};
        image.write(0, 0, image.columns(), image.rows(), "RGBA", Magick::CharPixel, result.bits());
        return result;
    } catch (const std::exception&) {
        return {};
    }
}

QImage Decode(const std::string& data)
{
    const std::string_view d(data);
    switch (Sniff(d)) {
    case Format::Jpeg:
        return JpegComplete(d) ? ReadWithQt(d, "jpeg") : QImage();
    case Format::Png:
        return PngComplete(d) ? ReadWithQt(d, "png") : QImage();
    case Format::Gif:
        return GifComplete(d) ? ReadWithQt(d, "gif") : QImage();
    case Format::Tiff:
        return TiffComplete(d) ? ReadWithQt(d, "tiff") : QImage();
    case Format::Bmp: {
        if (!BmpAcceptable(d))
            return {};
        QImage image = ReadWithQt(d, "bmp");
        return image.isNull() ? ReadWithMagick(data, "BMP") : image;
    }
    case Format::Pict:
        if (!PictComplete(d))
            return {};
        return ReadWithMagick(PictVersionAt(d, 512 + 10) ? data : std::string(512, '\0') + data, "PICT");
    case Format::MacPaint:
        // The decoder expects a MacBinary header before the MacPaint one.
        return ReadWithMagick(MacPaintHeader(d) == 128 ? data : std::string(128, '\0') + data, "MAC");
    case Format::None:
        break;
    }
    return {};
}

} // namespace

Picture::Picture(int width, int height)
    : m_image(std::make_unique<QImage>(width, height, QImage::Format_ARGB32_Premultiplied))
{
    m_image->fill(Qt::white);
}

Picture::Picture(const QImage& image) : m_image(std::make_unique<QImage>(image)) {}

Picture::~Picture() = default;

int Picture::Width() const { return m_image->width(); }

int Picture::Height() const { return m_image->height(); }

std::string Picture::Encode(const std::string& formatType, int quality) const
{
    const char* format = nullptr;
    if (formatType == "public.png")
        format = "png";
    else if (formatType == "public.jpeg")
        format = "jpeg";
    else
        throw UnsupportedFormatException("cannot encode a picture as \"" + formatType + "\"");

    const auto key = std::make_pair(formatType, quality);
    if (auto it = m_encodings.find(key); it != m_encodings.end())
        return it->second;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(*m_image))
        return {};
    std::string encoded(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    m_encodings.emplace(key, encoded);
    return encoded;
}

Ref<Picture> Picture::FromData(const std::string& data)
{
    QImage image = Decode(data);
    if (image.isNull())
        return nullptr;
    auto picture = std::make_shared<Picture>(image);
    // PNG data read from the store is already this picture's PNG encoding:
    // saving it back then costs no encoding and leaves the bytes as they were.
    static const std::string kPngSignature("\x89PNG\r\n\x1A\n", 8);
    if (data.compare(0, kPngSignature.size(), kPngSignature) == 0)
        picture->m_encodings.emplace(std::make_pair(std::string("public.png"), -1), data);
    return picture;
}

Ref<Picture> ReadPictureFile(const std::string& nativePath)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // Only a regular file: a pipe or a device would never end.
    if (!fs::is_regular_file(nativePath, error))
        return nullptr;
    const std::uintmax_t size = fs::file_size(nativePath, error);
    if (error || size > kMaxFileBytes)
        return nullptr;
    std::ifstream in(nativePath, std::ios::binary);
    if (!in)
        return nullptr;
    std::string data(static_cast<std::size_t>(size), '\0');
    in.read(data.data(), static_cast<std::streamsize>(size));
    data.resize(static_cast<std::size_t>(in.gcount()));
    return Picture::FromData(data);
}

} // namespace wl
