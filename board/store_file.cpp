#include "board/store_file.h"

#include <utility>

namespace wordlark {

wl::Ref<wl::FolderItem> PictureStoreFolder()
{
    return wl::Deref(wl::SpecialFolder::Preferences(), "the preferences folder").Child(kStoreFolderName);
}

wl::Ref<wl::FolderItem> PictureStoreFile()
{
    return wl::Deref(PictureStoreFolder(), kStoreFolderName).Child(kStoreFileName);
}

namespace {
bool g_storeProblemTold = false;
} // namespace

void NoteStoreProblemTold() { g_storeProblemTold = true; }

bool TakeStoreProblemTold() { return std::exchange(g_storeProblemTold, false); }

std::string PictureStorePathForMessages()
{
    try {
        return wl::Deref(PictureStoreFile(), kStoreFileName).NativePath();
    } catch (const wl::RuntimeException&) {
        return std::string(kStoreFolderName) + "/" + kStoreFileName + " in your settings folder";
    }
}

} // namespace wordlark
