/*
 * Keeps the process-wide state: the registered application, the toolkit instance when this layer
 * created it, and the exit code asked for by Quit. A menu command goes first to a handler bound to
 * the item's name. Otherwise, for the standard editing names, it goes to the toolkit's editing of
 * the focused control, and EnableMenuItems uses the same test to set AutoEnable items. Start-up
 * runs the program's routine, then Open, then the deferred window opens, and shut-down releases
 * things in a fixed order.
 */
#include "platform/ui/application.h"

#include "platform/core/after_first_paint.h"
#include "platform/core/background_work.h"
#include "platform/ui/first_paint_report.h"
#include "platform/ui/window.h"
#include "platform/ui/window_registry.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <array>
#include <memory>
#include <optional>

namespace wl {

namespace {

Ref<Application> g_running;
std::unique_ptr<QApplication> g_ownedToolkit;
// Set by Quit. When present, it wins over the event loop's own return value and is the shut-down
// status.
std::optional<int> g_quitCode;

// The toolkit's own text editing, offered under the standard item names.
enum class EditCommand { Cut, Copy, Paste, Delete, SelectAll };

struct EditItem {
    const char* name;
    EditCommand command;
};

constexpr std::array<EditItem, 5> kEditItems{{
    {"EditCut", EditCommand::Cut},
    {"EditCopy", EditCommand::Copy},
    {"EditPaste", EditCommand::Paste},
    {"EditClear", EditCommand::Delete},
    {"EditSelectAll", EditCommand::SelectAll},
}};

// Linear search of the five standard names; null for any other item.
const EditItem* FindEditItem(const std::string& name)
{
    for (const auto& item : kEditItems)
        if (name == item.name)
            return &item;
    return nullptr;
}

// Whether the command applies to the focused control, and runs it when `run`.
bool EditFocused(EditCommand command, bool run)
{
    QWidget* focus = QApplication::focusWidget();
    // The result reflects the state read before the command runs. A single-line editor allows
    // Select All only when it holds text.
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        const bool selected = line->hasSelectedText();
        const bool writable = !line->isReadOnly();
        switch (command) {
        case EditCommand::Cut:
            if (run) line->cut();
            return selected && writable;
        case EditCommand::Copy:
            if (run) line->copy();
            return selected;
        case EditCommand::Paste:
            if (run) line->paste();
            return writable;
        case EditCommand::Delete:
            if (run) line->del();
            return selected && writable;
        case EditCommand::SelectAll:
            if (run) line->selectAll();
            return !line->text().isEmpty();
        }
    }
    // Shared by both multi-line editor kinds, which offer the same cursor and clipboard calls; for
    // them Select All always applies.
    auto editText = [&](auto* edit) {
        const bool selected = edit->textCursor().hasSelection();
        const bool writable = !edit->isReadOnly();
        switch (command) {
        case EditCommand::Cut:
            if (run) edit->cut();
            return selected && writable;
        case EditCommand::Copy:
            if (run) edit->copy();
            return selected;
        case EditCommand::Paste:
            if (run) edit->paste();
            return writable;
        case EditCommand::Delete:
            if (run && writable) edit->textCursor().removeSelectedText();
            return selected && writable;
        case EditCommand::SelectAll:
            if (run) edit->selectAll();
            return true;
        }
        return false;
    };
    if (auto* text = qobject_cast<QTextEdit*>(focus))
        return editText(text);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return editText(plain);
    // Any other focused widget, or no focus at all, has no editing command.
    return false;
}

void SetEnabledBelow(const MenuItem& parent, Application& app)
{
    for (int i = 0; i < parent.Count(); ++i) {
        auto item = parent.Item(i);
        // Only AutoEnable leaf items are set, and separators and submenu headers are left alone.
        // The recursion still walks into every submenu.
        if (item->AutoEnable() && !item->IsSeparator() && item->Count() == 0) {
            const EditItem* edit = FindEditItem(item->Name());
            item->Enabled(app.HasMenuHandler(item->Name()) || (edit && EditFocused(edit->command, false)));
        }
        SetEnabledBelow(*item, app);
    }
}

} // namespace

Application::Application() = default;
Application::~Application() = default;

void Application::_AddMenuHandler(const std::string& itemName, std::function<bool()> handler)
{
    m_menuHandlers[itemName] = std::move(handler);
}

bool Application::HasMenuHandler(const std::string& itemName) const { return m_menuHandlers.count(itemName) != 0; }

bool Application::DoMenuCommand(const std::string& itemName)
{
    // A bound handler takes precedence even over the standard editing names; the editing fallback
    // always reports false.
    if (auto it = m_menuHandlers.find(itemName); it != m_menuHandlers.end())
        return it->second();
    if (const EditItem* edit = FindEditItem(itemName))
        EditFocused(edit->command, true);
    return false;
}

void Application::EnableMenuItems()
{
    if (m_menuBar)
        SetEnabledBelow(*m_menuBar, *this);
    Event_EnableMenuItems();
}

void Application::Quit(int exitCode)
{
    g_quitCode = exitCode;
    QCoreApplication::exit(exitCode);
}

void SetRunningApplication(Ref<Application> app)
{
    g_running = std::move(app);
    // The hooks look up g_running at call time, so they follow whichever application is registered
    // and do nothing when none is.
    SetMenuHooks({[](const std::string& itemName) {
                      if (g_running)
                          g_running->DoMenuCommand(itemName);
                  },
                  [] {
                      if (g_running)
                          g_running->EnableMenuItems();
                  }});
}

Ref<Application> RunningApplication() { return g_running; }

void InitialiseRuntime(int& argc, char** argv)
{
    // An existing toolkit instance, as in tests, is reused and not owned, so shut-down leaves it
    // alone.
    if (!QApplication::instance())
        g_ownedToolkit = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName("wordlark");
    // No display name: Qt would append it to every window title that does not
    // already end with it, and the desktop would show "Help — Wordlark".
    QApplication::setQuitOnLastWindowClosed(true);
    ReportFirstPaintIfAsked();
}

void RunStartup(const std::function<int()>& startup)
{
    Dispatch([&] { startup(); });
    Dispatch([] {
        if (auto app = RunningApplication())
            app->Event_Open();
    });
    // From here the layer counts as opened. The window opens kept while waiting are then
    // dispatched after the startup routine and Open.
    MarkApplicationOpened(true);
    for (auto& open : TakeDeferredOpens())
        Dispatch(open);
}

int RunEventLoop()
{
    // A quit asked for during start-up must not be lost to a loop that has not
    // started yet.
    if (g_quitCode)
        return *g_quitCode;
    const int code = QApplication::exec();
    // Quit during the loop also sets g_quitCode, which is preferred to exec's result.
    return g_quitCode.value_or(code);
}

int ShutdownRuntime()
{
    const int status = g_quitCode.value_or(0);
    // Windows and the application go first, then background work, and the toolkit last, so nothing
    // that still uses the toolkit outlives it.
    Window::ReleaseAllWindows();
    g_running.reset();
    // No worker may outlive the toolkit, nor post to an application that is going.
    StopBackgroundWork();
    g_ownedToolkit.reset();
    return status;
}

void ResetRuntimeForTesting()
{
    // A test starts with an idle pool, running again if the last one stopped it.
    StopBackgroundWork();
    RestartBackgroundWorkForTesting();
    // Windows, the application, the opened flag, the quit code and any kept window opens are then
    // cleared; the kept opens are taken and discarded.
    Window::ReleaseAllWindows();
    g_running.reset();
    MarkApplicationOpened(false);
    g_quitCode.reset();
    TakeDeferredOpens();
}

} // namespace wl
