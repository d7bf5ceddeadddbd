#include "platform/pictures/picture.h"

#include "platform/core/background_work.h"
#include "platform/pictures/magick/magick_reader.h"
#include "platform/pictures/png_encoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <future>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wl {

namespace {

// A picture file larger than this is refused unread.
constexpr std::uintmax_t kMaxFileBytes = 256u * 1024 * 1024;

// ---- decoders -------------------------------------------------------------------

void InitialiseQtReading()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024))); });
}

// Null when Qt has no reader for the format or cannot read the data. With
// `shrinkTo` the reader makes the picture at that size as it reads.
QImage ReadWithQt(std::string_view d, const char* format, const QSize& shrinkTo = QSize())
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
    if (const QSize size = reader.size(); size.isValid() && PictureTooLarge(size.width(), size.height()))
        return {};
    if (shrinkTo.isValid())
        reader.setScaledSize(shrinkTo);
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

// ImageMagick's reader, from its module beside the program; null when the
// module cannot be loaded, so those formats are then not read.
WlMagickRead MagickReader()
{
    static const WlMagickRead reader = [] () -> WlMagickRead {
        std::error_code error;
        const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error)
            return nullptr;
        const auto module = program.parent_path() / WORDLARK_MAGICK_MODULE;
        void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "wordlark: %s\n", dlerror());
            return nullptr;
        }
        return reinterpret_cast<WlMagickRead>(dlsym(library, "wl_magick_read"));
    }();
    return reader;
}

QImage ReadWithMagick(std::string_view d, std::size_t missingHeaderBytes, const char* coder)
{
    const WlMagickRead read = MagickReader();
    if (!read)
        return {};
    QImage result;
    auto pixels = [](void* context, long long width, long long height) -> unsigned char* {
        if (PictureTooLarge(width, height))
            return nullptr;
        auto& image = *static_cast<QImage*>(context);
        image = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
        return image.isNull() ? nullptr : image.bits();
    };
    if (!read(d.data(), d.size(), missingHeaderBytes, coder, kMaxPicturePixels, pixels, &result))
        return {};
    return result;
}

// Decodes data that InspectPicture has accepted as `what`.
QImage Decode(std::string_view d, const PictureInspection& what)
{
    switch (what.format) {
    case PictureFormat::Jpeg: return ReadWithQt(d, "jpeg");
    case PictureFormat::Png: return ReadWithQt(d, "png");
    case PictureFormat::Gif: return ReadWithQt(d, "gif");
    case PictureFormat::Tiff: return ReadWithQt(d, "tiff");
    case PictureFormat::Bmp: {
        QImage image = ReadWithQt(d, "bmp");
        return image.isNull() ? ReadWithMagick(d, 0, "BMP") : image;
    }
    case PictureFormat::Pict: return ReadWithMagick(d, what.missingHeaderBytes, "PICT");
    case PictureFormat::MacPaint: return ReadWithMagick(d, what.missingHeaderBytes, "MAC");
    case PictureFormat::None: break;
    }
    return {};
}

Ref<Picture> PictureOf(QImage image)
{
    if (image.isNull())
        return nullptr;
    return std::make_shared<Picture>(image);
}

