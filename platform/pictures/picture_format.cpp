#include "platform/pictures/picture_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

namespace wl {

namespace {

using Bytes = std::string_view;
constexpr std::size_t npos = Bytes::npos;

// Below this many bytes of raw pixels no picture is a threat, whatever its
// compression: tiny pictures skip the fill ratios.
constexpr std::uint64_t kRawBytesAlwaysFillable = 256 * 1024;

std::uint8_t Byte(Bytes d, std::size_t at) { return static_cast<std::uint8_t>(d[at]); }
std::uint32_t LE16(Bytes d, std::size_t at) { return Byte(d, at) | Byte(d, at + 1) << 8; }
std::uint32_t BE16(Bytes d, std::size_t at) { return Byte(d, at) << 8 | Byte(d, at + 1); }
std::uint32_t LE32(Bytes d, std::size_t at) { return LE16(d, at) | LE16(d, at + 2) << 16; }
std::uint32_t BE32(Bytes d, std::size_t at) { return BE16(d, at) << 16 | BE16(d, at + 2); }

bool StartsWith(Bytes d, std::size_t at, Bytes magic)
{
    return d.size() >= at + magic.size() && d.substr(at, magic.size()) == magic;
}

// True when `dataBytes` of a coding that expands at most `maxRatio` times can
// give `rawBytes`.
bool CanFill(std::uint64_t rawBytes, std::uint64_t dataBytes, std::uint64_t maxRatio)
{
    return rawBytes <= kRawBytesAlwaysFillable || rawBytes / maxRatio <= dataBytes;
}

PictureInspection Accept(PictureFormat format, long long width, long long height, std::size_t missingHeader = 0)
{
    PictureInspection result;
    if (PictureTooLarge(width, height))
        return result;
    result.format = format;
    result.width = static_cast<int>(width);
    result.height = static_cast<int>(height);
    result.missingHeaderBytes = missingHeader;
    return result;
}

// ---- JPEG -------------------------------------------------------------------

// Walks the segments from the start to the end marker, past the entropy-coded
// data of each scan; a thumbnail inside an APP segment is skipped whole, so its
// own end marker cannot pass for the main picture's.
PictureInspection InspectJpeg(Bytes d)
{
    std::size_t at = 2;
    long long width = 0, height = 0;
    bool sawScan = false;
    std::uint64_t entropyBytes = 0;
    while (true) {
        while (at < d.size() && Byte(d, at) != 0xFF)
            ++at; // stray bytes between segments, which decoders skip
        while (at < d.size() && Byte(d, at) == 0xFF)
            ++at;
        if (at >= d.size())
            return {};
        const std::uint8_t marker = Byte(d, at++);
        if (marker == 0xD9)
            break;
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (at + 2 > d.size())
            return {};
        const std::size_t length = BE16(d, at);
        if (length < 2 || at + length > d.size())
            return {};
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && width == 0 && length >= 8) {
            height = BE16(d, at + 3);
            width = BE16(d, at + 5);
        }
        at += length;
        if (marker == 0xDA) {
            sawScan = true;
            while (true) {
                if (at + 1 >= d.size())
                    return {};
                if (Byte(d, at) == 0xFF) {
                    const std::uint8_t next = Byte(d, at + 1);
                    if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7))
                        break;
                    ++at;
                }
                ++at;
                ++entropyBytes;
            }
        }
    }
    if (!sawScan)
        return {};
    // Every 8 x 8 block of the fullest component costs at least one bit in
    // its first scan.
    if (PictureTooLarge(width, height) || !CanFill(static_cast<std::uint64_t>(width * height), entropyBytes, 512))
        return {};
    return Accept(PictureFormat::Jpeg, width, height);
}

// ---- PNG --------------------------------------------------------------------

