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
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace wl {

namespace {

// A picture file larger than this is refused unread.
constexpr std::uintmax_t kMaxFileBytes = 256u * 1024 * 1024;

// ---- decoders -------------------------------------------------------------------

std::atomic<std::uint64_t> g_decodes{0};

void InitialiseQtReading()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024))); });
}

// Null when Qt has no reader for the format or cannot read the data. With
// `shrinkTo` the reader makes the picture at that size as it reads, as the
// decoder orients it, in the format the painter draws fastest.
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
    // The size is asked before the picture is turned.
    if (shrinkTo.isValid())
        reader.setScaledSize(reader.transformation() & QImageIOHandler::TransformationRotate90 ? shrinkTo.transposed()
                                                                                                  : shrinkTo);
    QImage image;
    ++g_decodes;
    if (!reader.read(&image))
        return {};
    if (shrinkTo.isValid())
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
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
    ++g_decodes;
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

// The whole picture in data of any format the layer reads; null when it
// cannot be decoded.
QImage DecodeWhole(std::string_view d) { return Decode(d, InspectPicture(d)); }

// `part` of a picture of size `from`, in proportion on one of size `to`.
QRect Proportional(const QRect& part, const QSize& from, const QSize& to)
{
    const double x = static_cast<double>(to.width()) / from.width(), y = static_cast<double>(to.height()) / from.height();
    const QRect mapped(QPoint(static_cast<int>(std::floor(part.left() * x)), static_cast<int>(std::floor(part.top() * y))),
                       QPoint(static_cast<int>(std::ceil((part.right() + 1) * x)) - 1,
                              static_cast<int>(std::ceil((part.bottom() + 1) * y)) - 1));
    const QRect within = mapped & QRect(QPoint(0, 0), to);
    return within.isEmpty() ? QRect(QPoint(0, 0), to) : within;
}

// The `source` part of the picture of width x height whose data, of any
// format the layer reads, is `d`, at `size`. PNG data is shrunk to the size
// as it is read, never holding the whole picture; a palette picture is
// decoded whole first, as the reader shrinks those wrongly. Data of a picture
// of another size (another program put it in the picture's place) is drawn in
// its place: the source is taken in proportion. Null when the data cannot be
// decoded.
QImage DecodeScaled(std::string_view d, int width, int height, const QRect& source, const QSize& size)
{
    const PictureInspection what = InspectPicture(d);
    if (what.format == PictureFormat::None)
        return {};
    const bool whole = source == QRect(0, 0, width, height);
    if (what.format == PictureFormat::Png && whole) {
        const PngHead head = ReadPngHead(d);
        if (ShrinksWhileReading(head) && size.width() <= head.width && size.height() <= head.height)
            return ReadWithQt(d, "png", size);
    } else if (what.format == PictureFormat::Jpeg && whole) {
        return ReadWithQt(d, "jpeg", size);
    }
    const QImage full = Decode(d, what);
    if (full.isNull())
        return {};
    const QRect part = full.size() == QSize(width, height) ? source : Proportional(source, QSize(width, height), full.size());
    if (part == full.rect() && size.width() <= full.width() && size.height() <= full.height() &&
        (full.format() == QImage::Format_Mono || full.format() == QImage::Format_MonoLSB ||
         full.format() == QImage::Format_Indexed8))
        return ShrinkIndexed(full, size);
    return ScaledPart(full, part, size);
}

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

// What reading a picture's data found: the data, of any format the layer
// reads, or why there is none.
struct DataRead {
    StoredRead::Outcome outcome = StoredRead::Outcome::Missing;
    std::shared_ptr<const std::string> bytes;
};

// A busy store is read again this long after: long enough for another
// program's write to end, short enough that the user hardly waits.
constexpr std::chrono::milliseconds kBusyRetry{1000};

// Tells of a picture whose data proved damaged from the event loop, never
// from inside the paint that found it.
InterfaceNotice& g_damaged = MakeInterfaceNotice();

void TellOfDamagedPicture() { g_damaged.Post(); }