// Scaled copies of stored PNG data, shared between pictures whose bytes are
// the same: a new board shows one picture in every cell, and decoding it once
// rather than once per cell is most of its first paint. Only the last few are
// kept; QImage shares the pixels with every picture that took the copy.
class SharedScaledCopies {
public:
    QImage Find(const std::shared_ptr<const std::string>& png, const QRect& source, const QSize& size)
    {
        std::lock_guard lock(m_mutex);
        for (const Entry& entry : m_entries)
            if (entry.source == source && entry.size == size && (entry.png == png || *entry.png == *png))
                return entry.image;
        return {};
    }
    void Keep(const std::shared_ptr<const std::string>& png, const QRect& source, const QSize& size, const QImage& image)
    {
        std::lock_guard lock(m_mutex);
        if (m_entries.size() == kEntries)
            m_entries.erase(m_entries.begin());
        m_entries.push_back({png, source, size, image});
    }

private:
    static constexpr std::size_t kEntries = 4;
    struct Entry {
        std::shared_ptr<const std::string> png;
        QRect source;
        QSize size;
        QImage image;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

SharedScaledCopies& ScaledCopiesOfStoredData()
{
    static SharedScaledCopies copies;
    return copies;
}

// Data of the same bytes is held once: a board shows the same picture in many
// cells.
std::shared_ptr<const std::string> SharedBytes(std::string_view data)
{
    static std::mutex mutex;
    static std::unordered_multimap<std::size_t, std::weak_ptr<const std::string>> known;
    const std::size_t key = std::hash<std::string_view>()(data);
    std::lock_guard lock(mutex);
    auto [first, last] = known.equal_range(key);
    for (auto it = first; it != last; ++it)
        if (auto held = it->second.lock(); held && *held == data)
            return held;
    for (auto it = known.begin(); it != known.end();)
        it = it->second.expired() ? known.erase(it) : std::next(it);
    auto bytes = std::make_shared<const std::string>(data);
    known.emplace(key, bytes);
    return bytes;
}

// What the beginning of PNG data tells, up to its first image data.
struct PngHead {
    bool known = false;
    int width = 0;
    int height = 0;
    // Palette, or fewer than 8 bits a sample.
    bool indexed = false;
    bool exif = false;
};

PngHead ReadPngHead(std::string_view d)
{
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    auto be32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(d[at])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 2])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 3]));
    };
    PngHead head;
    if (d.substr(0, 8) != kSignature)
        return head;
    for (std::size_t at = 8; at + 8 <= d.size();) {
        const std::uint32_t length = be32(at);
        const std::string_view type = d.substr(at + 4, 4);
        if (at == 8) {
            if (type != "IHDR" || length != 13 || at + 8 + 13 > d.size())
                return head;
            const std::uint32_t width = be32(at + 8), height = be32(at + 12);
            if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
                return head;
            head.width = static_cast<int>(width);
            head.height = static_cast<int>(height);
            const auto depth = static_cast<unsigned char>(d[at + 16]), colourType = static_cast<unsigned char>(d[at + 17]);
            head.indexed = colourType == 3 || depth < 8;
        } else if (type == "eXIf") {
            head.exif = true;
        } else if (type == "IDAT") {
            head.known = true;
            return head;
        }
        if (length > d.size())
            return head;
        at += 12 + static_cast<std::size_t>(length);
    }
    return head;
}

bool ShrinksWhileReading(const PngHead& head) { return head.known && !head.indexed && !head.exif; }

// Decoding a large picture holds its pixels while it runs: the decodes share a
// budget of memory, so that a board of huge pictures stays bounded however
// many workers there are. One decode always runs, whatever its size.
class LargeDecodes {
public:
    void Run(long long bytes, std::function<void()> job)
    {
        std::vector<Job> start;
        {
            std::lock_guard lock(m_mutex);
            m_waiting.push_back({bytes, std::move(job)});
            start = TakeWhatFits();
        }
        Start(std::move(start));
    }

private:
    static constexpr long long kBudgetBytes = 256LL * 1024 * 1024;
    struct Job {
        long long bytes;
        std::function<void()> run;
    };
    // Gives its bytes back when the job has run, or when the pool dropped it
    // unrun.
    struct Held {
        Held(LargeDecodes* decodes, long long held) : owner(decodes), bytes(held) {}
        ~Held() { owner->Done(bytes); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        LargeDecodes* owner;
        long long bytes;
    };

    // Under the lock.
    std::vector<Job> TakeWhatFits()
    {
        std::vector<Job> start;
        while (!m_waiting.empty() && (m_inUse == 0 || m_inUse + m_waiting.front().bytes <= kBudgetBytes)) {
            m_inUse += m_waiting.front().bytes;
            start.push_back(std::move(m_waiting.front()));
            m_waiting.erase(m_waiting.begin());
        }
        return start;
    }

    void Start(std::vector<Job> jobs)
    {
        for (auto& job : jobs) {
            auto held = std::make_shared<Held>(this, job.bytes);
            RunInBackground([held = std::move(held), run = std::move(job.run)] { run(); });
        }
    }

    void Done(long long bytes)
    {
        std::vector<Job> start;
        {
            std::lock_guard lock(m_mutex);
            m_inUse -= bytes;
            start = TakeWhatFits();
        }
        Start(std::move(start));
    }

    std::mutex m_mutex;
    long long m_inUse = 0;
    std::vector<Job> m_waiting;
};

LargeDecodes& TheLargeDecodes()
{
    // Never destroyed: a decode still running as the program ends finds it.
    static auto* decodes = new LargeDecodes;
    return *decodes;
}

} // namespace

// Drawing a picture of fewer pixels than this, or one already decoded, makes
// its scaled copy at once; a larger one's data is decoded on a worker.
constexpr long long kBackgroundScalingPixels = 1000 * 1000;
constexpr std::size_t kKeptScaledCopies = 2;

