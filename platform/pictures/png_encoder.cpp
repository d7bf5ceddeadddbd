/*
 * Encodes a QImage as an 8-bit RGB or RGBA PNG, filtering and deflating its rows in slices spread
 * over several threads. EncodePng hands deeper formats to Qt's own writer and the rest to Encode,
 * which picks the pixel layout, cuts the rows into slices and runs them through DeflateSlices.
 * Each slice gets its own RowFilter and a raw deflate primed with the preceding 32 KiB, so the
 * slices join into one stream. That stream gets one zlib header and an Adler-32 combined from the
 * slices, and is written with IHDR, iCCP, pHYs, IDAT and IEND chunks. Failure, cancellation or
 * running out of memory gives an empty string.
 */
#include "platform/pictures/png_encoder.h"

#include "platform/core/background_work.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <vector>

namespace wl {

namespace {

// Filtered bytes per slice: small enough that several threads share a photo
// evenly, and that a called-off encoding stops soon, large enough that the slices' seams cost nothing worth counting.
constexpr std::size_t kSliceBytes = 1u << 20;
// Each slice starts with the preceding data as its dictionary, as one stream would.
constexpr std::size_t kWindowBytes = 32u * 1024;
// The joined zlib stream is cut into IDAT chunks of at most this many bytes, each adding 12 bytes
// of length, type and CRC.
constexpr std::size_t kMaxIdatBytes = 1u << 20;
constexpr int kMaxThreads = 8;

// ---- filtering ------------------------------------------------------------------

enum FilterType : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// Written without branches, so that the compiler can vectorise the loop.
inline std::uint8_t PaethPredictor(int a, int b, int c)
{
    // With a the left byte, b the one above, c the one above-left, and p = a + b - c, these are
    // the distances of p from a, b and c; ties go to a, then b, then c.
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int bOrC = pb <= pc ? b : c;
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : bOrC);
}

// Filters `row` (n bytes, `bpp` bytes a pixel) against `prior`, the row above
// (zeros for the first), into `out`.
void FilterRow(FilterType type, const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t bpp,
               std::uint8_t* out)
{
    switch (type) {
    case kNone: std::memcpy(out, row, n); break;
    case kSub:
        // The first pixel has no left neighbour, which counts as zero, so its bytes pass through
        // unchanged.
        std::memcpy(out, row, bpp);
        for (std::size_t i = bpp; i < n; ++i)
            out[i] = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
        break;
    case kUp:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
        break;
    case kAverage:
        for (std::size_t i = 0; i < bpp; ++i)
            out[i] = static_cast<std::uint8_t>(row[i] - (prior[i] >> 1));
        for (std::size_t i = bpp; i < n; ++i)
            out[i] = static_cast<std::uint8_t>(row[i] - ((row[i - bpp] + prior[i]) >> 1));
        break;
    case kPaeth:
        for (std::size_t i = 0; i < bpp; ++i)
            out[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
        for (std::size_t i = bpp; i < n; ++i)
            out[i] = static_cast<std::uint8_t>(row[i] - PaethPredictor(row[i - bpp], prior[i], prior[i - bpp]));
        break;
    }
}

// The bytes read as signed, as libpng's heuristic counts them.
std::uint32_t SumOfMagnitudes(const std::uint8_t* bytes, std::size_t n)
{
    // A sum that wraps, on a row of millions of pixels, only picks a poorer filter.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t v = bytes[i];
        // A difference of +3 (0x03) and one of -3 (0xFD) both count 3.
        sum += v < 128 ? v : 256 - v;
    }
    return sum;
}

// The raw rows, each filtered row written as its type byte and its bytes.
class RowFilter {
public:
    // Keeps a reference to the image, which must outlive it. EmitBest writes m_trial, so one
    // RowFilter must not be shared between threads; DeflateSlice makes one for each slice.
    RowFilter(const QImage& image, std::size_t bpp, PngFilter filter)
        : m_image(image), m_rowBytes(static_cast<std::size_t>(image.width()) * bpp), m_bpp(bpp), m_filter(filter),
          m_zeros(m_rowBytes, 0)
    {
        if (filter == PngFilter::Adaptive)
            m_trial.resize(m_rowBytes);
    }

    std::size_t FilteredRowBytes() const { return m_rowBytes + 1; }