// Work whose result whoever needs it first makes: a worker when it comes to
// the job, or a thread that asks for the result before then, which does the
// work itself rather than wait on the pool's queue; a thread that asks while
// the work runs waits for it to end.
template <typename Result>
class SharedWork {
public:
    // `stopping` tells the work to give up, between steps where it can.
    using Make = std::function<Result(const std::function<bool()>& stopping)>;

    // `finished` runs on the thread that did the work, once the result is there.
    explicit SharedWork(Make make, std::function<void(const Result&)> finished = {})
        : m_make(std::move(make)), m_finished(std::move(finished))
    {
    }

    // The worker's part: does the work unless someone has begun it.
    void Run()
    {
        if (Make make = Claim())
            Finish(make([this] { return m_calledOff || BackgroundWorkStopping(); }));
    }

    // The result, made now on the calling thread when nobody has begun it.
    const Result& Get()
    {
        if (Make make = Claim()) {
            Finish(make([this] { return m_calledOff.load(); }));
            return m_result;
        }
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_state == State::Finished; });
        return m_result;
    }

    // As Get, for the result's one user, who takes it away.
    Result Take()
    {
        Get();
        return std::move(m_result);
    }

    // Runs `task` on the user-interface thread once the result is there;
    // false, leaving `task` alone, when it is there already.
    bool WhenFinished(std::function<void()>& task)
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Finished)
            return false;
        m_waiting.push_back(std::move(task));
        return true;
    }

    // Drops the work when nobody has begun it, so that what it holds goes now,
    // and tells running work to stop; the result is then empty.
    void CallOff()
    {
        m_calledOff = true;
        Make dropped;
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard lock(m_mutex);
            if (m_state != State::Waiting)
                return;
            dropped.swap(m_make);
            waiting.swap(m_waiting);
            m_state = State::Finished;
        }
        m_changed.notify_all();
    }

private:
    enum class State { Waiting, Running, Finished };

    Make Claim()
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Waiting)
            return {};
        m_state = State::Running;
        return std::move(m_make);
    }

    void Finish(Result result)
    {
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard lock(m_mutex);
            m_result = std::move(result);
            m_state = State::Finished;
            waiting.swap(m_waiting);
        }
        m_changed.notify_all();
        // The result is never changed again: read without the lock from here.
        if (m_finished)
            m_finished(m_result);
        for (auto& task : waiting)
            RunOnInterfaceThread(std::move(task));
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::Waiting;
    Make m_make;
    const std::function<void(const Result&)> m_finished;
    Result m_result{};
    std::vector<std::function<void()>> m_waiting;
    std::atomic<bool> m_calledOff{false};
};

} // namespace

// A picture's drawn copies and the one decode at a time that makes them, with
// what the picture is made from, which that decode reads. The user-interface
// thread asks for copies, workers and drawings that cannot wait make them;
// all under the lock.
struct Picture::Shared {
    struct Copy {
        QRect source;
        QSize size;
        QImage image;
    };
    using Wanted = std::pair<QRect, QSize>;
    enum class Decode { None, Queued, Running };

    Shared(MadeFrom from, int pictureWidth, int pictureHeight)
        : width(pictureWidth), height(pictureHeight), madeFrom(std::move(from))
    {
        if (const auto* png = std::get_if<PngData>(&madeFrom))
            shrinksWhileReading = png->bytes && ShrinksWhileReading(ReadPngHead(*png->bytes));
    }

    const int width;
    const int height;

    std::mutex mutex;
    MadeFrom madeFrom;
    // That data is PNG the reader can shrink as it reads.
    bool shrinksWhileReading = false;
    // The most recently made first.
    std::vector<Copy> kept;
    // The picture's one decode; while Queued, `ticket` names the job that may
    // run it, which finds it taken when a drawing that cannot wait ran it.
    Decode decode = Decode::None;
    std::uint64_t ticket = 0;
    std::condition_variable decodeEnded;
    // What the next decode makes: the copy last asked for and not kept.
    std::optional<Wanted> wanted;
    // Paints to call back when a decode ends.
    std::vector<std::function<void()>> waiting;
    // The data proved damaged: the picture draws nothing from now on.
    bool damaged = false;
    // No paint is called back and no decode started for a picture gone.
    bool pictureGone = false;