namespace {

// The `source` part of `full` at `size`, in the format the painter draws
// fastest, made once here rather than on every paint.
QImage ScaledPart(const QImage& full, const QRect& source, const QSize& size)
{
    QImage part = source == full.rect() ? full : full.copy(source);
    if (part.size() == size)
        return part;
    // The toolkit's smooth scaling of a 1-bit picture keeps it 1-bit and
    // loses its colours: a red symbol shrinks to white. Pixels of another
    // depth than 32 bits are made 32-bit first.
    const QImage::Format drawn = part.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (part.depth() != 32)
        part.convertTo(drawn);
    part = part.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    part.convertTo(drawn);
    return part;
}

// A palette picture shrunk to `size` by averaging the colours of the pixels
// each pixel of the copy covers, a row at a time: converting the whole
// picture first would hold four bytes for each of its pixels.
QImage ShrinkIndexed(const QImage& indexed, const QSize& size)
{
    const QList<QRgb> table = indexed.colorTable();
    const int width = indexed.width(), height = indexed.height();
    QImage shrunk(size, indexed.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (shrunk.isNull() || table.isEmpty())
        return {};
    std::vector<int> column(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        column[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<long long>(x) * size.width() / width);
    // Sums of premultiplied channels and counts, for one row of the copy.
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(size.width()) * 5);
    std::vector<QRgb> premultiplied(table.size());
    for (qsizetype i = 0; i < table.size(); ++i)
        premultiplied[static_cast<std::size_t>(i)] = qPremultiply(table[i]);
    const QImage::Format format = indexed.format();
    int outY = 0;
    for (int y = 0; y < height; ++y) {
        const uchar* line = indexed.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const int index = format == QImage::Format_Indexed8 ? line[x]
                              : format == QImage::Format_Mono ? (line[x >> 3] >> (7 - (x & 7))) & 1
                                                               : (line[x >> 3] >> (x & 7)) & 1;
            const QRgb colour = index < static_cast<int>(premultiplied.size()) ? premultiplied[static_cast<std::size_t>(index)] : 0;
            std::uint64_t* sum = &sums[static_cast<std::size_t>(column[static_cast<std::size_t>(x)]) * 5];
            sum[0] += qRed(colour);
            sum[1] += qGreen(colour);
            sum[2] += qBlue(colour);
            sum[3] += qAlpha(colour);
            ++sum[4];
        }
        const int nextOutY = y + 1 < height ? static_cast<int>(static_cast<long long>(y + 1) * size.height() / height) : size.height();
        if (nextOutY == outY)
            continue;
        auto* out = reinterpret_cast<QRgb*>(shrunk.scanLine(outY));
        for (int x = 0; x < size.width(); ++x) {
            std::uint64_t* sum = &sums[static_cast<std::size_t>(x) * 5];
            const std::uint64_t n = std::max<std::uint64_t>(sum[4], 1);
            out[x] = qRgba(static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n),
                           shrunk.hasAlphaChannel() ? static_cast<int>(sum[3] / n) : 255);
            std::fill_n(sum, 5, 0);
        }
        outY = nextOutY;
    }
    return shrunk;
}

// The `source` part of the picture in PNG data `png` at `size`. The whole
// picture shrunk is made as the data is read, never holding it at full size;
// a palette picture is decoded whole first, as the reader shrinks those
// wrongly. Null when the data proves unreadable or is not the picture of
// width x height it stood for.
QImage DecodePngScaled(const std::string& png, int width, int height, const QRect& source, const QSize& size)
{
    const PictureInspection what = InspectPicture(png);
    if (what.format != PictureFormat::Png || (!what.pngHasExif && (what.width != width || what.height != height)))
        return {};
    if (ShrinksWhileReading(ReadPngHead(png)) && source == QRect(0, 0, width, height) && size.width() <= width &&
        size.height() <= height) {
        QImage part = ReadWithQt(png, "png", size);
        if (part.isNull())
            return {};
        if (part.size() != size)
            part = part.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        part.convertTo(part.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        return part;
    }
    const QImage full = ReadWithQt(png, "png");
    if (full.isNull() || full.size() != QSize(width, height))
        return {};
    if (source == full.rect() && size.width() <= width && size.height() <= height &&
        (full.format() == QImage::Format_Mono || full.format() == QImage::Format_MonoLSB ||
         full.format() == QImage::Format_Indexed8))
        return ShrinkIndexed(full, size);
    return ScaledPart(full, source, size);
}

} // namespace

struct Picture::ScaledCopies {
    struct Copy {
        QRect source;
        QSize size;
        QImage image;
    };
    struct Pending {
        QRect source;
        QSize size;
        std::vector<std::function<void()>> whenReady;
    };