PictureInspection InspectPng(Bytes d)
{
    std::size_t at = 8;
    long long width = 0, height = 0;
    unsigned bitsPerPixel = 0;
    std::uint64_t idatBytes = 0;
    bool exif = false;
    for (bool first = true;; first = false) {
        if (at + 12 > d.size())
            return {};
        const std::size_t length = BE32(d, at);
        if (length > d.size() - at - 12)
            return {};
        const Bytes type = d.substr(at + 4, 4);
        if (first) {
            if (type != "IHDR" || length != 13)
                return {};
            width = BE32(d, at + 8);
            height = BE32(d, at + 12);
            const unsigned depth = Byte(d, at + 16), colourType = Byte(d, at + 17);
            const bool depthFits = colourType == 0 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)
                                 : colourType == 3 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8)
                                                   : (depth == 8 || depth == 16);
            static constexpr unsigned kSamples[] = {1, 0, 3, 1, 2, 0, 4};
            if (colourType > 6 || kSamples[colourType] == 0 || !depthFits)
                return {};
            bitsPerPixel = depth * kSamples[colourType];
        } else if (type == "IDAT") {
            idatBytes += length;
        } else if (type == "eXIf") {
            exif = true;
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    if (PictureTooLarge(width, height) || idatBytes == 0)
        return {};
    // Deflate expands at most 1032 times.
    const std::uint64_t raw = static_cast<std::uint64_t>(height) * ((static_cast<std::uint64_t>(width) * bitsPerPixel + 7) / 8);
    if (!CanFill(raw, idatBytes, 1032))
        return {};
    PictureInspection result = Accept(PictureFormat::Png, width, height);
    result.pngHasExif = exif;
    return result;
}

// ---- GIF --------------------------------------------------------------------

// Skips the sub-blocks starting at `at`; npos when they run past the data.
std::size_t SkipSubBlocks(Bytes d, std::size_t at)
{
    while (at < d.size()) {
        const std::size_t length = Byte(d, at++);
        if (length == 0)
            return at;
        at += length;
    }
    return npos;
}

// How many pixels the LZW data in the sub-blocks at `at` yields, counted
// without producing them; stops counting at `enough`.
std::uint64_t LzwPixels(Bytes d, std::size_t at, unsigned minimumCodeSize, std::uint64_t enough)
{
    if (minimumCodeSize < 1 || minimumCodeSize > 8)
        return 0;
    std::size_t blockLeft = 0;
    auto nextByte = [&]() -> int {
        if (blockLeft == 0) {
            if (at >= d.size() || Byte(d, at) == 0)
                return -1;
            blockLeft = Byte(d, at++);
        }
        if (at >= d.size())
            return -1;
        --blockLeft;
        return Byte(d, at++);
    };
    const unsigned clear = 1u << minimumCodeSize, end = clear + 1;
    std::array<std::uint32_t, 4096> lengths{};
    std::fill_n(lengths.begin(), clear, 1u);
    unsigned next = end + 1, codeSize = minimumCodeSize + 1;
    int previous = -1;
    std::uint32_t bits = 0;
    unsigned bitCount = 0;
    std::uint64_t pixels = 0;
    while (pixels < enough) {
        while (bitCount < codeSize) {
            const int byte = nextByte();
            if (byte < 0)
                return pixels;
            bits |= static_cast<std::uint32_t>(byte) << bitCount;
            bitCount += 8;
        }
        const unsigned code = bits & ((1u << codeSize) - 1);
        bits >>= codeSize;
        bitCount -= codeSize;
        if (code == clear) {
            next = end + 1;
            codeSize = minimumCodeSize + 1;
            previous = -1;
            continue;
        }
        if (code == end)
            return pixels;
        std::uint32_t length = 0;
        if (previous < 0) {
            if (code >= clear)
                return pixels;
            length = 1;
        } else if (code < next) {
            length = lengths[code];
            if (next < lengths.size())
                lengths[next++] = lengths[static_cast<unsigned>(previous)] + 1;
        } else if (code == next && next < lengths.size()) {
            length = lengths[static_cast<unsigned>(previous)] + 1;
            lengths[next++] = length;
        } else {
            return pixels;
        }
        pixels += length;
        previous = static_cast<int>(code);
        if (next == (1u << codeSize) && codeSize < 12)
            ++codeSize;
    }
    return pixels;
}

