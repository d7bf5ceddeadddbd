#pragma once
// The open-file dialog, behind a seam that tests replace.

#include "platform/files/files.h"
#include "platform/core/runtime.h"

#include <memory>
#include <string>

namespace wl {

// Shows the desktop's open-file dialog offering the files of the registered
// types that `filter` names (see FileTypeExtensions), whatever the case of
// their extensions; returns the chosen file, or nil when the user cancels.
Ref<FolderItem> GetOpenFolderItem(const std::string& filter);

// The name patterns that the dialog offers for `filter`, matching either case
// of every extension ("*.[jJ][pP][gG]").
std::string OpenFileNameFilter(const std::string& filter);

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen path, or "" when cancelled; `nameFilter` as OpenFileNameFilter.
    virtual std::string ChooseFileToOpen(const std::string& nameFilter) = 0;
};

// Replaces the chooser (null restores the desktop's dialog).
void SetFileChooser(std::shared_ptr<FileChooser> chooser);

} // namespace wl
