#pragma once
// Pictures: reading picture files and data of the formats the program offers,
// and encoding pictures for the store. A picture read from PNG data (what the
// store holds) keeps that data and decodes it only when its pixels are
// needed, so that a board of large photos stays small in memory.

#include "platform/pictures/picture_format.h"
#include "platform/core/runtime.h"

#include <cstddef>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
    // For a picture from ReadPictureFileLater: waits until its data has been
    // decoded, and tells whether it proved readable. True at once for any
    // other picture. Call from the user-interface thread.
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
    // the picture is kept as PNG data; null when that data is unreadable.
    QImage decodedImage() const;
    // The `source` part of the picture scaled to `size`; the last two made
    // are kept, so that repainting at one size decodes nothing (and a picture
    // shown in a cell and a preview at once does not decode in turns). Null
    // when the picture's data proves unreadable. Call from the user-interface
    // thread, as Encode, which may trade the pixels the picture holds for
    // their PNG data; the workers reach only the copies, under their lock.
    QImage scaled(const QRect& source, const QSize& size) const;
    // As scaled when the copy is kept or quick to make. When making it means
    // decoding a large picture's data, starts that on a worker thread and
    // gives null at once; `whenReady` then runs on the user-interface thread
    // once the copy is kept or the data proved unreadable (never when the
    // picture is gone by then). Call from the user-interface thread.
    QImage scaledOrLater(const QRect& source, const QSize& size, std::function<void()> whenReady) const;
    // The bytes of decoded pixels the picture holds, its kept scaled copy
    // included.
    std::size_t decodedBytes() const;

private:
    struct ScaledCopies;
    struct FileReading;
    friend Ref<Picture> ReadPictureFileLater(const std::string&, int, int, std::function<void(bool)>);
    // For a picture being read from a file: the copy its decode made, at
    // `size`; null while it is being read (with `whenReady` kept, when given)
    // or when it proved unreadable. `answered` is false when that copy cannot
    // serve, as for a larger size.
    QImage scaledFromReading(const QRect& source, const QSize& size, std::function<void()>* whenReady,
                             bool& answered) const;
    // The whole picture decoded from the file being read; null when it proved unreadable.
    QImage wholeFromReading() const;
    struct PreparedPng;

    int m_width = 0;
    int m_height = 0;
    // The PNG data, read from where it is kept; null when unreadable.
    std::shared_ptr<const std::string> Data() const;

    // Null while the picture is kept as PNG data only; dropped once the
    // picture has been encoded to PNG at the default quality.
    mutable std::unique_ptr<QImage> m_image;
    // The PNG data the picture came from or was last encoded to at the
    // default quality; null when there is none. Shared, never copied: with
    // the workers decoding it and with other pictures of the same bytes.
    mutable std::shared_ptr<const std::string> m_png;
    // Where the PNG data stays when the picture does not hold it.
    std::shared_ptr<const StoredData> m_stored;
    // The PNG data can be shrunk to the drawn size as it is read, without
    // ever holding the whole picture.
    mutable bool m_shrinksWhileReading = false;
    // Shared with the workers making a copy, which hold it weakly: a picture
    // dropped while they decode loses only their result.
    std::shared_ptr<ScaledCopies> m_scaled;
    // The PNG encoding PrepareEncoding started, until Encode takes it.
    mutable std::shared_ptr<PreparedPng> m_prepared;
    // For a picture from ReadPictureFileLater: the PNG its worker gives the
    // store (a PNG file's own data, a JPEG's encoding; empty when the file
    // proved unreadable), until Encode takes it.
    mutable std::shared_future<std::string> m_readPng;
    // Pictures are never changed once made, so an encoding can be kept.
    mutable std::map<std::pair<std::string, int>, std::string> m_encodings;
    // Set for a picture from ReadPictureFileLater: the decode that proves it,
    // and the copy it made.
    std::shared_ptr<FileReading> m_reading;
};

// Reads the file at `nativePath` as a picture; nil when it is not a regular,
// readable file holding a complete picture of a supported format. A PNG file
// is decoded once to prove it readable, then kept as its data.
Ref<Picture> ReadPictureFile(const std::string& nativePath);

// Reads the file at `nativePath` as ReadPictureFile does, without reading or
// decoding a large JPEG or PNG photo on the calling thread: only its header is
// read here (nil at once when it is no picture's), which gives the picture's
// size at once. On a worker, the file's structure is checked and one decode,
// to fit within fitWidth x fitHeight, both proves the data whole and makes
// the copy that drawing at that size shows; then `whenRead(readable)` runs on
// the user-interface thread (not when the picture is gone by then). A picture
// that proves unreadable draws nothing. A JPEG is then encoded as PNG on a
// worker, for the store. Other pictures are read at once, and `whenRead` is
// not run.
Ref<Picture> ReadPictureFileLater(const std::string& nativePath, int fitWidth, int fitHeight,
                                  std::function<void(bool readable)> whenRead);

} // namespace wl