// Walks the blocks to the trailer. The first frame's data must yield all its
// pixels, and the frames together must be able to cover the logical screen,
// which is the size of the decoded picture.
PictureInspection InspectGif(Bytes d)
{
    if (d.size() < 13)
        return {};
    long long width = LE16(d, 6), height = LE16(d, 8);
    std::size_t at = 13;
    if (Byte(d, 10) & 0x80)
        at += 3u << ((Byte(d, 10) & 7) + 1);
    std::uint64_t covered = 0;
    bool sawImage = false;
    while (at < d.size()) {
        const std::uint8_t block = Byte(d, at++);
        if (block == 0x3B) {
            if (!sawImage || covered < static_cast<std::uint64_t>(width * height))
                return {};
            return Accept(PictureFormat::Gif, width, height);
        }
        if (block == 0x21) {
            at = SkipSubBlocks(d, at + 1);
        } else if (block == 0x2C) {
            if (at + 10 > d.size())
                return {};
            const long long frameWidth = LE16(d, at + 4), frameHeight = LE16(d, at + 6);
            const std::uint8_t flags = Byte(d, at + 8);
            at += 9;
            if (flags & 0x80)
                at += 3u << ((flags & 7) + 1);
            if (at >= d.size())
                return {};
            const unsigned codeSize = Byte(d, at++);
            if (!sawImage && (width == 0 || height == 0)) {
                width = frameWidth;
                height = frameHeight;
            }
            if (PictureTooLarge(width, height) || PictureTooLarge(frameWidth, frameHeight))
                return {};
            const auto area = static_cast<std::uint64_t>(frameWidth * frameHeight);
            const std::uint64_t pixels = std::min(LzwPixels(d, at, codeSize, area), area);
            if (!sawImage && pixels < area)
                return {};
            covered += pixels;
            sawImage = true;
            at = SkipSubBlocks(d, at);
        } else {
            return {};
        }
        if (at == npos)
            return {};
    }
    return {};
}

// ---- TIFF -------------------------------------------------------------------

// The first directory must lie within the data, name strips or tiles for all
// of the picture, and those must lie within the data and hold bytes enough for
// its pixels under its compression: libtiff reads on past a cut tag with a
// warning only, and allocates the whole picture before it finds a strip short.
PictureInspection InspectTiff(Bytes d)
{
    if (d.size() < 8)
        return {};
    const bool little = d[0] == 'I';
    auto u16 = [&](std::size_t at) -> std::uint64_t { return little ? LE16(d, at) : BE16(d, at); };
    auto u32 = [&](std::size_t at) -> std::uint64_t { return little ? LE32(d, at) : BE32(d, at); };
    auto u64 = [&](std::size_t at) { return little ? u32(at) | u32(at + 4) << 32 : u32(at) << 32 | u32(at + 4); };
    const bool big = u16(2) == 43;
    if (big && (d.size() < 16 || u16(4) != 8))
        return {};
    const std::size_t offsetSize = big ? 8 : 4, entrySize = big ? 20 : 12, countSize = big ? 8 : 2;
    auto offset = [&](std::size_t at) { return big ? u64(at) : u32(at); };
    const std::uint64_t directory = offset(4);
    if (directory > d.size() || d.size() - directory < countSize)
        return {};
    const std::uint64_t entries = big ? u64(directory) : u16(directory);
    if (entries > (d.size() - directory - countSize) / entrySize)
        return {};
    static constexpr std::uint64_t kTypeSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    std::vector<std::uint64_t> offsets, counts;
    std::uint64_t width = 0, height = 0, bitsPerSample = 1, samples = 1, compression = 1, planar = 1;
    std::uint64_t rowsPerStrip = ~std::uint64_t{0}, tileWidth = 0, tileHeight = 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + countSize + i * entrySize;
        const std::uint64_t tag = u16(entry), type = u16(entry + 2);
        const std::uint64_t count = big ? u64(entry + 4) : u32(entry + 4);
        if (type == 0 || type >= std::size(kTypeSizes) || kTypeSizes[type] == 0)
            continue;
        if (count > d.size())
            return {};
        const std::uint64_t bytes = kTypeSizes[type] * count;
        const std::uint64_t values = bytes <= offsetSize ? entry + 4 + offsetSize : offset(entry + 4 + offsetSize);
        if (values > d.size() || bytes > d.size() - values)
            return {};
        auto value = [&](std::uint64_t k) -> std::uint64_t {
            switch (type) {
            case 1: return Byte(d, values + k);
            case 3: return u16(values + 2 * k);
            case 4: return u32(values + 4 * k);
            case 16: return u64(values + 8 * k);
            default: return 0;
            }
        };
        if (count == 0)
            continue;
        switch (tag) {
        case 256: width = value(0); break;
        case 257: height = value(0); break;
        case 258: bitsPerSample = value(0); break;
        case 259: compression = value(0); break;
        case 277: samples = value(0); break;
        case 278: rowsPerStrip = value(0); break;
        case 284: planar = value(0); break;
        case 322: tileWidth = value(0); break;
        case 323: tileHeight = value(0); break;
        case 273: case 279: case 324: case 325: {
            if (type != 3 && type != 4 && type != 16)
                return {};
            auto& list = (tag == 273 || tag == 324) ? offsets : counts;
            for (std::uint64_t k = 0; k < count; ++k)
                list.push_back(value(k));
            break;
        }
        default: break;
        }
    }
    if (width > 0xFFFFFF || height > 0xFFFFFF || PictureTooLarge(static_cast<long long>(width), static_cast<long long>(height)))
        return {};
    if (offsets.empty() || offsets.size() != counts.size() || samples == 0 || samples > 16 || bitsPerSample == 0 ||
        bitsPerSample > 64)
        return {};
    std::uint64_t dataBytes = 0;
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        if (offsets[k] > d.size() || counts[k] > d.size() - offsets[k])
            return {};
        dataBytes += counts[k];
    }
    const std::uint64_t planes = planar == 2 ? samples : 1;
    std::uint64_t parts = 0;
    if (tileWidth > 0 && tileHeight > 0)
        parts = (width + tileWidth - 1) / tileWidth * ((height + tileHeight - 1) / tileHeight);
    else
        parts = (height + std::min(rowsPerStrip, height) - 1) / std::max<std::uint64_t>(std::min(rowsPerStrip, height), 1);
    if (offsets.size() < parts * planes)
        return {};
    const std::uint64_t rowBytes = (width * bitsPerSample * samples + 7) / 8;
    std::uint64_t ratio = 4096; // LZW, JPEG and the rest
    switch (compression) {
    case 1: ratio = 1; break;
    case 32773: ratio = 64; break;              // PackBits
    case 8: case 32946: ratio = 1032; break;    // Deflate
    case 2: case 3: case 4: ratio = 8 * std::max<std::uint64_t>(rowBytes, 1); break; // fax: a row may cost one bit
    default: break;
    }
    if (!CanFill(rowBytes * height, dataBytes, ratio))
        return {};
    return Accept(PictureFormat::Tiff, static_cast<long long>(width), static_cast<long long>(height));
}

