#include "platform/ui/msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <deque>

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


namespace {

void Present(const std::string& text)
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

// A message asked for while another is up (from work that finished while
// the user reads it) waits for that one to close: one message at a time.
bool g_showing = false;
std::deque<std::string> g_waiting;

} // namespace

void MsgBox(const std::string& text)
{
    if (g_showing) {
        g_waiting.push_back(text);
        return;
    }
    g_showing = true;
    struct Shown {
        ~Shown() { g_showing = false; }
    } shown;
    Present(text);
    while (!g_waiting.empty()) {
        const std::string next = std::move(g_waiting.front());
        g_waiting.pop_front();
        Present(next);
    }
}

int Ask(const std::string& text, const std::vector<std::string>& choices)
{
    if (auto presenter = Presenter())
        return presenter->Choose(text, choices);
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kProgramTitle), QString::fromStdString(text),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    std::vector<QAbstractButton*> buttons;
    for (const auto& choice : choices)
        buttons.push_back(box.addButton(QString::fromStdString(choice), QMessageBox::AcceptRole));
    if (!buttons.empty())
        box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    box.exec();
    const auto pressed = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return pressed == buttons.end() ? 0 : static_cast<int>(pressed - buttons.begin());
}

void SetMessageBoxPresenter(std::shared_ptr<MessageBoxPresenter> presenter) { Presenter() = std::move(presenter); }

} // namespace wl