    // Filters rows [first, end) into `out`, which has room for them.
    void Filter(int first, int end, std::uint8_t* out)
    {
        // Each row in `out` takes its type byte plus m_rowBytes, hence the stride of m_rowBytes +
        // 1.
        for (int y = first; y < end; ++y, out += m_rowBytes + 1) {
            const std::uint8_t* row = m_image.constScanLine(y);
            // The first row is filtered against m_zeros, as PNG treats the row above the picture
            // as zeros.
            const std::uint8_t* prior = y > 0 ? m_image.constScanLine(y - 1) : m_zeros.data();
            switch (m_filter) {
            case PngFilter::None: Emit(kNone, row, prior, out); break;
            case PngFilter::Up: Emit(kUp, row, prior, out); break;
            case PngFilter::Paeth: Emit(kPaeth, row, prior, out); break;
            case PngFilter::Adaptive: EmitBest(row, prior, out); break;
            }
        }
    }

private:
    void Emit(FilterType type, const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out) const
    {
        out[0] = type;
        FilterRow(type, row, prior, m_rowBytes, m_bpp, out + 1);
    }

    void EmitBest(const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out)
    {
        // The best so far stays in `out`; each other candidate is tried beside it.
        Emit(kNone, row, prior, out);
        std::uint32_t best = SumOfMagnitudes(out + 1, m_rowBytes);
        // A candidate replaces the kept one only when its sum is strictly smaller, so ties go to
        // the earlier filter in the order None, Sub, Up, Average, Paeth.
        for (FilterType type : {kSub, kUp, kAverage, kPaeth}) {
            FilterRow(type, row, prior, m_rowBytes, m_bpp, m_trial.data());
            const std::uint32_t sum = SumOfMagnitudes(m_trial.data(), m_rowBytes);
            if (sum < best) {
                best = sum;
                out[0] = type;
                std::memcpy(out + 1, m_trial.data(), m_rowBytes);
            }
        }
    }

    const QImage& m_image;
    const std::size_t m_rowBytes;
    const std::size_t m_bpp;
    const PngFilter m_filter;
    const std::vector<std::uint8_t> m_zeros;
    std::vector<std::uint8_t> m_trial;
};

// ---- deflating in slices --------------------------------------------------------

struct Slice {
    int firstRow = 0;
    int endRow = 0;
    bool last = false;
    // Raw deflate output; Encode empties it once appended, so each slice is not held twice.
    std::string deflated;
    // One is Adler-32's starting value; rawBytes gives the length adler32_combine needs.
    uLong adler = 1;
    std::size_t rawBytes = 0;
};

// Raw deflate of one slice. Every slice but the last ends on a sync flush, at
// a byte boundary with no final block, so the slices concatenate into one stream.
bool DeflateSlice(const QImage& image, std::size_t bpp, const PngOptions& options, int strategy, Slice& slice)
{
    // Slices run on separate threads, so each needs its own filter and scratch row.
    RowFilter filter(image, bpp, options.filter);
    const std::size_t rowBytes = filter.FilteredRowBytes();
    std::vector<std::uint8_t> filtered(static_cast<std::size_t>(slice.endRow - slice.firstRow) * rowBytes);
    filter.Filter(slice.firstRow, slice.endRow, filtered.data());
    slice.rawBytes = filtered.size();
    // This slice's checksum alone; Encode combines the slices' checksums in row order.
    slice.adler = adler32_z(1, filtered.data(), filtered.size());

    // The tail of the rows above, filtered again here, as the dictionary.
    std::vector<std::uint8_t> window;
    if (slice.firstRow > 0) {
        // Rounds up so the rows cover the whole window: rows of 3001 bytes need 11 rows (33011
        // bytes), trimmed below to the last 32768.
        const int rowsBack = static_cast<int>(std::min<std::size_t>(
            (kWindowBytes + rowBytes - 1) / rowBytes, static_cast<std::size_t>(slice.firstRow)));
        window.resize(static_cast<std::size_t>(rowsBack) * rowBytes);
        // Filtering depends only on a row and the one above, so these bytes equal what the
        // preceding slice fed to its deflate, and the dictionary matches what a decoder already
        // holds.
        filter.Filter(slice.firstRow - rowsBack, slice.firstRow, window.data());
        if (window.size() > kWindowBytes)
            window.erase(window.begin(), window.end() - static_cast<std::ptrdiff_t>(kWindowBytes));
    }

    z_stream stream{};
    // Negative window bits give raw deflate with a 32 KiB window and no header or trailer, since
    // Encode writes one header and one checksum for the whole joined stream.
    if (deflateInit2(&stream, options.level, Z_DEFLATED, -15, 8, strategy) != Z_OK)
        return false;
    bool ok = window.empty() ||
              deflateSetDictionary(&stream, window.data(), static_cast<uInt>(window.size())) == Z_OK;
    std::string& out = slice.deflated;
    // Some bytes of slack beyond deflateBound for the flush's end marker; if the output still
    // fills, the loop grows it by 64 KiB.
    out.resize(deflateBound(&stream, static_cast<uLong>(filtered.size())) + 64);
    stream.next_in = filtered.data();
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int flush = slice.last ? Z_FINISH : Z_SYNC_FLUSH;
    std::size_t left = filtered.size();
    while (ok) {
        if (stream.avail_in == 0 && left > 0) {
            // avail_in is a uInt, so input longer than 1 GiB is handed over in parts.
            stream.avail_in = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
            left -= stream.avail_in;
        }
        if (stream.avail_out == 0) {
            const std::size_t used = out.size();
            out.resize(used + (1u << 16));
            stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            stream.avail_out = 1u << 16;
        }
        const int mode = left == 0 ? flush : Z_NO_FLUSH;
        const int result = deflate(&stream, mode);
        // Z_BUF_ERROR means no progress was possible on this call, not a broken stream, so the
        // loop goes on.
        ok = result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR;
        // A flush is complete only when it left output room unused.
        if (mode == flush && (slice.last ? result == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out > 0))
            break;
    }
    // Drops the unused tail of the last buffer growth.
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return ok;
}

// Runs every slice, on the calling thread and up to `threads` - 1 workers of
// the pool; false when any fails or the encoding is called off.
bool DeflateSlices(const QImage& image, std::size_t bpp, const PngOptions& options, int strategy,
                   std::vector<Slice>& slices, int threads, const std::function<bool()>& cancelled)
{
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::function<void()> work = [&] {
        // Each thread claims the next unclaimed slice index, so every slice is deflated exactly
        // once.
        for (std::size_t i = next++; i < slices.size() && !failed; i = next++) {
            // Checked only between slices; a slice already deflating runs to its end.
            if (cancelled && cancelled()) {
                failed = true;
                break;
            }
            try {
                if (!DeflateSlice(image, bpp, options, strategy, slices[i]))
                    failed = true;
            } catch (const std::bad_alloc&) {
                // Memory failure on a worker is caught here and reported as a failed slice.
                failed = true;
            }
        }
    };
    RunSpread(work, threads - 1);
    return !failed;
}

// ---- the file -------------------------------------------------------------------

void PutBE32(std::string& out, std::uint32_t value)
{
    // PNG numbers are big-endian.
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                           static_cast<char>(value)};
    out.append(bytes, 4);
}

