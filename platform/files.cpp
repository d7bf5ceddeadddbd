/*
 * Refers to file-system items by path string. Child, Parent and Name only work on the path and
 * never touch the disk. Exists and Directory use the error_code overloads, so a path that cannot
 * be examined reads as false rather than throwing. CreateAsFolder, Delete and MoveTo call POSIX
 * directly and give only success or failure. The free functions locate the user's configuration
 * folder, the executable through /proc/self/exe, and the resources folder; the last is found by
 * walking Parent twice and Child twice from the executable, unless a test path stored in
 * g_resourcesForTesting replaces it.
 */
#include "files.h"

#include "picture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wl {

namespace fs = std::filesystem;

namespace {

std::string g_resourcesForTesting;

// Makes a rename survive a power cut: the folder's entry is what changed.
void SyncFolder(const std::string& folder)
{
    // O_DIRECTORY makes the open fail for anything but a folder. A folder that cannot be opened is
    // simply not synced, and the caller's result is unchanged.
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
    // These names would make the child point outside this folder or at this folder itself. An
    // embedded NUL would cut the path short at the C calls.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return nullptr;
    return std::make_shared<FolderItem>((fs::path(m_path) / name).string());
}

Ref<FolderItem> FolderItem::Parent() const
{
    const fs::path path(m_path);
    // The root "/" has no relative part, so it has no parent.
    if (!path.has_relative_path())
        return nullptr;
    // With a trailing slash the filename is empty: "/a/b/" has parent_path "/a/b", so one more
    // step gives "/a". A bare relative name such as "x" yields an item with an empty path.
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

// The 0777 mode is reduced by the process umask.
bool FolderItem::CreateAsFolder() const { return ::mkdir(m_path.c_str(), 0777) == 0; }

// remove() unlinks a file, or removes a directory only when it is empty.
bool FolderItem::Delete() const { return ::remove(m_path.c_str()) == 0; }

bool FolderItem::MoveTo(const FolderItem& destination) const
{
    const std::string& to = destination.NativePath();
    // RENAME_NOREPLACE makes the call fail with EEXIST when the destination exists. EINVAL means
    // the file system does not support the flag.
    bool moved = ::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
    if (!moved && errno == EINVAL) {
        // A file system without no-replace renames: a hard link refuses an
        // existing name just the same.
        moved = ::link(m_path.c_str(), to.c_str()) == 0;
        if (moved)
            ::unlink(m_path.c_str());
    }
    // Only the destination's folder is synced, since that is where the new entry lives.
    if (moved)
        SyncFolder(fs::path(to).parent_path().string());
    return moved;
}

Ref<Picture> FolderItem::OpenAsPicture() const { return ReadPictureFile(m_path); }

namespace SpecialFolder {

Ref<FolderItem> Preferences()
{
    std::string path;
    // A relative $XDG_CONFIG_HOME is ignored, as the XDG base directory rules require, and the
    // home fallback is used instead.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        path = config;
    else if (std::string home = HomeFolder(); !home.empty())
        path = home + "/.config";
    else
        return nullptr;
    std::error_code error;
    if (!fs::exists(path, error)) {
        // Failures are ignored here: the item is returned even when the folder could not be made.
        // The 0700 mode is set only on the last folder of the path, not on any parents created
        // with it.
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
        // For example, /opt/x/bin/prog gives /opt/x/bin, then /opt/x, then /opt/x/share and its
        // named child. Any nil step makes the rest nil.
        auto executable = ApplicationFile();
        auto bin = executable ? executable->Parent() : nullptr;
        auto prefix = bin ? bin->Parent() : nullptr;
        auto share = prefix ? prefix->Child("share") : nullptr;
        folder = share ? share->Child("wordlark") : nullptr;
    }
    // The test path gets the same check, so an override that is not an existing folder also gives
    // nil.
    return folder && folder->Directory() ? folder : nullptr;
}

// An empty path restores the normal lookup because ResourcesFolder checks for emptiness.
void SetResourcesFolderForTesting(const std::string& nativePath) { g_resourcesForTesting = nativePath; }

} // namespace wl