    static long long Area(const QSize& size) { return static_cast<long long>(size.width()) * size.height(); }
    // Small data is decoded at once wherever it is drawn.
    bool Small() const { return Area(QSize(width, height)) < kBackgroundScalingPixels; }

    // The kept copy to draw `source` at `size` from: the one of that size,
    // else the largest larger both ways, a decode's, so that shrinking never
    // shrinks a shrunk copy; null when there is none.
    const Copy* DrawnFrom(const QRect& source, const QSize& size) const
    {
        const Copy* from = nullptr;
        for (const Copy& copy : kept)
            if (copy.source == source && copy.size.width() >= size.width() && copy.size.height() >= size.height() &&
                (!from || copy.size == size || (from->size != size && Area(copy.size) > Area(from->size))))
                from = &copy;
        return from;
    }

    // The kept copy of `source` nearest `size`, drawn stretched meanwhile.
    QImage Nearest(const QRect& source, const QSize& size) const
    {
        const Copy* nearest = nullptr;
        int nearestOff = 0;
        for (const Copy& copy : kept) {
            const int off = std::abs(copy.size.width() - size.width()) + std::abs(copy.size.height() - size.height());
            if (copy.source == source && (!nearest || off < nearestOff)) {
                nearest = &copy;
                nearestOff = off;
            }
        }
        return nearest ? nearest->image : QImage();
    }

    void Keep(const QRect& source, const QSize& size, const QImage& image)
    {
        for (const Copy& copy : kept)
            if (copy.source == source && copy.size == size)
                return;
        kept.insert(kept.begin(), Copy{source, size, image});
        if (kept.size() <= kKeptScaledCopies)
            return;
        // The largest stays, as the smaller sizes are drawn from it; of the
        // others the oldest goes.
        const auto largest = std::max_element(kept.begin(), kept.end(),
                                              [](const Copy& a, const Copy& b) { return Area(a.size) < Area(b.size); });
        kept.erase(largest == kept.end() - 1 ? largest - 1 : kept.end() - 1);
    }

    // True the first time.
    bool MarkDamaged()
    {
        const bool first = !damaged;
        damaged = true;
        kept.clear();
        wanted.reset();
        return first;
    }

    // What a decode of `want` holds at most: the rows and the copy when PNG
    // data is shrunk as it is read, else the whole picture and its conversion.
    long long Holds(const Wanted& want) const
    {
        return shrinksWhileReading && want.first == QRect(0, 0, width, height)
                   ? 4LL * Area(want.second) + 8LL * width
                   : 5LL * width * height;
    }

    // The picture's data as it stands, of any format the layer reads. On any
    // thread; a file not yet read is read now.
    static DataRead ReadData(const MadeFrom& from);

    // The copy `want` made from `from`, and what reading the data found.
    std::pair<QImage, StoredRead::Outcome> Make(const MadeFrom& from, const Wanted& want) const
    {
        if (const auto* pixels = std::get_if<Pixels>(&from)) {
            QImage part = ScaledPart(*pixels->image, want.first, want.second);
            return {part, part.isNull() ? StoredRead::Outcome::Missing : StoredRead::Outcome::Read};
        }
        const DataRead read = ReadData(from);
        if (read.outcome != StoredRead::Outcome::Read)
            return {QImage(), read.outcome};
        // Only small data is shared, as a new board's one picture in every
        // cell is: the copies hold the data they were made from.
        const bool shared = std::holds_alternative<PngData>(from) && Small();
        QImage part = shared ? ScaledCopiesOfStoredData().Find(read.bytes, want.first, want.second) : QImage();
        if (part.isNull()) {
            part = DecodeScaled(*read.bytes, width, height, want.first, want.second);
            if (shared && !part.isNull())
                ScaledCopiesOfStoredData().Keep(read.bytes, want.first, want.second, part);
        }
        return {part, part.isNull() ? StoredRead::Outcome::Damaged : StoredRead::Outcome::Read};
    }

    // Under the lock: the decode waits for a worker from now on.
    std::uint64_t Queue()
    {
        decode = Decode::Queued;
        return ++ticket;
    }