// ---- BMP --------------------------------------------------------------------

// Walks run-length data to its end-of-bitmap record; true when it is there.
bool RleComplete(Bytes d, std::size_t at, bool fourBits)
{
    while (at + 2 <= d.size()) {
        const std::uint8_t count = Byte(d, at), value = Byte(d, at + 1);
        at += 2;
        if (count > 0 || value == 0)
            continue; // a run, or the end of a row
        if (value == 1)
            return true;
        if (value == 2) {
            at += 2; // a move by dx, dy
            continue;
        }
        const std::size_t bytes = fourBits ? (value + 1u) / 2 : value;
        at += (bytes + 1) / 2 * 2; // literal pixels, padded to a whole word
    }
    return false;
}

PictureInspection InspectBmp(Bytes d)
{
    if (d.size() < 26)
        return {};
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
            return {};
        width = static_cast<std::int32_t>(LE32(d, 18));
        height = static_cast<std::int32_t>(LE32(d, 22));
        bits = LE16(d, 28);
        compression = LE32(d, 30);
    }
    if (height < 0)
        height = -height;
    if (PictureTooLarge(width, height) || offset >= d.size())
        return {};
    const std::uint64_t dataBytes = d.size() - offset;
    switch (compression) {
    case 0: case 3: case 6: {
        if (headerSize == 64 && compression != 0)
            return {}; // OS/2 Huffman coding, which no decoder here reads
        const auto stride = static_cast<std::uint64_t>((width * bits + 31) / 32 * 4);
        if (stride * static_cast<std::uint64_t>(height) > dataBytes)
            return {};
        break;
    }
    case 1: case 2: {
        const bool fourBits = compression == 2;
        if (bits != (fourBits ? 4u : 8u) || !RleComplete(d, offset, fourBits))
            return {};
        // A run of up to 255 pixels costs two bytes.
        if (!CanFill(static_cast<std::uint64_t>(width * height), dataBytes, 128))
            return {};
        break;
    }
    default:
        // Embedded JPEG or PNG data is meant for printers; no decoder here reads it.
        return {};
    }
    return Accept(PictureFormat::Bmp, width, height);
}

