#pragma once
// The open-file dialog, behind a seam that tests replace.

#include "platform/files/files.h"
#include "platform/core/runtime.h"

#include <memory>
#include <string>

class QFileDialog;
class QWidget;

namespace wl {

// Shows the open-file dialog offering the files of the registered types that
// `filter` names (see FileTypeExtensions), whatever the case of their
// extensions; returns the chosen file, or nil when the user cancels.
Ref<FolderItem> GetOpenFolderItem(const std::string& filter);

// How the dialog opens.
struct OpenFileDialogSetup {
    // The folder it shows first.
    std::string folder;
    // Its filter as the user reads it: the filter's name and the extensions
    // as written ("Image/All (*.jpg *.png)").
    std::string nameFilter;
};

// How the dialog for `filter` opens now: in the folder of the file last
// chosen while the program runs, otherwise in the user's pictures folder (the
// XDG one), otherwise in the home folder.
OpenFileDialogSetup OpenFileDialogFor(const std::string& filter);

// The dialog's filter for `filter` (OpenFileDialogSetup::nameFilter).
std::string OpenFileNameFilter(const std::string& filter);

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen path, or "" when cancelled.
    virtual std::string ChooseFileToOpen(const OpenFileDialogSetup& setup) = 0;
};

// The dialog that GetOpenFolderItem shows, built but not shown yet.
std::unique_ptr<QFileDialog> MakeOpenFileDialog(const OpenFileDialogSetup& setup, QWidget* parent);

// Forgets the folder of the last chosen file, as a new run of the program.
void ForgetChosenFolderForTesting();

// Replaces the chooser (null restores the desktop's dialog).
void SetFileChooser(std::shared_ptr<FileChooser> chooser);

} // namespace wl