    static void StartDecode(const std::shared_ptr<Shared>& self, std::uint64_t ticket, long long holds)
    {
        // A decode the pool drops unrun lets the next paint start another.
        struct Ticket {
            std::weak_ptr<Shared> shared;
            std::uint64_t number = 0;
            bool ran = false;
            ~Ticket()
            {
                const auto alive = shared.lock();
                if (ran || !alive)
                    return;
                {
                    std::lock_guard lock(alive->mutex);
                    if (alive->decode == Decode::Queued && alive->ticket == number)
                        alive->decode = Decode::None;
                }
                alive->decodeEnded.notify_all();
            }
        };
        auto held = std::make_shared<Ticket>();
        held->shared = self;
        held->number = ticket;
        TheLargeDecodes().Run(holds, [held] {
            held->ran = true;
            if (const auto alive = held->shared.lock())
                DecodeWanted(alive, held->number);
        });
    }

    // On a worker: makes the copy wanted last, unless the decode was taken.
    static void DecodeWanted(const std::shared_ptr<Shared>& self, std::uint64_t ticket)
    {
        Wanted want;
        MadeFrom from;
        {
            std::lock_guard lock(self->mutex);
            if (self->decode != Decode::Queued || self->ticket != ticket)
                return;
            if (!self->wanted || self->pictureGone || self->damaged) {
                self->decode = Decode::None;
                self->decodeEnded.notify_all();
                return;
            }
            self->decode = Decode::Running;
            want = *std::exchange(self->wanted, std::nullopt);
            from = self->madeFrom;
        }
        const auto [part, outcome] = self->Make(from, want);
        Ended(self, want, part, outcome);
    }

    // What to do with a decode's outcome, wherever it ran: keep its copy or
    // mark the picture damaged, call back the paints waiting, and start the
    // decode of a copy wanted meanwhile.
    static void Ended(const std::shared_ptr<Shared>& self, const Wanted& made, const QImage& part,
                      StoredRead::Outcome outcome)
    {
        std::vector<std::function<void()>> paints;
        bool firstDamage = false;
        std::uint64_t next = 0;
        long long holds = 0;
        {
            std::lock_guard lock(self->mutex);
            switch (outcome) {
            case StoredRead::Outcome::Read:
                self->Keep(made.first, made.second, part);
                break;
            case StoredRead::Outcome::Damaged:
                firstDamage = self->MarkDamaged();
                break;
            case StoredRead::Outcome::Busy:
            case StoredRead::Outcome::Missing:
                // Asked again by the paints that want it.
                self->wanted.reset();
                break;
            }
            if (self->wanted && self->DrawnFrom(self->wanted->first, self->wanted->second))
                self->wanted.reset();
            self->decode = Decode::None;
            if (self->wanted && !self->pictureGone) {
                holds = self->Holds(*self->wanted);
                next = self->Queue();
            }
            paints.swap(self->waiting);
            if (self->pictureGone)
                paints.clear();
        }
        self->decodeEnded.notify_all();
        if (firstDamage)
            TellOfDamagedPicture();
        if (outcome == StoredRead::Outcome::Busy) {
            if (!paints.empty())
                RunOnInterfaceThreadAfter(kBusyRetry, [paints = std::move(paints)] {
                    for (const auto& paint : paints)
                        paint();
                });
        } else if (outcome != StoredRead::Outcome::Missing) {
            // Data that is no longer there calls back no paint, which would
            // only ask for it again.
            for (auto& paint : paints)
                RunOnInterfaceThread(std::move(paint));
        }
        if (next)
            StartDecode(self, next, holds);
    }
};

// A JPEG or PNG file, read whole and proved by one decode to the size that
// fits where it is first shown, which is the picture's first kept copy; by a
// worker, or by whoever needs it first.
struct Picture::FileRead {
    struct Content {
        bool readable = false;
        // The file's data.
        std::shared_ptr<const std::string> bytes;
    };