// ---- PICT -------------------------------------------------------------------

// Walks a PICT's opcodes to its end-of-picture opcode. Only the pixel opcodes
// put pixels into the picture, so their rows must all be there and their
// rectangles must cover the frame: a PICT of a few bytes may declare a frame
// of thousands of pixels square, which the decoder would allocate blank.
class PictWalker {
public:
    PictWalker(Bytes d, std::size_t start) : m_d(d), m_at(start) {}

    PictureInspection Walk(std::size_t missingHeader)
    {
        // picture size word, then the frame: top, left, bottom, right
        if (!Need(10))
            return {};
        const long long top = S16(m_at + 2), left = S16(m_at + 4), bottom = S16(m_at + 6), right = S16(m_at + 8);
        m_at += 10;
        const long long width = right - left, height = bottom - top;
        if (PictureTooLarge(width, height))
            return {};
        if (!Need(2))
            return {};
        m_version2 = BE16(m_d, m_at) == 0x0011;
        if (!m_version2 && Byte(m_d, m_at) != 0x11)
            return {};
        while (true) {
            if (m_version2 && (m_at & 1) != (m_alignment & 1))
                ++m_at;
            if (!Need(m_version2 ? 2 : 1))
                return {};
            const std::uint32_t opcode = m_version2 ? BE16(m_d, m_at) : Byte(m_d, m_at);
            m_at += m_version2 ? 2 : 1;
            if (opcode == 0xFF)
                break;
            if (!Operand(opcode, width * height))
                return {};
        }
        if (m_covered < static_cast<std::uint64_t>(width * height))
            return {};
        return Accept(PictureFormat::Pict, width, height, missingHeader);
    }

    // Opcodes are word-aligned relative to the start of the picture.
    void AlignTo(std::size_t start) { m_alignment = start; }

private:
    bool Need(std::size_t bytes) const { return m_at <= m_d.size() && m_d.size() - m_at >= bytes; }
    long long S16(std::size_t at) const { return static_cast<std::int16_t>(BE16(m_d, at)); }

