#include "platform/ui/file_dialog.h"

#include "platform/files/filetype.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace wl {

namespace {

std::shared_ptr<FileChooser>& Chooser()
{
    static std::shared_ptr<FileChooser> chooser;
    return chooser;
}

// The folder of the file last chosen in this run; empty until one is.
std::string& ChosenFolder()
{
    static std::string folder;
    return folder;
}

bool IsFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// Where the user keeps pictures: the XDG pictures folder when it is there,
// otherwise the home folder.
QString PicturesFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return IsFolder(pictures) ? pictures : QDir::homePath();
}

std::string ShowDesktopDialog(const OpenFileDialogSetup& setup)
{
    auto dialog = MakeOpenFileDialog(setup, QApplication::activeWindow());
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().constFirst().toStdString();
}

} // namespace

std::string OpenFileNameFilter(const std::string& filter)
{
    std::string patterns;
    for (const std::string& extension : FileTypeExtensions(filter))
        patterns += (patterns.empty() ? "*" : " *") + extension;
    if (patterns.empty())
        return {};
    return filter + " (" + patterns + ")";
}

OpenFileDialogSetup OpenFileDialogFor(const std::string& filter)
{
    const QString chosen = QString::fromStdString(ChosenFolder());
    return {(IsFolder(chosen) ? chosen : PicturesFolder()).toStdString(), OpenFileNameFilter(filter)};
}

std::unique_ptr<QFileDialog> MakeOpenFileDialog(const OpenFileDialogSetup& setup, QWidget* parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent, QString(), QString::fromStdString(setup.folder),
                                                QString::fromStdString(setup.nameFilter));
    // The toolkit's own dialog matches the filter's patterns in any case, so
    // PHOTO.JPG is offered under "*.jpg"; a desktop's dialog may compare
    // case-sensitively.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    return dialog;
}

void ForgetChosenFolderForTesting() { ChosenFolder().clear(); }

Ref<FolderItem> GetOpenFolderItem(const std::string& filter)
{
    const OpenFileDialogSetup setup = OpenFileDialogFor(filter);
    const std::string path = Chooser() ? Chooser()->ChooseFileToOpen(setup) : ShowDesktopDialog(setup);
    if (path.empty())
        return nullptr;
    ChosenFolder() = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
    return std::make_shared<FolderItem>(path);
}

void SetFileChooser(std::shared_ptr<FileChooser> chooser) { Chooser() = std::move(chooser); }

} // namespace wl
