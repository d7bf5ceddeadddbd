#pragma once
// Files and folders: references to items of the file system by path, the
// user's preferences folder, the program's own file and its resources folder.

#include "runtime.h"

#include <string>

namespace wl {

class Picture;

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

    // Creates this item as a folder (its parent must exist); false when it
    // could not, also when something exists at the path already.
    bool CreateAsFolder() const;
    // Removes the file, or the folder when it is empty; false when it could not.
    bool Delete() const;
    // Renames this item to `destination` on the same file system. Never
    // replaces an existing item: false when one is there, or on any failure.
    bool MoveTo(const FolderItem& destination) const;

    // Reads the file as a picture, its format decided by its content; nil when
    // it is not a readable picture.
    Ref<Picture> OpenAsPicture() const;

private:
    std::string m_path;
};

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