    bool Skip(std::uint64_t bytes)
    {
        if (!Need(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, m_d.size() + 1))))
            return false;
        m_at += static_cast<std::size_t>(bytes);
        return true;
    }

    // A region or polygon: its own size word counts itself.
    bool SkipSized()
    {
        if (!Need(2))
            return false;
        const std::uint32_t size = BE16(m_d, m_at);
        return size >= 2 && Skip(size);
    }

    bool SkipWithLength16() { return Need(2) && Skip(2 + BE16(m_d, m_at)); }
    bool SkipWithLength32() { return Need(4) && Skip(4 + static_cast<std::uint64_t>(BE32(m_d, m_at))); }
    bool SkipText(std::size_t before) { return Skip(before) && Need(1) && Skip(1 + Byte(m_d, m_at)); }

    bool Operand(std::uint32_t op, long long frameArea)
    {
        if (op >= 0x0100 && op <= 0x7FFF)
            return Skip(2 * (op >> 8));
        if (op >= 0x8000 && op <= 0x80FF)
            return true;
        if (op >= 0x8100) {
            // Compressed QuickTime data holds a picture of its own that fills the frame.
            if ((op == 0x8200 || op == 0x8201) && Need(4) &&
                CanFill(static_cast<std::uint64_t>(frameArea), BE32(m_d, m_at), 512))
                m_covered += static_cast<std::uint64_t>(frameArea);
            return SkipWithLength32();
        }
        static constexpr std::uint8_t kFixed[] = {
            0, 0, 8, 2, 1, 2, 4, 4, 2, 8, 8, 4, 4, 2, 4, 4, // 0x00
            8, 1, 0, 0, 0, 2, 2, 0, 0, 0, 6, 6, 0, 6, 0, 6, // 0x10
        };
        switch (op) {
        case 0x01: return SkipSized();
        case 0x11: return Skip(m_version2 ? 2 : 1);
        case 0x12: case 0x13: case 0x14: return PixPat();
        case 0x20: return Skip(8);
        case 0x21: return Skip(4);
        case 0x22: return Skip(6);
        case 0x23: return Skip(2);
        case 0x28: return SkipText(4);
        case 0x29: case 0x2A: return SkipText(1);
        case 0x2B: return SkipText(2);
        case 0x90: case 0x91: case 0x98: case 0x99: return Pixels(op, false);
        case 0x9A: case 0x9B: return Pixels(op, true);
        case 0xA0: return Skip(2);
        case 0xA1: return Skip(2) && SkipWithLength16();
        default: break;
        }
        if (op < 0x20)
            return Skip(kFixed[op]);
        if ((op >= 0x24 && op <= 0x27) || (op >= 0x2C && op <= 0x2F) || (op >= 0x92 && op <= 0x97) ||
            (op >= 0x9C && op <= 0x9F) || (op >= 0xA2 && op <= 0xAF))
            return SkipWithLength16();
        if (op >= 0x30 && op <= 0x6F) {
            const std::uint32_t shape = op & 0x0F;
            if (shape >= 8)
                return true; // the same shape again
            return Skip(op >= 0x60 ? 12 : 8);
        }
        if (op >= 0x70 && op <= 0x8F)
            return (op & 0x0F) >= 8 ? true : SkipSized();
        if (op >= 0xB0 && op <= 0xCF)
            return true;
        if (op >= 0xD0 && op <= 0xFE)
            return SkipWithLength32();
        return false;
    }

    // A pixel pattern: type, the 1-bit pattern, and for a colour one a pixel
    // map with its colour table and rows.
    bool PixPat()
    {
        if (!Need(10))
            return false;
        const std::uint32_t type = BE16(m_d, m_at);
        if (!Skip(10))
            return false;
        if (type == 2)
            return Skip(6);
        if (type != 1)
            return false;
        return Map(false, nullptr) && Rows(m_rowBytes, m_rows, m_packType, m_pixelSize);
    }

    // A bit map or pixel map header; for a pixel map not of direct pixels, its
    // colour table too. Leaves the row geometry in the members.
    bool Map(bool direct, long long* area)
    {
        if (!Need(10))
            return false;
        const std::uint32_t rowBytesWord = BE16(m_d, m_at);
        const bool pixelMap = direct || (rowBytesWord & 0x8000) != 0;
        m_rowBytes = rowBytesWord & 0x3FFF;
        const long long top = S16(m_at + 2), left = S16(m_at + 4), bottom = S16(m_at + 6), right = S16(m_at + 8);
        m_at += 10;
        m_rows = bottom - top;
        if (PictureTooLarge(right - left, m_rows))
            return false;
        if (area)
            *area = (right - left) * m_rows;
        m_packType = 0;
        m_pixelSize = 1;
        if (!pixelMap)
            return true;
        if (!Need(36))
            return false;
        m_packType = BE16(m_d, m_at + 2);
        m_pixelSize = BE16(m_d, m_at + 18);
        m_at += 36;
        if (direct)
            return true;
        if (!Need(8))
            return false;
        const std::uint64_t colours = BE16(m_d, m_at + 6) + 1u;
        return Skip(8 + colours * 8);
    }

    bool Rows(std::uint64_t rowBytes, long long rows, std::uint32_t packType, std::uint32_t pixelSize)
    {
        if (rowBytes < 8 || packType == 1)
            return Skip(rowBytes * static_cast<std::uint64_t>(rows));
        if (packType == 2 && pixelSize == 32)
            return Skip(rowBytes * 3 / 4 * static_cast<std::uint64_t>(rows));
        for (long long row = 0; row < rows; ++row) {
            const std::size_t countSize = rowBytes > 250 ? 2 : 1;
            if (!Need(countSize))
                return false;
            const std::uint32_t count = countSize == 2 ? BE16(m_d, m_at) : Byte(m_d, m_at);
            if (!Skip(countSize + count))
                return false;
        }
        return true;
    }

    bool Pixels(std::uint32_t op, bool direct)
    {
        if (direct && !Skip(4)) // the base address
            return false;
        long long mapArea = 0;
        if (!Map(direct, &mapArea))
            return false;
        if (!Need(18))
            return false;
        const long long top = S16(m_at + 8), left = S16(m_at + 10), bottom = S16(m_at + 12), right = S16(m_at + 14);
        m_at += 18; // source and destination rectangles, transfer mode
        if ((op & 1) && !SkipSized())
            return false;
        // Unpacked bits rectangles are never packed, whatever their width.
        const bool unpacked = (op == 0x90 || op == 0x91);
        if (!Rows(m_rowBytes, m_rows, unpacked ? 1 : m_packType, m_pixelSize))
            return false;
        if (right > left && bottom > top && mapArea > 0)
            m_covered += static_cast<std::uint64_t>((right - left) * (bottom - top));
        return true;
    }

    Bytes m_d;
    std::size_t m_at;
    std::size_t m_alignment = 0;
    bool m_version2 = false;
    std::uint64_t m_covered = 0;
    std::uint64_t m_rowBytes = 0;
    long long m_rows = 0;
    std::uint32_t m_packType = 0;
    std::uint32_t m_pixelSize = 1;
};