void PutChunk(std::string& out, const char* type, std::string_view data)
{
    PutBE32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and the data, not the length.
    const std::size_t start = out.size();
    out.append(type, 4);
    out.append(data);
    const auto* typed = reinterpret_cast<const Bytef*>(out.data() + start);
    PutBE32(out, static_cast<std::uint32_t>(crc32_z(0, typed, data.size() + 4)));
}

// The two bytes of a zlib header, its level hint as zlib itself writes it.
std::string ZlibHeader(int level)
{
    if (level < 0)
        level = 6;
    // Levels 0 and 1 give 0, 2 to 5 give 1, 6 gives 2 and 7 to 9 give 3; a negative level, zlib's
    // default, counts as 6.
    const int levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    int header = 0x78 << 8 | levelFlags << 6;
    // FCHECK makes the 16-bit value a multiple of 31: level 6 gives 0x7880, remainder 3, plus 28
    // gives 0x789C. FDICT stays clear, since the slices' dictionaries are history the decoder
    // already has.
    header += 31 - header % 31;
    return {static_cast<char>(header >> 8), static_cast<char>(header & 0xFF)};
}

std::string ColourProfileChunk(const QImage& image)
{
    const QByteArray profile = image.colorSpace().isValid() ? image.colorSpace().iccProfile() : QByteArray();
    if (profile.isEmpty())
        return {};
    uLongf size = compressBound(static_cast<uLong>(profile.size()));
    // The profile name, its terminator, and a zero compression method: 13 bytes.
    std::string data("ICC Profile\0\0", 13);
    const std::size_t start = data.size();
    data.resize(start + size);
    // compress writes the zlib stream iCCP expects; compressBound guarantees it room.
    if (compress(reinterpret_cast<Bytef*>(data.data() + start), &size,
                 reinterpret_cast<const Bytef*>(profile.constData()), static_cast<uLong>(profile.size())) != Z_OK)
        return {};
    data.resize(start + size);
    return data;
}

bool MoreThanEightBitsAChannel(QImage::Format format)
{
    // The encoder below writes only 8 bits a channel, so these formats go to Qt's writer to keep
    // their depth.
    switch (format) {
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied: return true;
    default: return false;
    }
}