    FileRead(const std::string& path, PictureFormat fileFormat, const QSize& fit, std::weak_ptr<Shared> copies,
             std::function<void(const Content&)> finished)
        : format(fileFormat),
          work(
              [path, fileFormat, fit, copies](const std::function<bool()>&) {
                  Content content;
                  std::string data;
                  QImage proof;
                  if (ReadWholeFile(path, data) && InspectPicture(data).format == fileFormat)
                      proof = ReadWithQt(data, fileFormat == PictureFormat::Jpeg ? "jpeg" : "png", fit);
                  content.readable = !proof.isNull();
                  if (!content.readable)
                      return content;
                  content.bytes = std::make_shared<const std::string>(std::move(data));
                  if (const auto shared = copies.lock()) {
                      std::lock_guard lock(shared->mutex);
                      shared->Keep(QRect(0, 0, shared->width, shared->height), proof.size(), proof);
                  }
                  return content;
              },
              std::move(finished))
    {
    }

    const PictureFormat format;
    SharedWork<Content> work;
};

DataRead Picture::Shared::ReadData(const MadeFrom& from)
{
    if (const auto* png = std::get_if<PngData>(&from))
        return png->bytes ? DataRead{StoredRead::Outcome::Read, png->bytes} : DataRead{};
    if (const auto* stored = std::get_if<InStore>(&from)) {
        StoredRead read = stored->data->Read();
        DataRead found{read.outcome, nullptr};
        if (read.outcome == StoredRead::Outcome::Read)
            found.bytes = std::make_shared<const std::string>(std::move(read.bytes));
        return found;
    }
    if (const auto* file = std::get_if<FromFile>(&from)) {
        const FileRead::Content& content = file->read->work.Get();
        return content.readable ? DataRead{StoredRead::Outcome::Read, content.bytes} : DataRead{};
    }
    return {};
}

// The PNG encoding of pixels or of a JPEG file, made ahead.
struct Picture::PngEncoding {
    explicit PngEncoding(SharedWork<std::string>::Make make) : work(std::move(make)) {}

    SharedWork<std::string> work;

    // The one being prepared: choosing photo after photo keeps only the last
    // one encoding, not one at full size per photo. On the user-interface
    // thread only.
    static std::weak_ptr<PngEncoding>& Latest()
    {
        static std::weak_ptr<PngEncoding> latest;
        return latest;
    }
};

namespace {

std::shared_ptr<const QImage> WhiteImage(int width, int height)
{
    auto image = std::make_shared<QImage>(width, height, QImage::Format_ARGB32_Premultiplied);
    image->fill(Qt::white);
    return image;
}

} // namespace

Picture::Picture(MadeFrom madeFrom, int width, int height)
    : m_width(width), m_height(height), m_shared(std::make_shared<Shared>(std::move(madeFrom), width, height))
{
}

Picture::Picture(int width, int height) : Picture(Pixels{WhiteImage(width, height)}, width, height) {}

Picture::Picture(const QImage& image) : Picture(Pixels{std::make_shared<const QImage>(image)}, image.width(), image.height())
{
}

Picture::Picture(std::string png, int width, int height)
    : Picture(png.empty() ? nullptr : std::make_shared<const std::string>(std::move(png)), width, height)
{
}

Picture::Picture(std::shared_ptr<const std::string> png, int width, int height)
    : Picture(PngData{std::move(png)}, width, height)
{
}

Picture::Picture(std::shared_ptr<const StoredData> stored, int width, int height)
    : Picture(InStore{std::move(stored)}, width, height)
{
}

Picture::~Picture()
{
    if (m_pngAhead)
        m_pngAhead->work.CallOff();
    // Let go outside the lock.
    std::vector<std::function<void()>> waiting;
    std::lock_guard lock(m_shared->mutex);
    m_shared->pictureGone = true;
    waiting.swap(m_shared->waiting);
}

Picture::MadeFrom Picture::madeFrom() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->madeFrom;
}

void Picture::becomes(MadeFrom from) const
{
    const auto* png = std::get_if<PngData>(&from);
    const bool shrinks = png && png->bytes && ShrinksWhileReading(ReadPngHead(*png->bytes));
    // Let go outside the lock.
    MadeFrom before;
    std::lock_guard lock(m_shared->mutex);
    if (png)
        m_shared->shrinksWhileReading = shrinks;
    before = std::exchange(m_shared->madeFrom, std::move(from));
}

void Picture::_SavedIn(std::shared_ptr<const StoredData> stored) const { becomes(InStore{std::move(stored)}); }

bool Picture::_LeftInStore() const { return std::holds_alternative<InStore>(madeFrom()); }

