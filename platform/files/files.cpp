/*
 * Refers to file-system items by path and adds typed queries, error text and a cross-process
 * folder lock. Path navigation is pure path arithmetic. Kind combines stat and lstat to tell
 * dangling links from missing items. The changing operations end in Failed, which records
 * strerror(errno) in the mutable m_lastError and returns false, so const methods can still report
 * why they failed. FolderLock takes flock on the folder's own descriptor and polls until a
 * deadline. Locating special folders, the executable and resources works by path walks, with a
 * test override.
 */
#include "platform/files/files.h"

#include "platform/pictures/picture.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace wl {

namespace fs = std::filesystem;

namespace {

std::string g_resourcesForTesting;

// Makes a rename survive a power cut: the folder's entry is what changed.
void SyncFolder(const std::string& folder)
{
    // O_DIRECTORY makes the open fail for anything but a folder. When it fails, the sync is
    // skipped without changing the caller's result.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::string HomeFolder()
{
    // $HOME wins over the password database. An empty $HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return entry->pw_dir;
    return {};
}

} // namespace

FolderItem::FolderItem(std::string nativePath) : m_path(std::move(nativePath)) {}

std::string FolderItem::Name() const { return fs::path(m_path).filename().string(); }

Ref<FolderItem> FolderItem::Child(const std::string& name) const
{
    // These names would point outside this folder or at the folder itself. An embedded NUL would
    // cut the path short at the C calls.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return nullptr;
    return std::make_shared<FolderItem>((fs::path(m_path) / name).string());
}

Ref<FolderItem> FolderItem::Parent() const
{
    const fs::path path(m_path);
    if (!path.has_relative_path())
        return nullptr;
    // "/a/b/" has an empty filename and parent_path "/a/b", so one more step gives "/a". The root
    // has no relative part and gives nil above.
    auto parent = path.has_filename() ? path.parent_path() : path.parent_path().parent_path();
    return std::make_shared<FolderItem>(parent.string());
}

bool FolderItem::Exists() const
{
    std::error_code error;
    return fs::exists(m_path, error);
}

bool FolderItem::Directory() const
{
    std::error_code error;
    return fs::is_directory(m_path, error);
}

ItemKind FolderItem::Kind() const
{
    // stat follows symbolic links, so a link to a file reports File.
    struct stat item {};
    if (::stat(m_path.c_str(), &item) == 0) {
        if (S_ISREG(item.st_mode))
            return ItemKind::File;
        return S_ISDIR(item.st_mode) ? ItemKind::Folder : ItemKind::Other;
    }
    // errno is saved because the lstat below overwrites it.
    const int reason = errno;
    // lstat does not follow links, so if it also fails, nothing exists at the path itself.
    if (::lstat(m_path.c_str(), &item) != 0)
        return ItemKind::Missing;
    // A link whose target is absent (ENOENT) is dangling. A link failing for another reason, such
    // as a loop or a denied permission, counts as Other.
    return S_ISLNK(item.st_mode) && reason == ENOENT ? ItemKind::DanglingLink : ItemKind::Other;
}

std::string FolderItem::LinkTarget() const
{
    std::error_code error;
    const fs::path target = fs::read_symlink(m_path, error);
    // For a non-link, read_symlink sets the error, so the result is empty.
    return error ? std::string() : target.string();
}

std::vector<Ref<FolderItem>> FolderItem::Children() const
{
    std::vector<Ref<FolderItem>> children;
    std::error_code error;
    // The first error, on opening or on advancing, ends the loop. What was gathered until then is
    // returned. "." and ".." are never listed.
    for (fs::directory_iterator it(m_path, error), end; !error && it != end; it.increment(error))
        children.push_back(std::make_shared<FolderItem>(it->path().string()));
    return children;
}

bool FolderItem::Failed() const
{
    // This must run right after the failing call, while errno still holds its reason. Returning
    // false lets callers write `call == 0 || Failed()`.
    m_lastError = std::strerror(errno);
    return false;
}

bool FolderItem::CreateAsFolder() const { return ::mkdir(m_path.c_str(), 0777) == 0 || Failed(); }

bool FolderItem::Delete() const { return ::remove(m_path.c_str()) == 0 || Failed(); }

bool FolderItem::MoveTo(const FolderItem& destination) const
{
    const std::string& to = destination.NativePath();
    // RENAME_NOREPLACE fails with EEXIST on an existing destination. EINVAL means the file system
    // lacks the flag.
    bool moved = ::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
    if (!moved && errno == EINVAL) {
        // A file system without no-replace renames: a hard link refuses an
        // existing name just the same.
        moved = ::link(m_path.c_str(), to.c_str()) == 0;
        if (moved)
            ::unlink(m_path.c_str());
    }
    // errno here comes from renameat2, or from link when the fallback was tried.
    if (!moved)
        return Failed();
    SyncFolder(fs::path(to).parent_path().string());
    return true;
}

FolderLock::FolderLock(const FolderItem& folder, int waitMilliseconds)
{
    // When the folder cannot be opened, m_state stays Unsupported.
    m_fd = ::open(folder.NativePath().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    // Locking the folder itself puts no lock file beside the user's files.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_state = State::Held;
            return;
        }
        // Any other error, such as a file system without flock, leaves m_state as Unsupported.
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (std::chrono::steady_clock::now() >= end) {
            m_state = State::Busy;
            break;
        }
        // Polls every 10 ms, so a 100 ms wait makes about ten attempts.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(m_fd);
    // The descriptor is closed only on failure. A held lock keeps m_fd open until the destructor
    // closes it, and closing it releases the lock.
    m_fd = -1;
}

FolderLock::~FolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

long ProcessID() { return static_cast<long>(::getpid()); }

Ref<Picture> FolderItem::OpenAsPicture() const { return ReadPictureFile(m_path); }

Ref<Picture> FolderItem::OpenAsPictureLater(int fitWidth, int fitHeight,
                                            std::function<void(bool readable)> whenRead) const
{
    // Forwards to ReadPictureFileLater with this item's path.
    return ReadPictureFileLater(m_path, fitWidth, fitHeight, std::move(whenRead));
}

namespace SpecialFolder {

Ref<FolderItem> Preferences()
{
    std::string path;
    // A relative $XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        path = config;
    else if (std::string home = HomeFolder(); !home.empty())
        path = home + "/.config";
    else
        return nullptr;
    std::error_code error;
    if (!fs::exists(path, error)) {
        // Errors are ignored, and the item is returned even when creation failed. Only the last
        // folder of the path gets mode 0700.
        fs::create_directories(path, error);
        ::chmod(path.c_str(), 0700);
    }
    return std::make_shared<FolderItem>(path);
}

} // namespace SpecialFolder

Ref<FolderItem> ApplicationFile()
{
    std::error_code error;
    // On Linux, /proc/self/exe is a link to the running executable.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return nullptr;
    return std::make_shared<FolderItem>(self.string());
}

Ref<FolderItem> ResourcesFolder()
{
    Ref<FolderItem> folder;
    if (!g_resourcesForTesting.empty()) {
        folder = std::make_shared<FolderItem>(g_resourcesForTesting);
    } else {
        // For example, /opt/x/bin/prog walks to /opt/x/bin, then /opt/x, then /opt/x/share and its
        // named child. A nil step makes the rest nil.
        auto executable = ApplicationFile();
        auto bin = executable ? executable->Parent() : nullptr;
        auto prefix = bin ? bin->Parent() : nullptr;
        auto share = prefix ? prefix->Child("share") : nullptr;
        folder = share ? share->Child("wordlark") : nullptr;
    }
    // The test override gets the same check: anything that is not an existing folder gives nil.
    return folder && folder->Directory() ? folder : nullptr;
}

void SetResourcesFolderForTesting(const std::string& nativePath) { g_resourcesForTesting = nativePath; }

} // namespace wl
