#pragma once
// Files and folders: references to items of the file system by path, the
// user's preferences folder, the program's own file and its resources folder.

#include "platform/core/runtime.h"

#include <functional>
#include <string>
#include <vector>

namespace wl {

class Picture;

// What is at a path, following symbolic links.
enum class ItemKind {
    Missing,
    File,
    Folder,
    // A symbolic link whose target does not exist.
    DanglingLink,
    // A device, a pipe, a socket, or a link that cannot be followed.
    Other,
};

// A reference to an item of the file system, which need not exist. Copying a
// FolderItem gives a second reference to the same path.
class FolderItem {
public:
    explicit FolderItem(std::string nativePath);

    // The absolute path as the operating system spells it.
    const std::string& NativePath() const { return m_path; }
    // The last component of the path.
    std::string Name() const;

    // The item called `name` in this folder; nil for a name that cannot name
    // an item of a folder (empty, ".", "..", or containing '/' or NUL).
    Ref<FolderItem> Child(const std::string& name) const;
    // The folder holding this item; nil for the root.
    Ref<FolderItem> Parent() const;

    bool Exists() const;
    bool Directory() const;
    ItemKind Kind() const;
    // Where a symbolic link points, as written in it; empty for anything else.
    std::string LinkTarget() const;
    // The items in this folder; none when it is no folder or cannot be read.
    std::vector<Ref<FolderItem>> Children() const;

    // Creates this item as a folder (its parent must exist); false when it
    // could not, also when something exists at the path already.
    bool CreateAsFolder() const;
    // Removes the file, or the folder when it is empty; false when it could not.
    bool Delete() const;
    // Renames this item to `destination` on the same file system. Never
    // replaces an existing item: false when one is there, or on any failure.
    bool MoveTo(const FolderItem& destination) const;
    // Why the last CreateAsFolder, Delete or MoveTo through this reference
    // failed, in the system's words ("Permission denied").
    const std::string& LastError() const { return m_lastError; }

    // Reads the file as a picture, its format decided by its content; nil when
    // it is not a readable picture.
    Ref<Picture> OpenAsPicture() const;
    // As OpenAsPicture, but a large photo is decoded on a worker, to fit within
    // fitWidth x fitHeight; see ReadPictureFileLater.
    Ref<Picture> OpenAsPictureLater(int fitWidth, int fitHeight, std::function<void(bool readable)> whenRead) const;

private:
    bool Failed() const;

    std::string m_path;
    mutable std::string m_lastError;
};

// An exclusive lock on a folder, shared with every process that locks the same
// folder this way, and held until the object ends (or its process does, so a
// killed holder never leaves it taken).
class FolderLock {
public:
    enum class State {
        Held,
        // Another process held it for the whole wait.
        Busy,
        // The file system offers no such lock (some network file systems).
        Unsupported,
    };
    FolderLock(const FolderItem& folder, int waitMilliseconds);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State Status() const { return m_state; }

private:
    int m_fd = -1;
    State m_state = State::Unsupported;
};

// This process's number, which no other running process shares.
long ProcessID();

namespace SpecialFolder {
// The user's preferences folder: $XDG_CONFIG_HOME when it is set to an
// absolute path, otherwise ~/.config; made when missing. Nil when there is no
// home either.
Ref<FolderItem> Preferences();
} // namespace SpecialFolder

// The program's own executable file.
Ref<FolderItem> ApplicationFile();

// The folder of the shipped files: share/wordlark beside the executable's bin
// folder (the executable's parent's parent). Nil when it does not exist.
Ref<FolderItem> ResourcesFolder();
// Makes ResourcesFolder look at `nativePath` instead; empty restores it.
void SetResourcesFolderForTesting(const std::string& nativePath);

} // namespace wl