QImage Picture::decodedImage() const
{
    const MadeFrom from = madeFrom();
    if (const auto* pixels = std::get_if<Pixels>(&from))
        return *pixels->image;
    const DataRead read = Shared::ReadData(from);
    return read.outcome == StoredRead::Outcome::Read ? DecodeWhole(*read.bytes) : QImage();
}

QImage Picture::scaled(const QRect& source, const QSize& size, std::function<void()> whenReady) const
{
    if (size.isEmpty())
        return {};
    const MadeFrom from = madeFrom();
    if (const auto* file = std::get_if<FromFile>(&from)) {
        // Until the file is read, a paint waits for it.
        std::function<void()> paint = [alive = std::weak_ptr<Shared>(m_shared), whenReady] {
            if (alive.lock())
                whenReady();
        };
        if (whenReady && file->read->work.WhenFinished(paint))
            return {};
        if (!file->read->work.Get().readable)
            return {};
    }
    // Data left in the store is read on a worker whatever its size.
    const bool now = !whenReady || std::holds_alternative<Pixels>(from) ||
                     (std::holds_alternative<PngData>(from) && m_shared->Small());
    const Shared::Wanted want(source, size);
    QImage larger, nearest;
    bool claimed = false;
    std::uint64_t queued = 0;
    long long holds = 0;
    {
        std::unique_lock lock(m_shared->mutex);
        for (;;) {
            if (m_shared->damaged)
                return {};
            if (const Shared::Copy* copy = m_shared->DrawnFrom(source, size)) {
                larger = copy->image;
                break;
            }
            if (!now) {
                m_shared->waiting.push_back(std::move(whenReady));
                // A newer size replaces one still waiting for the decode in flight.
                m_shared->wanted = want;
                if (m_shared->decode == Shared::Decode::None) {
                    holds = m_shared->Holds(want);
                    queued = m_shared->Queue();
                }
                nearest = m_shared->Nearest(source, size);
                break;
            }
            // One decode at a time: one waiting for a worker is taken over,
            // never waited for on the pool's queue.
            if (m_shared->decode != Shared::Decode::Running) {
                m_shared->decode = Shared::Decode::Running;
                claimed = true;
                break;
            }
            m_shared->decodeEnded.wait(lock);
        }
    }
    if (!larger.isNull()) {
        if (larger.size() == size)
            return larger;
        // Shrinking pixels in memory takes milliseconds; decoding, seconds.
        const QImage part = ScaledPart(larger, larger.rect(), size);
        std::lock_guard lock(m_shared->mutex);
        m_shared->Keep(source, size, part);
        return part;
    }
    if (!claimed) {
        if (queued)
            Shared::StartDecode(m_shared, queued, holds);
        return nearest;
    }
    const auto [part, outcome] = m_shared->Make(from, want);
    Shared::Ended(m_shared, want, part, outcome);
    return part;
}

std::size_t Picture::decodedBytes() const
{
    const MadeFrom from = madeFrom();
    const auto* pixels = std::get_if<Pixels>(&from);
    std::size_t bytes = pixels ? static_cast<std::size_t>(pixels->image->sizeInBytes()) : 0;
    std::lock_guard lock(m_shared->mutex);
    for (const auto& copy : m_shared->kept)
        if (!pixels || copy.image.cacheKey() != pixels->image->cacheKey())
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

    if (formatType == "public.png" && quality == -1) {
        const MadeFrom from = madeFrom();
        // PNG data, held or left where it is kept, is given back as it is.
        if (std::holds_alternative<PngData>(from) || std::holds_alternative<InStore>(from)) {
            const DataRead read = Shared::ReadData(from);
            return read.outcome == StoredRead::Outcome::Read ? *read.bytes : std::string();
        }
        std::string png = m_pngAhead ? m_pngAhead->work.Take() : std::string();
        m_pngAhead.reset();
        if (png.empty()) {
            if (const auto* file = std::get_if<FromFile>(&from)) {
                const DataRead read = Shared::ReadData(from);
                if (read.outcome != StoredRead::Outcome::Read)
                    return {};
                // The store takes a PNG file's own data.
                png = file->read->format == PictureFormat::Png ? *read.bytes : EncodePng(DecodeWhole(*read.bytes));
            } else {
                png = EncodePng(*std::get<Pixels>(from).image);
            }
        }
        if (png.empty())
            return {};
        // PNG loses nothing: from now on the encoding stands for the picture.
        auto kept = std::make_shared<const std::string>(std::move(png));
        becomes(PngData{kept});
        return *kept;
    }

    const auto key = std::make_pair(formatType, quality);
    if (auto it = m_encodings.find(key); it != m_encodings.end())
        return it->second;
    const QImage image = decodedImage();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (image.isNull() || !writer.write(image) || bytes.isEmpty())
        return {};
    return m_encodings.emplace(key, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))).first->second;
}

