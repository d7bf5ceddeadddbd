#pragma once
// Pictures: reading picture files and data of the formats the program offers,
// drawing them at any size, and encoding them for the store. A picture read
// from PNG data (what the store holds) keeps that data, or leaves it in the
// store, and decodes it only at the sizes it is drawn, so that a board of
// large photos stays small in memory.

#include "platform/pictures/picture_format.h"
#include "platform/core/runtime.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

class QImage;
class QRect;
class QSize;

namespace wl {

// Layer internals: what a read of data kept in the store found.
struct StoredRead {
    enum class Outcome {
        // `bytes` holds the data as it is kept now, which another program may
        // have changed since the picture was made.
        Read,
        // Another program holds the store for now: read again a moment later.
        Busy,
        // The data is no longer where it was kept (its row or file is gone).
        Missing,
        // The store reports the pages that hold the data damaged.
        Damaged,
    };
    Outcome outcome = Outcome::Missing;
    std::string bytes;
};

// Layer internals: picture data that stays where it is kept (a large value in
// the store) until it is first needed.
class StoredData {
public:
    virtual ~StoredData() = default;
    // The data as it is kept now. Safe from any thread.
    virtual StoredRead Read() const = 0;
};

class Picture {
public:
    // A new picture of the given size, white.
    Picture(int width, int height);
    // Layer internals: a picture holding `image`.
    explicit Picture(const QImage& image);
    // Layer internals: a picture kept as the PNG data `png` of a picture of
    // width x height, decoded when its pixels are needed.
    Picture(std::string png, int width, int height);
    // Layer internals: a picture whose PNG data stays in `stored` and is read
    // each time its pixels or data are needed; only its drawn copies are kept.
    Picture(std::shared_ptr<const StoredData> stored, int width, int height);
    // Layer internals: as above, with data shared with others of its bytes.
    Picture(std::shared_ptr<const std::string> png, int width, int height);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Encodes the picture as "public.png" or "public.jpeg"; quality 0 to 100,
    // or -1 for the encoder's default. A picture read from PNG data gives that
    // data back byte for byte as "public.png" at -1. Another format type
    // throws the runtime's unsupported-format exception.
    std::string Encode(const std::string& formatType, int quality = -1) const;
    // For a picture from ReadPictureFileLater: tells whether its data proved
    // readable, reading and decoding it now when no worker has begun, and
    // waiting for the worker that has. True at once for any other picture.
    // Call from the user-interface thread.
    bool WaitUntilRead() const;

    // Starts encoding the picture as "public.png" at the default quality on
    // the worker pool, so that a later Encode of a large picture finds the
    // work done; Encode waits for it when it is running and does it itself
    // when no worker has begun it. Only the latest picture's encoding is
    // prepared: calling this calls off the one started for another picture,
    // and dropping the picture calls off its own. Call from the
    // user-interface thread.
    void PrepareEncoding() const;

    // Reads picture data of any format the layer reads, deciding the format by
    // the content; nil when the data is no complete picture, or declares one
    // that its data cannot fill or of too many pixels. PNG data is checked by
    // its structure and kept undecoded (one with Exif data, which may turn it,
    // is decoded once for its size): should its pixels prove unreadable later,
    // the picture draws nothing.
    static Ref<Picture> FromData(const std::string& data);
    // Layer internals. The picture of data kept in `stored`, of which `head`
    // is the beginning: PNG data whose head tells its size is left where it
    // is; other data is read whole now and taken as FromData does.
    static Ref<Picture> _FromStoredData(const std::shared_ptr<const StoredData>& stored, std::string_view head);

