#include "platform/ui/msgbox.h"

#include <QApplication>
#include <QMessageBox>

namespace wl {

namespace {

// The program's name as its windows show it, for the message box's title bar.
const char* const kProgramTitle = "Wordlark";

std::shared_ptr<MessageBoxPresenter>& Presenter()
{
    static std::shared_ptr<MessageBoxPresenter> presenter;
    return presenter;
}

// What the layer below the user interface tells the user comes as a message box.
const bool g_tellsUser = (SetUserTeller(MsgBox), true);
} // namespace


void MsgBox(const std::string& text)
{
    if (auto presenter = Presenter()) {
        presenter->Show(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kProgramTitle), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    // Messages quote file and tab names, which are never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void SetMessageBoxPresenter(std::shared_ptr<MessageBoxPresenter> presenter) { Presenter() = std::move(presenter); }

} // namespace wl