void Picture::PrepareEncoding() const
{
    if (m_pngAhead)
        return;
    const MadeFrom from = madeFrom();
    SharedWork<std::string>::Make make;
    if (const auto* pixels = std::get_if<Pixels>(&from)) {
        // The worker's own reference to the pixels, never written.
        make = [image = pixels->image](const std::function<bool()>& stopping) {
            return EncodePng(*image, {}, stopping);
        };
    } else if (const auto* file = std::get_if<FromFile>(&from); file && file->read->format == PictureFormat::Jpeg) {
        make = [read = file->read](const std::function<bool()>& stopping) -> std::string {
            const FileRead::Content& content = read->work.Get();
            if (!content.readable || stopping())
                return {};
            const QImage whole = DecodeWhole(*content.bytes);
            return whole.isNull() ? std::string() : EncodePng(whole, {}, stopping);
        };
    } else {
        return;
    }
    auto encoding = std::make_shared<PngEncoding>(std::move(make));
    if (auto earlier = PngEncoding::Latest().lock())
        earlier->work.CallOff();
    PngEncoding::Latest() = encoding;
    m_pngAhead = encoding;
    // The job holds the encoding, not the picture: dropping the picture
    // calls it off and waits for nothing.
    RunInBackground([encoding] { encoding->work.Run(); });
}

bool Picture::WaitUntilRead() const
{
    const MadeFrom from = madeFrom();
    const auto* file = std::get_if<FromFile>(&from);
    return !file || file->read->work.Get().readable;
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
        picture->m_shared->shrinksWhileReading = ShrinksWhileReading(png);
        return picture;
    }
    if (png.known && !png.exif)
        return nullptr;
    const auto data = stored->Read();
    return data.outcome == StoredRead::Outcome::Read ? FromData(data.bytes) : nullptr;
}

bool Picture::ProvedDamaged() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->damaged;
}

std::uint64_t PictureDecodesSoFar() { return g_decodes; }

void SetDamagedPictureHandler(std::function<void()> handler) { g_damaged.Set(std::move(handler)); }

namespace {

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

    // The proving decode makes the copy for the primary screen's pixels; a
    // device of other pixels asks for another, made from the file's data.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    const double scale = std::min({fitWidth * ratio / shown.width(), fitHeight * ratio / shown.height(), 1.0});
    const QSize fit(std::clamp(static_cast<int>(std::ceil(shown.width() * scale)), 1, shown.width()),
                    std::clamp(static_cast<int>(std::ceil(shown.height() * scale)), 1, shown.height()));

    auto picture = std::shared_ptr<Picture>(new Picture(Picture::FromFile{}, shown.width(), shown.height()));
    auto told = [alive = std::weak_ptr<Picture::Shared>(picture->m_shared),
                 whenRead = std::move(whenRead)](const Picture::FileRead::Content& content) {
        if (whenRead)
            RunOnInterfaceThread([alive, whenRead, readable = content.readable] {
                if (alive.lock())
                    whenRead(readable);
            });
    };
    auto read = std::make_shared<Picture::FileRead>(nativePath, format, fit, picture->m_shared, std::move(told));
    picture->becomes(Picture::FromFile{read});
    // The job holds the reading weakly: a picture dropped before it runs is
    // never read.
    RunInBackground([weak = std::weak_ptr<Picture::FileRead>(read)] {
        if (const auto alive = weak.lock())
            alive->work.Run();
    });
    return picture;
}

} // namespace wl
