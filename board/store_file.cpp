#include "board/store_file.h"

namespace wordlark {

wl::Ref<wl::FolderItem> PictureStoreFolder()
{
    return wl::Deref(wl::SpecialFolder::Preferences(), "the preferences folder").Child(kStoreFolderName);
}

wl::Ref<wl::FolderItem> PictureStoreFile()
{
    return wl::Deref(PictureStoreFolder(), kStoreFolderName).Child(kStoreFileName);
}

std::string PictureStorePathForMessages()
{
    try {
        return wl::Deref(PictureStoreFile(), kStoreFileName).NativePath();
    } catch (const wl::RuntimeException&) {
        return std::string(kStoreFolderName) + "/" + kStoreFileName + " in your settings folder";
    }
}

} // namespace wordlark