    std::mutex mutex;
    // The picture's PNG data, or where it stays, while the picture lives and
    // is kept as data only, then null. Workers take them under the lock when
    // they start, so that no data waits in their queue for a picture gone.
    std::shared_ptr<const std::string> data;
    std::shared_ptr<const StoredData> stored;
    // The most recently made first.
    std::vector<Copy> kept;
    std::vector<Pending> pending;
    // The picture's data could not be decoded: it never will be.
    bool unreadable = false;

    // Under the lock.
    const QImage* Find(const QRect& source, const QSize& size) const
    {
        for (const Copy& copy : kept)
            if (copy.source == source && copy.size == size)
                return &copy.image;
        return nullptr;
    }
    void Keep(const QRect& source, const QSize& size, const QImage& image)
    {
        if (Find(source, size))
            return;
        kept.insert(kept.begin(), Copy{source, size, image});
        if (kept.size() > kKeptScaledCopies)
            kept.pop_back();
    }
};

struct Picture::FileReading {
    enum class State { Reading, Readable, Unreadable };

    std::mutex mutex;
    State state = State::Reading;
    // The copy the proving decode made, at the size that fits.
    QImage fitted;
    // The last copy made from it at another size.
    QImage scaled;
    // Paints waiting for the proving decode.
    std::vector<std::function<void()>> waiting;
    // A JPEG's data, for decoding the whole picture until its PNG encoding
    // stands for it.
    std::shared_ptr<const std::string> jpeg;
    // Whether the data proved readable.
    std::shared_future<bool> read;
};

Picture::Picture(int width, int height)
    : m_width(width), m_height(height), m_image(std::make_unique<QImage>(width, height, QImage::Format_ARGB32_Premultiplied)),
      m_scaled(std::make_shared<ScaledCopies>())
{
    m_image->fill(Qt::white);
}

Picture::Picture(const QImage& image)
    : m_width(image.width()), m_height(image.height()), m_image(std::make_unique<QImage>(image)),
      m_scaled(std::make_shared<ScaledCopies>())
{
}

Picture::Picture(std::string png, int width, int height)
    : Picture(png.empty() ? nullptr : std::make_shared<const std::string>(std::move(png)), width, height)
{
}

Picture::Picture(std::shared_ptr<const std::string> png, int width, int height)
    : m_width(width), m_height(height), m_png(std::move(png)),
      m_shrinksWhileReading(m_png && ShrinksWhileReading(ReadPngHead(*m_png))), m_scaled(std::make_shared<ScaledCopies>())
{
}

Picture::Picture(std::shared_ptr<const StoredData> stored, int width, int height)
    : m_width(width), m_height(height), m_stored(std::move(stored)), m_scaled(std::make_shared<ScaledCopies>())
{
}

// A PNG encoding made ahead on the pool. Whoever needs it first makes it:
// the worker, or Encode when no worker has begun (the pool busy or stopped),
// so that Encode never waits on the pool's queue.
struct Picture::PreparedPng {
    enum class State { Waiting, Running, Finished };

    std::mutex mutex;
    std::condition_variable finished;
    State state = State::Waiting;
    // Until a worker takes it; dropped when the encoding is called off, so a
    // photo the user passed over is not kept for it.
    QImage image;
    // Empty when the encoding failed or was called off.
    std::string png;
    std::atomic<bool> calledOff{false};

    void CallOff()
    {
        calledOff = true;
        QImage dropped;
        std::lock_guard lock(mutex);
        if (state == State::Waiting)
            dropped.swap(image);
    }

    // The worker's part.
    void Run()
    {
        QImage pixels;
        {
            std::lock_guard lock(mutex);
            if (state != State::Waiting)
                return;
            state = State::Running;
            pixels.swap(image);
        }
        std::string encoded;
        if (!calledOff && !pixels.isNull())
            encoded = EncodePng(pixels, {}, [this] { return calledOff || BackgroundWorkStopping(); });
        pixels = QImage();
        {
            std::lock_guard lock(mutex);
            png = calledOff ? std::string() : std::move(encoded);
            state = State::Finished;
        }
        finished.notify_all();
    }

    // The encoding, waiting for a worker that has begun it; empty when no
    // worker has, or it failed or was called off.
    std::string Take()
    {
        std::unique_lock lock(mutex);
        if (state == State::Waiting) {
            state = State::Finished;
            image = QImage();
            return {};
        }
        finished.wait(lock, [this] { return state == State::Finished; });
        return std::move(png);
    }

    // The one being prepared: choosing photo after photo keeps only the last
    // one encoding, not one at full size per photo. On the user-interface
    // thread only.
    static std::weak_ptr<PreparedPng>& Latest()
    {
        static std::weak_ptr<PreparedPng> latest;
        return latest;
    }
};

