#include "platform/ui/file_dialog.h"

#include "platform/files/filetype.h"

#include <QApplication>
#include <QFileDialog>

#include <cctype>

namespace wl {

namespace {

std::shared_ptr<FileChooser>& Chooser()
{
    static std::shared_ptr<FileChooser> chooser;
    return chooser;
}

// A pattern that matches the extension in any case: the desktop's dialogs
// compare names case-sensitively, and pictures often come as PHOTO.JPG.
std::string AnyCasePattern(const std::string& extension)
{
    std::string pattern = "*";
    for (char ch : extension) {
        const auto byte = static_cast<unsigned char>(ch);
        if (std::isalpha(byte))
            pattern += std::string("[") + static_cast<char>(std::tolower(byte)) +
                       static_cast<char>(std::toupper(byte)) + "]";
        else
            pattern += ch;
    }
    return pattern;
}

std::string ShowDesktopDialog(const std::string& nameFilter)
{
    const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QString(),
                                                        QString::fromStdString(nameFilter));
    return chosen.toStdString();
}

} // namespace

std::string OpenFileNameFilter(const std::string& filter)
{
    std::string patterns;
    for (const std::string& extension : FileTypeExtensions(filter))
        patterns += (patterns.empty() ? "" : " ") + AnyCasePattern(extension);
    if (patterns.empty())
        return {};
    return filter + " (" + patterns + ")";
}

Ref<FolderItem> GetOpenFolderItem(const std::string& filter)
{
    const std::string nameFilter = OpenFileNameFilter(filter);
    const std::string path = Chooser() ? Chooser()->ChooseFileToOpen(nameFilter) : ShowDesktopDialog(nameFilter);
    if (path.empty())
        return nullptr;
    return std::make_shared<FolderItem>(path);
}

void SetFileChooser(std::shared_ptr<FileChooser> chooser) { Chooser() = std::move(chooser); }

} // namespace wl
