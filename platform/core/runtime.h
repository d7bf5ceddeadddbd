#pragma once
// The runtime of the platform layer: reference semantics, the exception
// classes that program code may meet, the class registry, and the entry
// through which the event loop calls program code.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wl {

template <class T>
using Ref = std::shared_ptr<T>;

// ---- exceptions -----------------------------------------------------------

class RuntimeException : public std::exception {
public:
    explicit RuntimeException(std::string message = {});
    const char* what() const noexcept override;
    const std::string& Message() const { return m_message; }
    // The runtime class name, e.g. "NilObjectException".
    virtual std::string ClassName() const { return "RuntimeException"; }

private:
    std::string m_message;
};

#define WL_DECLARE_EXCEPTION(Name, Base)                                  \
    class Name : public Base {                                            \
    public:                                                               \
        using Base::Base;                                                 \
        std::string ClassName() const override { return #Name; }          \
    }

WL_DECLARE_EXCEPTION(IllegalCastException, RuntimeException);
WL_DECLARE_EXCEPTION(KeyNotFoundException, RuntimeException);
WL_DECLARE_EXCEPTION(NilObjectException, RuntimeException);
WL_DECLARE_EXCEPTION(OutOfBoundsException, RuntimeException);
WL_DECLARE_EXCEPTION(OutOfMemoryException, RuntimeException);
WL_DECLARE_EXCEPTION(RegExException, RuntimeException);
WL_DECLARE_EXCEPTION(RegExSearchPatternException, RegExException);
WL_DECLARE_EXCEPTION(ShellNotAvailableException, RuntimeException);
WL_DECLARE_EXCEPTION(ShellNotRunningException, RuntimeException);
WL_DECLARE_EXCEPTION(StackOverflowException, RuntimeException);
WL_DECLARE_EXCEPTION(TypeMismatchException, RuntimeException);
WL_DECLARE_EXCEPTION(UnsupportedFormatException, RuntimeException);
WL_DECLARE_EXCEPTION(EndException, RuntimeException);
WL_DECLARE_EXCEPTION(InvalidParentException, RuntimeException);
WL_DECLARE_EXCEPTION(IOException, RuntimeException);

#undef WL_DECLARE_EXCEPTION

// ---- nil references and casts ----------------------------------------------

// Uses a reference that may be nil: a nil reference throws the runtime's
// nil-object exception instead of being undefined behaviour.
template <class T>
T& Deref(const Ref<T>& ref, const char* what = nullptr)
{
    if (!ref)
        throw NilObjectException(what ? std::string(what) + " is nil" : std::string());
    return *ref;
}

template <class T>
T& Deref(T* ptr, const char* what = nullptr)
{
    if (!ptr)
        throw NilObjectException(what ? std::string(what) + " is nil" : std::string());
    return *ptr;
}

// A checked down-cast: nil stays nil, an object of another class throws the
// runtime's illegal-cast exception.
template <class To, class From>
Ref<To> Cast(const Ref<From>& from)
{
    if (!from)
        return nullptr;
    auto to = std::dynamic_pointer_cast<To>(from);
    if (!to)
        throw IllegalCastException("object is not of the requested class");
    return to;
}

// ---- class registry ----------------------------------------------------------

// Classes are registered once at start-up, the layer's own first, then the
// program's; the order is kept.
void RegisterClass(const std::string& name);
const std::vector<std::string>& RegisteredClasses();
void RegisterLibraryClasses();

// ---- calling program code ----------------------------------------------------

// The routine through which the runtime calls program code: it runs `routine`
// and returns the runtime exception that escaped from it, or null.
using ExceptionWrapper = std::function<std::exception_ptr(const std::function<void()>& routine)>;
void InstallExceptionWrapper(ExceptionWrapper wrapper);

// Runs program code on behalf of the event loop. Nothing may leave it: a
// runtime exception goes to the report of unhandled exceptions, and so does
// any other exception, so that no handler can end the program silently.
void Dispatch(const std::function<void()>& routine);

// The report of unhandled exceptions: a line on standard error and a message
// box naming the exception's class and message; the program goes on.
void ReportUnhandledException(const std::string& className, const std::string& message);
// The text of that message box.
std::string UnhandledExceptionText(const std::string& className, const std::string& message);

// The platform's line end, as designed texts use it in messages.
std::string EndOfLine();

// Tells the user `text` and returns once they have read it: the way the user
// interface installs (its message box), or until it has, a line on standard
// error. For the parts of the layer below the user interface.
void TellUser(const std::string& text);
void SetUserTeller(std::function<void(const std::string&)> tell);

} // namespace wl