namespace {

// The PNG a file's reading gave; empty when it gave none, or its worker was
// stopped with the program before it ran.
std::string TakeReadPng(const std::shared_future<std::string>& png)
{
    try {
        return png.get();
    } catch (const std::future_error&) {
        return {};
    }
}

} // namespace

Picture::~Picture()
{
    if (m_prepared)
        m_prepared->CallOff();
    std::lock_guard lock(m_scaled->mutex);
    m_scaled->data = nullptr;
    m_scaled->stored = nullptr;
}

std::shared_ptr<const std::string> Picture::Data() const
{
    if (m_png || !m_stored)
        return m_png;
    auto read = m_stored->Read();
    return read.outcome == StoredRead::Outcome::Read ? std::make_shared<const std::string>(std::move(read.bytes))
                                                     : nullptr;
}

QImage Picture::decodedImage() const
{
    if (m_image)
        return *m_image;
    if (!m_png && m_reading)
        return wholeFromReading();
    const auto data = Data();
    return data ? ReadWithQt(*data, "png") : QImage();
}

QImage Picture::scaled(const QRect& source, const QSize& size) const
{
    if (size.isEmpty())
        return {};
    if (m_reading) {
        bool answered = false;
        QImage part = scaledFromReading(source, size, nullptr, answered);
        if (answered)
            return part;
    }
    {
        std::lock_guard lock(m_scaled->mutex);
        if (const QImage* kept = m_scaled->Find(source, size))
            return *kept;
        if (m_scaled->unreadable)
            return {};
    }
    // Only data that stands for the pixels can be matched by its bytes.
    const bool fromData = !m_image && m_png;
    QImage part = fromData ? ScaledCopiesOfStoredData().Find(m_png, source, size) : QImage();
    if (part.isNull()) {
        if (m_image) {
            part = ScaledPart(*m_image, source, size);
        } else if (const auto data = Data()) {
            part = DecodePngScaled(*data, m_width, m_height, source, size);
            if (fromData && !part.isNull())
                ScaledCopiesOfStoredData().Keep(m_png, source, size, part);
        }
    }
    std::lock_guard lock(m_scaled->mutex);
    if (part.isNull())
        m_scaled->unreadable = true;
    else
        m_scaled->Keep(source, size, part);
    return part;
}

QImage Picture::scaledOrLater(const QRect& source, const QSize& size, std::function<void()> whenReady) const
{
    if (m_reading && !size.isEmpty()) {
        bool answered = false;
        QImage part = scaledFromReading(source, size, &whenReady, answered);
        if (answered)
            return part;
        // A JPEG not yet encoded has no data the workers below decode.
        if (!m_image && !m_png)
            return scaled(source, size);
    }
    // Data left in the store is read on a worker whatever its size.
    if (m_image || (!m_stored && static_cast<long long>(m_width) * m_height < kBackgroundScalingPixels) || size.isEmpty())
        return scaled(source, size);
    {
        std::lock_guard lock(m_scaled->mutex);
        if (const QImage* kept = m_scaled->Find(source, size))
            return *kept;
        if (m_scaled->unreadable)
            return {};
        for (auto& pending : m_scaled->pending)
            if (pending.source == source && pending.size == size) {
                pending.whenReady.push_back(std::move(whenReady));
                return {};
            }
        m_scaled->pending.push_back({source, size, {std::move(whenReady)}});
        // Data kept alone never changes while the picture lives.
        m_scaled->data = m_png;
        m_scaled->stored = m_stored;
    }
    // What the decode holds at most: the rows and the copy when the data is
    // shrunk as it is read, else the whole picture and its conversion.
    const long long holds = m_shrinksWhileReading && source == QRect(0, 0, m_width, m_height)
                                ? 4LL * size.width() * size.height() + 8LL * m_width
                                : 5LL * m_width * m_height;
    TheLargeDecodes().Run(holds, [copies = std::weak_ptr<ScaledCopies>(m_scaled), source, size, width = m_width,
                                  height = m_height] {
        // The worker shares the data, or reads it itself: the picture may be
        // gone before it is done.
        std::shared_ptr<const std::string> png;
        std::shared_ptr<const StoredData> stored;
        if (const auto shared = copies.lock()) {
            std::lock_guard lock(shared->mutex);
            png = shared->data;
            stored = shared->stored;
        }
        if (!png && !stored)
            return;
        if (!png) {
            if (auto read = stored->Read(); read.outcome == StoredRead::Outcome::Read)
                png = std::make_shared<const std::string>(std::move(read.bytes));
            stored.reset();
        }
        const QImage part = png ? DecodePngScaled(*png, width, height, source, size) : QImage();
        png.reset();
        const auto shared = copies.lock();
        if (!shared)
            return;
        std::vector<std::function<void()>> whenReady;
        {
            std::lock_guard lock(shared->mutex);
            if (part.isNull())
                shared->unreadable = true;
            else
                shared->Keep(source, size, part);
            auto& pending = shared->pending;
            for (auto it = pending.begin(); it != pending.end(); ++it)
                if (it->source == source && it->size == size) {
                    whenReady = std::move(it->whenReady);
                    pending.erase(it);
                    break;
                }
        }
        for (auto& ready : whenReady)
            RunOnInterfaceThread(std::move(ready));
    });
    return {};
}