    // Layer internals. The whole picture, decoded on demand and not kept when
    // the picture is kept as data; null when that data is unreadable.
    QImage decodedImage() const;
    // The `source` part of the picture scaled to `size`, for drawing. A size
    // no larger than a copy kept is shrunk from that copy; only a larger one
    // is decoded from the picture's data, read as it stands now (when another
    // program has put a picture of another size in its place, that picture is
    // drawn in its place). Null when the data cannot be had or proves
    // damaged. Pixels held and small data are scaled at once; so is every
    // picture without `whenReady`, which waits for a decode of the picture
    // another thread runs (one runs at a time) and takes over one that waits
    // for a worker. With `whenReady` the decode of a large picture's data, or
    // of any left in the store, runs on a worker: this gives at once the kept
    // copy nearest in size, or null, and `whenReady` runs on the
    // user-interface thread once a copy is made or the data proved damaged,
    // and a second later when the store was busy, so that the paint asks
    // again (never when the picture is gone by then, nor when the data is no
    // longer there); the size last asked for is the one decoded next. Call
    // from the user-interface thread.
    QImage scaled(const QRect& source, const QSize& size, std::function<void()> whenReady = {}) const;
    // True once the picture's data has proved damaged when it was to be
    // drawn: it draws nothing from then on.
    bool ProvedDamaged() const;
    // The bytes of decoded pixels the picture holds, its kept copies included.
    std::size_t decodedBytes() const;
    // Layer internals. The picture's PNG data, as Encode gave it, has been
    // saved where `stored` reads it: from now on it is read from there as a
    // picture made from stored data is, and only the drawn copies stay.
    void _SavedIn(std::shared_ptr<const StoredData> stored) const;
    // Layer internals, for tests: true when the picture's data is left where
    // it is kept, none of it held in memory.
    bool _LeftInStore() const;

private:
    struct FileRead;
    // A picture is made from one of these. Pixels, and a file's JPEG, become
    // PngData once encoded as PNG (see Encode); PngData becomes InStore once
    // saved (_SavedIn).
    struct Pixels {
        std::shared_ptr<const QImage> image;
    };
    struct PngData {
        // Shared, never copied: with the workers decoding it and with other
        // pictures of the same bytes.
        std::shared_ptr<const std::string> bytes;
    };
    // PNG data left in the store, read as it stands each time it is needed.
    struct InStore {
        std::shared_ptr<const StoredData> data;
    };
    // A JPEG or PNG file read on a worker, or by whoever needs it first.
    struct FromFile {
        std::shared_ptr<FileRead> read;
    };
    using MadeFrom = std::variant<Pixels, PngData, InStore, FromFile>;
    // Besides what it is made from, a picture has (in Shared): at most two
    // drawn copies, the largest and the last made; at most one decode of its
    // data, waiting for a worker or running; and, once its data proved
    // damaged, nothing to draw.
    struct Shared;
    struct PngEncoding;
    friend Ref<Picture> ReadPictureFileLater(const std::string&, int, int, std::function<void(bool)>);

    Picture(MadeFrom madeFrom, int width, int height);
    MadeFrom madeFrom() const;
    // From now on the picture is made from `from`, which holds it as it was.
    void becomes(MadeFrom from) const;

    int m_width = 0;
    int m_height = 0;
    // Shared with the workers making its copies, which hold it weakly: a
    // picture dropped while they decode loses only their result.
    std::shared_ptr<Shared> m_shared;
    // The PNG encoding PrepareEncoding started, until Encode takes it.
    mutable std::shared_ptr<PngEncoding> m_pngAhead;
    // Pictures are never changed once made, so an encoding can be kept.
    mutable std::map<std::pair<std::string, int>, std::string> m_encodings;
};

// Runs `handler` on the user-interface thread, from its event loop, when the
// data of a picture being drawn proves damaged: it cannot be decoded, or the
// store reports the pages that hold it damaged. It runs once for each such
// picture, which draws nothing from then on. Null removes it.
void SetDamagedPictureHandler(std::function<void()> handler);

// Layer internals, for tests and benchmarks: how many times picture data has
// been decoded in this process.
std::uint64_t PictureDecodesSoFar();

// Reads the file at `nativePath` as a picture; nil when it is not a regular,
// readable file holding a complete picture of a supported format. A PNG file
// is decoded once to prove it readable, then kept as its data.
Ref<Picture> ReadPictureFile(const std::string& nativePath);

// Reads the file at `nativePath` as ReadPictureFile does, without reading or
// decoding a large JPEG or PNG photo on the calling thread: only its header is
// read here (nil at once when it is no picture's), which gives the picture's
// size at once. On a worker, or by whoever needs it first (WaitUntilRead,
// Encode, drawing into a picture), the file is read, its structure checked
// and one decode, to fit within fitWidth x fitHeight on the primary screen,
// both proves the data whole and makes the copy that drawing at that size or
// smaller shows; other sizes are decoded from the file's data, before and
// after its PNG is made. Then `whenRead(readable)` runs on the user-interface
// thread (not when the picture is gone by then). A picture that proves
// unreadable draws nothing. A JPEG's PNG for the store is made by
// PrepareEncoding or Encode. Other pictures are read at once, and `whenRead`
// is not run.
Ref<Picture> ReadPictureFileLater(const std::string& nativePath, int fitWidth, int fitHeight,
                                  std::function<void(bool readable)> whenRead);

} // namespace wl