std::string EncodeWithQt(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A failed write gives an empty string; this path uses neither the options nor `cancelled`.
    if (!writer.write(image))
        return {};
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The pixels as PNG rows: RGB when none is see-through, else unpremultiplied RGBA.
QImage PngRows(const QImage& image)
{
    // With no alpha channel every pixel is opaque, so RGB suffices.
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB888);
    QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < rgba.height(); ++y) {
        const std::uint8_t* line = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x)
            if (line[x * 4 + 3] != 0xFF)
                return rgba;
    }
    // Fully opaque: three bytes a pixel instead of four.
    return rgba.convertToFormat(QImage::Format_RGB888);
}

std::string Encode(const QImage& image, const PngOptions& options, const std::function<bool()>& cancelled)
{
    const QImage rows = PngRows(image);
    if (rows.isNull())
        return {};
    const bool alpha = rows.format() == QImage::Format_RGBA8888;
    const std::size_t bpp = alpha ? 4 : 3;
    const std::size_t filteredRowBytes = static_cast<std::size_t>(rows.width()) * bpp + 1;

    // At least one row a slice; rows of 1000 RGB pixels (3001 filtered bytes) give 349 rows a
    // slice.
    const int rowsPerSlice = static_cast<int>(std::max<std::size_t>(1, kSliceBytes / filteredRowBytes));
    std::vector<Slice> slices;
    for (int first = 0; first < rows.height(); first += rowsPerSlice) {
        Slice& slice = slices.emplace_back();
        slice.firstRow = first;
        slice.endRow = std::min(rows.height(), first + rowsPerSlice);
    }
    // Only the final slice ends the deflate stream; the others end on a sync flush.
    slices.back().last = true;

    // Zero or a negative count means the maximum; no more threads than slices.
    int threads = options.threads > 0 ? std::min(options.threads, kMaxThreads) : kMaxThreads;
    threads = std::min(threads, static_cast<int>(slices.size()));
    // Filtered rows deflate best with Z_FILTERED, as libpng's encoder has it.
    const int strategy = options.filter == PngFilter::None ? Z_DEFAULT_STRATEGY : Z_FILTERED;
    if (!DeflateSlices(rows, bpp, options, strategy, slices, threads, cancelled))
        return {};

    // Two header bytes and the four-byte Adler-32 trailer.
    std::size_t streamBytes = 6;
    for (const Slice& slice : slices)
        streamBytes += slice.deflated.size();
    std::string stream = ZlibHeader(options.level);
    stream.reserve(streamBytes);
    uLong adler = 1;
    for (Slice& slice : slices) {
        stream += slice.deflated;
        // Combining in row order gives the Adler-32 of all filtered rows, as one stream would
        // have.
        adler = adler32_combine(adler, slice.adler, static_cast<z_off_t>(slice.rawBytes));
        slice.deflated = {};
    }
    PutBE32(stream, static_cast<std::uint32_t>(adler));

    std::string png("\x89PNG\r\n\x1A\n", 8);
    // Twelve bytes for each IDAT chunk, plus room for the other chunks.
    png.reserve(streamBytes + streamBytes / kMaxIdatBytes * 12 + 4096);
    std::string header;
    PutBE32(header, static_cast<std::uint32_t>(rows.width()));
    PutBE32(header, static_cast<std::uint32_t>(rows.height()));
    // Bit depth 8, colour type 6 (RGBA) or 2 (RGB), then zero compression, filter method and
    // interlace.
    header += {8, static_cast<char>(alpha ? 6 : 2), 0, 0, 0};
    PutChunk(png, "IHDR", header);
    // The profile is read from the caller's image.
    if (const std::string profile = ColourProfileChunk(image); !profile.empty())
        PutChunk(png, "iCCP", profile);
    // pHYs is written only when both densities are known.
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        std::string physical;
        PutBE32(physical, static_cast<std::uint32_t>(image.dotsPerMeterX()));
        PutBE32(physical, static_cast<std::uint32_t>(image.dotsPerMeterY()));
        physical += '\x01'; // per metre
        PutChunk(png, "pHYs", physical);
    }
    // Cuts the stream into IDAT chunks of at most kMaxIdatBytes.
    for (std::size_t at = 0; at < stream.size(); at += kMaxIdatBytes)
        PutChunk(png, "IDAT", std::string_view(stream).substr(at, kMaxIdatBytes));
    PutChunk(png, "IEND", {});
    return png;
}

} // namespace

std::string EncodePng(const QImage& image, const PngOptions& options, const std::function<bool()>& cancelled)
{
    // A null image gives an empty string.
    if (image.isNull())
        return {};
    if (MoreThanEightBitsAChannel(image.format()))
        return EncodeWithQt(image);
    // Memory failure on the calling thread ends the encoding with an empty string.
    try {
        return Encode(image, options, cancelled);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace wl