std::size_t Picture::decodedBytes() const
{
    std::size_t bytes = m_image ? static_cast<std::size_t>(m_image->sizeInBytes()) : 0;
    if (m_reading) {
        std::lock_guard lock(m_reading->mutex);
        bytes += static_cast<std::size_t>(m_reading->fitted.sizeInBytes() + m_reading->scaled.sizeInBytes());
    }
    std::lock_guard lock(m_scaled->mutex);
    for (const auto& copy : m_scaled->kept)
        if (!(m_image && copy.image.cacheKey() == m_image->cacheKey()))
            bytes += static_cast<std::size_t>(copy.image.sizeInBytes());
    return bytes;
}

std::string Picture::Encode(const std::string& formatType, int quality) const
{
    const char* format = nullptr;
    if (formatType == "public.png")
        format = "png";
    else if (formatType == "public.jpeg")
        format = "jpeg";
    else
        throw UnsupportedFormatException("cannot encode a picture as \"" + formatType + "\"");

    const bool keptPng = formatType == "public.png" && quality == -1;
    if (keptPng && m_readPng.valid()) {
        std::string read = TakeReadPng(m_readPng);
        m_readPng = {};
        if (!read.empty()) {
            m_png = std::make_shared<const std::string>(std::move(read));
            m_shrinksWhileReading = ShrinksWhileReading(ReadPngHead(*m_png));
            m_image.reset();
        }
    }
    if (keptPng && m_prepared) {
        std::string prepared = m_prepared->Take();
        m_prepared.reset();
        if (!prepared.empty()) {
            m_png = std::make_shared<const std::string>(std::move(prepared));
            m_shrinksWhileReading = ShrinksWhileReading(ReadPngHead(*m_png));
            m_image.reset();
        }
    }
    if (keptPng && m_png)
        return *m_png;
    // Data left where it is kept is given back as it is, and not kept here.
    if (keptPng && m_stored) {
        auto read = m_stored->Read();
        return read.outcome == StoredRead::Outcome::Read ? std::move(read.bytes) : std::string();
    }
    const auto key = std::make_pair(formatType, quality);
    if (auto it = m_encodings.find(key); it != m_encodings.end())
        return it->second;
    const QImage image = decodedImage();
    std::string encoded;
    if (keptPng) {
        encoded = EncodePng(image);
    } else {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        writer.setQuality(quality);
        if (image.isNull() || !writer.write(image))
            return {};
        encoded.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    if (encoded.empty())
        return {};
    if (keptPng) {
        // PNG loses nothing: from now on the encoding stands for the pixels,
        // which can be decoded again when needed.
        m_png = std::make_shared<const std::string>(encoded);
        m_shrinksWhileReading = ShrinksWhileReading(ReadPngHead(*m_png));
        m_image.reset();
    } else {
        m_encodings.emplace(key, encoded);
    }
    return encoded;
}

void Picture::PrepareEncoding() const
{
    if (m_png || m_stored || m_prepared || m_readPng.valid())
        return;
    auto prepared = std::make_shared<PreparedPng>();
    // The worker's own copy of the pixels, shared and never written.
    prepared->image = decodedImage();
    if (auto earlier = PreparedPng::Latest().lock())
        earlier->CallOff();
    PreparedPng::Latest() = prepared;
    m_prepared = prepared;
    // The job holds the encoding, not the picture: dropping the picture
    // calls it off and waits for nothing.
    RunInBackground([prepared] { prepared->Run(); });
}

Ref<Picture> Picture::FromData(const std::string& data)
{
    const PictureInspection what = InspectPicture(data);
    if (what.format == PictureFormat::None)
        return nullptr;
    if (what.format != PictureFormat::Png)
        return PictureOf(Decode(data, what));
    if (!what.pngHasExif)
        return std::make_shared<Picture>(SharedBytes(data), what.width, what.height);
    // Exif data may turn the picture: only decoding tells its size.
    const QImage image = Decode(data, what);
    if (image.isNull())
        return nullptr;
    return std::make_shared<Picture>(SharedBytes(data), image.width(), image.height());
}

Ref<Picture> Picture::_FromStoredData(const std::shared_ptr<const StoredData>& stored, std::string_view head)
{
    const PngHead png = ReadPngHead(head);
    // Exif data may turn the picture, and only decoding tells its size.
    if (png.known && !png.exif && !PictureTooLarge(png.width, png.height)) {
        auto picture = std::make_shared<Picture>(stored, png.width, png.height);
        picture->m_shrinksWhileReading = ShrinksWhileReading(png);
        return picture;
    }
    if (png.known && !png.exif)
        return nullptr;
    const auto data = stored->Read();
    return data.outcome == StoredRead::Outcome::Read ? FromData(data.bytes) : nullptr;
}

namespace {

// The whole file at `nativePath`; false when it is not a regular, readable
// file of a size a picture file may have.
bool ReadWholeFile(const std::string& nativePath, std::string& data)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // Only a regular file: a pipe or a device would never end.
    if (!fs::is_regular_file(nativePath, error))
        return false;
    const std::uintmax_t size = fs::file_size(nativePath, error);
    if (error || size > kMaxFileBytes)
        return false;
    std::ifstream in(nativePath, std::ios::binary);
    if (!in)
        return false;
    data.assign(static_cast<std::size_t>(size), '\0');
    in.read(data.data(), static_cast<std::streamsize>(size));
    data.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

// Decodes the data of a file that InspectPicture has accepted as `what`.
Ref<Picture> PictureOfFile(std::string data, const PictureInspection& what)
{
    if (what.format != PictureFormat::Png)
        return PictureOf(Decode(data, what));
    // A file from anywhere is decoded once to prove it whole; then only its
    // data is kept, which the store takes as it is.
    const QImage proof = Decode(data, what);
    if (proof.isNull())
        return nullptr;
    return std::make_shared<Picture>(std::move(data), proof.width(), proof.height());
}

// JPEG or PNG data decoded to `size`, as the decoder orients it, in the format
// the painter draws fastest; null when the data cannot be read.
QImage DecodeToSize(std::string_view d, PictureFormat format, const QSize& size)
{
    InitialiseQtReading();
    QByteArray bytes = QByteArray::fromRawData(d.data(), static_cast<qsizetype>(d.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format == PictureFormat::Jpeg ? "jpeg" : "png");
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    // The size is asked before the picture is turned.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    reader.setScaledSize(turned ? size.transposed() : size);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

} // namespace

Ref<Picture> ReadPictureFile(const std::string& nativePath)
{
    std::string data;
    if (!ReadWholeFile(nativePath, data))
        return nullptr;
    const PictureInspection what = InspectPicture(data);
    if (what.format == PictureFormat::None)
        return nullptr;
    return PictureOfFile(std::move(data), what);
}

bool Picture::WaitUntilRead() const
{
    if (!m_reading)
        return true;
    try {
        return m_reading->read.get();
    } catch (const std::future_error&) {
        // The decode was dropped as the program ends.
        return false;
    }
}

QImage Picture::scaledFromReading(const QRect& source, const QSize& size, std::function<void()>* whenReady,
                                  bool& answered) const
{
    answered = true;
    std::lock_guard lock(m_reading->mutex);
    switch (m_reading->state) {
    case FileReading::State::Reading:
        if (whenReady) {
            m_reading->waiting.push_back(std::move(*whenReady));
            return {};
        }
        answered = false;
        return {};
    case FileReading::State::Unreadable:
        return {};
    case FileReading::State::Readable:
        break;
    }
    const QImage& fitted = m_reading->fitted;
    if (source != QRect(0, 0, m_width, m_height) || size.width() > fitted.width() || size.height() > fitted.height()) {
        answered = false;
        return {};
    }
    if (size == fitted.size())
        return fitted;
    if (m_reading->scaled.size() != size)
        m_reading->scaled = ScaledPart(fitted, fitted.rect(), size);
    return m_reading->scaled;
}

QImage Picture::wholeFromReading() const
{
    std::shared_ptr<const std::string> jpeg;
    {
        std::lock_guard lock(m_reading->mutex);
        if (m_reading->state == FileReading::State::Unreadable)
            return {};
        jpeg = m_reading->jpeg;
    }
    if (jpeg) {
        PictureInspection what;
        what.format = PictureFormat::Jpeg;
        return Decode(*jpeg, what);
    }
    // The data went once its PNG encoding was made.
    if (m_readPng.valid())
        return ReadWithQt(TakeReadPng(m_readPng), "png");
    return {};
}

Ref<Picture> ReadPictureFileLater(const std::string& nativePath, int fitWidth, int fitHeight,
                                  std::function<void(bool readable)> whenRead)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_regular_file(nativePath, error))
        return nullptr;
    const std::uintmax_t fileBytes = fs::file_size(nativePath, error);
    if (error || fileBytes > kMaxFileBytes)
        return nullptr;
    // Only the header is read here: reading a photo's whole file takes longer
    // than the user-interface thread may be held.
    char start[16] = {};
    {
        std::ifstream in(nativePath, std::ios::binary);
        in.read(start, sizeof start);
        if (!in && in.gcount() != static_cast<std::streamsize>(fileBytes))
            return nullptr;
    }
    // Other formats, whose headers tell less, are old and small: read at once.
    const PictureFormat format =
        SniffPictureFormat(std::string_view(start, std::min<std::size_t>(sizeof start, fileBytes)));
    if (format != PictureFormat::Jpeg && format != PictureFormat::Png)
        return ReadPictureFile(nativePath);
    InitialiseQtReading();
    QImageReader header(QString::fromStdString(nativePath), format == PictureFormat::Jpeg ? "jpeg" : "png");
    header.setAutoDetectImageFormat(false);
    QSize shown = header.size();
    if (!shown.isValid() || PictureTooLarge(shown.width(), shown.height()))
        return nullptr;
    if (header.transformation() & QImageIOHandler::TransformationRotate90)
        shown.transpose();
    if (static_cast<long long>(shown.width()) * shown.height() < kBackgroundScalingPixels || fitWidth <= 0 ||
        fitHeight <= 0)
        return ReadPictureFile(nativePath);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    const double scale = std::min({fitWidth * ratio / shown.width(), fitHeight * ratio / shown.height(), 1.0});
    const QSize fit(std::clamp(static_cast<int>(std::ceil(shown.width() * scale)), 1, shown.width()),
                    std::clamp(static_cast<int>(std::ceil(shown.height() * scale)), 1, shown.height()));

    auto picture = std::make_shared<Picture>(std::string(), shown.width(), shown.height());
    auto reading = std::make_shared<Picture::FileReading>();
    auto proven = std::make_shared<std::promise<bool>>();
    reading->read = proven->get_future().share();
    // The PNG the store takes: a PNG file's own data, or a JPEG's encoding,
    // made on a worker; empty when the file proves unreadable.
    auto png = std::make_shared<std::promise<std::string>>();
    picture->m_readPng = png->get_future().share();
    picture->m_reading = reading;

    // The workers hold the reading weakly: a picture dropped meanwhile loses
    // only their result.
    RunInBackground([weak = std::weak_ptr<Picture::FileReading>(reading), nativePath, format, fit, proven, png,
                     whenRead = std::move(whenRead)]() mutable {
        std::string data;
        QImage copy;
        if (!weak.expired() && ReadWholeFile(nativePath, data) && InspectPicture(data).format == format)
            copy = DecodeToSize(data, format, fit);
        const bool readable = !copy.isNull();
        auto shared = readable && format == PictureFormat::Jpeg ? std::make_shared<const std::string>(std::move(data))
                                                               : nullptr;
        std::vector<std::function<void()>> waiting;
        if (const auto alive = weak.lock()) {
            std::lock_guard lock(alive->mutex);
            alive->state = readable ? Picture::FileReading::State::Readable : Picture::FileReading::State::Unreadable;
            alive->fitted = copy;
            alive->jpeg = shared;
            waiting.swap(alive->waiting);
        }
        if (!shared)
            png->set_value(readable ? std::move(data) : std::string());
        proven->set_value(readable);
        for (auto& paint : waiting)
            RunOnInterfaceThread(std::move(paint));
        if (whenRead)
            RunOnInterfaceThread([weak, whenRead, readable] {
                if (weak.lock())
                    whenRead(readable);
            });
        if (!shared)
            return;
        // The store keeps PNG: a photo takes seconds to encode, better done
        // while the user finishes the dialog than in the save after it.
        RunInBackground([weak, shared, png]() mutable {
            std::string encoded;
            if (!weak.expired()) {
                PictureInspection what;
                what.format = PictureFormat::Jpeg;
                const QImage whole = Decode(*shared, what);
                if (!whole.isNull())
                    encoded = EncodePng(whole, {}, [&weak] { return weak.expired() || BackgroundWorkStopping(); });
            }
            shared.reset();
            if (const auto alive = weak.lock(); alive && !encoded.empty()) {
                std::lock_guard lock(alive->mutex);
                alive->jpeg.reset();
            }
            png->set_value(std::move(encoded));
        });
    });
    return picture;
}

} // namespace wl