// PICT data has its picture-version opcode after the size and frame, itself
// after a 512-byte file header, which data taken from elsewhere lacks.
bool PictVersionAt(Bytes d, std::size_t at)
{
    return StartsWith(d, at, Bytes("\x00\x11\x02\xFF", 4)) || StartsWith(d, at, Bytes("\x11\x01", 2));
}

PictureInspection InspectPict(Bytes d)
{
    const std::size_t start = PictVersionAt(d, 512 + 10) ? 512 : 0;
    PictWalker walker(d, start);
    walker.AlignTo(start);
    return walker.Walk(start == 512 ? 0 : 512);
}

// ---- MacPaint ---------------------------------------------------------------

// MacPaint has no signature: the file is one when, after its 512-byte header,
// its PackBits data yields the 720 rows of 72 bytes.
bool MacPaintRowsComplete(Bytes d, std::size_t header)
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
std::size_t MacPaintHeader(Bytes d)
{
    if (d.size() >= 128 + 512 && Byte(d, 0) == 0 && Byte(d, 1) >= 1 && Byte(d, 1) <= 63 && StartsWith(d, 65, "PNTG") &&
        MacPaintRowsComplete(d, 128))
        return 128;
    if (d.size() >= 512) {
        const std::uint32_t version = BE32(d, 0);
        if ((version == 0 || version == 2 || version == 3) && MacPaintRowsComplete(d, 0))
            return 0;
    }
    return npos;
}

} // namespace

bool PictureTooLarge(long long width, long long height)
{
    return width <= 0 || height <= 0 || width > kMaxPicturePixels / height;
}

PictureFormat SniffPictureFormat(std::string_view d)
{
    if (StartsWith(d, 0, "\xFF\xD8\xFF"))
        return PictureFormat::Jpeg;
    if (StartsWith(d, 0, "\x89PNG\r\n\x1A\n"))
        return PictureFormat::Png;
    if (StartsWith(d, 0, "GIF87a") || StartsWith(d, 0, "GIF89a"))
        return PictureFormat::Gif;
    if (StartsWith(d, 0, Bytes("II*\0", 4)) || StartsWith(d, 0, Bytes("MM\0*", 4)) ||
        StartsWith(d, 0, Bytes("II+\0", 4)) || StartsWith(d, 0, Bytes("MM\0+", 4)))
        return PictureFormat::Tiff;
    if (StartsWith(d, 0, "BM") && d.size() >= 18) {
        const std::uint32_t header = LE32(d, 14);
        if (header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 ||
            header == 124)
            return PictureFormat::Bmp;
    }
    if (PictVersionAt(d, 512 + 10) || PictVersionAt(d, 10))
        return PictureFormat::Pict;
    if (MacPaintHeader(d) != npos)
        return PictureFormat::MacPaint;
    return PictureFormat::None;
}

PictureInspection InspectPicture(std::string_view d)
{
    switch (SniffPictureFormat(d)) {
    case PictureFormat::Jpeg: return InspectJpeg(d);
    case PictureFormat::Png: return InspectPng(d);
    case PictureFormat::Gif: return InspectGif(d);
    case PictureFormat::Tiff: return InspectTiff(d);
    case PictureFormat::Bmp: return InspectBmp(d);
    case PictureFormat::Pict: return InspectPict(d);
    case PictureFormat::MacPaint:
        // The decoder expects a MacBinary header before the MacPaint one.
        return Accept(PictureFormat::MacPaint, 576, 720, MacPaintHeader(d) == 128 ? 0 : 128);
    case PictureFormat::None: break;
    }
    return {};
}

} // namespace wl
