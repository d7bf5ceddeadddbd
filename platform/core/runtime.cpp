/*
 * Runs program code for the event loop and turns whatever escapes it into a report. Dispatch calls
 * the installed wrapper, or the routine directly, and sends any exception it catches to
 * ReportUnhandledException, which writes to standard error and then shows the text through
 * TellUser. TellUser uses the teller set by SetUserTeller and falls back to standard error until
 * one is set. The class registry, the wrapper and the teller are function-local statics. The
 * file-level flag g_reportShowing keeps a second report from opening while one is already on
 * screen.
 */
#include "platform/core/runtime.h"


#include <QCoreApplication>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace wl {

RuntimeException::RuntimeException(std::string message) : m_message(std::move(message)) {}

const char* RuntimeException::what() const noexcept { return m_message.c_str(); }

namespace {

// A function-local static is built on first use, so a call from another file's static initializer
// still finds a ready vector.
std::vector<std::string>& Registry()
{
    static std::vector<std::string> classes;
    return classes;
}

ExceptionWrapper& Wrapper()
{
    static ExceptionWrapper wrapper;
    return wrapper;
}

// A report shown while another one is on screen would nest message boxes
// without end (a failing paint handler is called again by the box itself), so
// nested reports go to standard error only.
bool g_reportShowing = false;

std::string Demangled(const char* name)
{
    int status = 0;
    // On success __cxa_demangle returns a malloc'd buffer and sets status to 0. On any failure the
    // mangled name is kept. std::free of a null pointer does nothing.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && readable ? readable : name;
    std::free(readable);
    return result;
}

} // namespace

void RegisterClass(const std::string& name) { Registry().push_back(name); }

const std::vector<std::string>& RegisteredClasses() { return Registry(); }

void RegisterLibraryClasses()
{
    // Appending keeps the order the header promises, so the layer's own classes come before any
    // the program registers afterwards.
    static const char* const libraryClasses[] = {
        "Object", "RuntimeException", "Application", "MenuItem", "MenuBar", "AppleMenuItem",
        "Window", "Control", "RectControl", "Line", "PushButton", "BevelButton", "CheckBox",
        "RadioButton", "PopupMenu", "ComboBox", "DataControl", "EditField", "GroupBox",
        "Listbox", "Label", "StaticText", "TextEdit", "TextArea", "TextField", "PagePanel",
        "TabPanel", "Canvas", "Graphics", "Picture", "FolderItem", "FileType", "Database",
        "SQLiteDatabase", "RecordSet", "DatabaseRecord", "DatabaseField",
    };
    for (const char* name : libraryClasses)
        RegisterClass(name);
}

void InstallExceptionWrapper(ExceptionWrapper wrapper) { Wrapper() = std::move(wrapper); }

std::string UnhandledExceptionText(const std::string& className, const std::string& message)
{
    // For className "NilObjectException" and message "x is nil" this gives "An exception of class
    // NilObjectException was not handled.", two line ends, then "Message: x is nil". An empty
    // message leaves only the first sentence.
    std::string text = "An exception of class " + className + " was not handled.";
    if (!message.empty())
        text += EndOfLine() + EndOfLine() + "Message: " + message;
    return text;
}

std::string EndOfLine() { return "\n"; }

namespace {
std::function<void(const std::string&)>& Teller()
{
    static std::function<void(const std::string&)> teller;
    return teller;
}
} // namespace

void SetUserTeller(std::function<void(const std::string&)> tell) { Teller() = std::move(tell); }

void TellUser(const std::string& text)
{
    if (Teller()) {
        Teller()(text);
        return;
    }
    // The "%s" format prints the text as it is, even when it contains percent signs.
    std::fprintf(stderr, "wordlark: %s\n", text.c_str());
    std::fflush(stderr);
}

void ReportUnhandledException(const std::string& className, const std::string& message)
{
    // The line is written before the nesting check, so a nested report, which shows no box, still
    // leaves a trace on standard error.
    std::fprintf(stderr, "wordlark: unhandled %s%s%s\n", className.c_str(), message.empty() ? "" : ": ",
                 message.c_str());
    std::fflush(stderr);
    if (g_reportShowing)
        return;
    g_reportShowing = true;
    // A teller that throws must not escape here: this runs inside Dispatch's catch clauses, and
    // g_reportShowing must be reset below or no later box would ever show.
    try {
        TellUser(UnhandledExceptionText(className, message));
    } catch (...) {
    }
    g_reportShowing = false;
}

void Dispatch(const std::function<void()>& routine)
{
    try {
        std::exception_ptr escaped;
        // The wrapper hands back the escaped exception instead of throwing it. Rethrowing it sends
        // both paths through the same catch clauses.
        if (Wrapper())
            escaped = Wrapper()(routine);
        else
            routine();
        // EndException derives from RuntimeException, so its clause has to come first; otherwise
        // an end request would be reported as an unhandled exception.
        if (escaped)
            std::rethrow_exception(escaped);
    } catch (const EndException&) {
        // The program asked to end: not a failure to report.
        QCoreApplication::exit(0);
    } catch (const RuntimeException& e) {
        ReportUnhandledException(e.ClassName(), e.Message());
    } catch (const std::exception& e) {
        // Not a runtime exception, but letting it reach the toolkit's event
        // loop would end the program without a word.
        ReportUnhandledException(Demangled(typeid(e).name()), e.what());
    } catch (...) {
        // Here nothing is known of the thrown object, so the report carries a fixed class name and
        // no message.
        ReportUnhandledException("unknown exception", {});
    }
}

} // namespace wl
