#include "layout/elastic_window.h"

#include "platform/ui/buttons.h"
#include "platform/ui/choice_controls.h"
#include "platform/ui/controls.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/panels.h"
#include "platform/ui/text_controls.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace wordlark {

namespace {

// The pass works in whole 32-bit numbers; divisions truncate toward zero and
// a division by 0 gives 0. Products are formed in 64 bits and clamped to the
// 32-bit range: no real window comes near it, and a clamped position is less
// wrong than one that wrapped round to the other sign.
std::int32_t Clamp32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::int32_t Percent(std::int32_t now, std::int32_t designed)
{
    if (designed == 0)
        return 0;
    return Clamp32(static_cast<std::int64_t>(now) * 100 / designed);
}

std::int32_t Scale(std::int32_t value, std::int32_t percent)
{
    return Clamp32(static_cast<std::int64_t>(value) * percent / 100);
}

// Text sizes are single-precision points; a fraction rounds to the nearest
// whole point, as the toolkit shows it.
std::int32_t TextSizeToInt32(float size)
{
    if (std::isnan(size))
        return 0;
    const double whole = std::clamp(std::round(static_cast<double>(size)), -2147483648.0, 2147483647.0);
    return static_cast<std::int32_t>(whole);
}

// The control as the kind tested for its record's code; a control of another
// kind is the runtime's illegal cast.
template <class Kind>
Kind& As(wl::RectControl& control)
{
    auto* kind = dynamic_cast<Kind*>(&control);
    if (!kind)
        throw wl::IllegalCastException("control " + control.Name() + " is not of the kind its record names");
    return *kind;
}

struct KindEntry {
    bool (*is)(const wl::RectControl&);
    float (*textSize)(wl::RectControl&);
    void (*setTextSize)(wl::RectControl&, float);
};

// `Tested` decides the kind; the text size is read and written as the
// `TextSize` of `Sized`, its base where the two differ.
template <class Tested, class Sized = Tested>
constexpr KindEntry Kind()
{
    return {
        [](const wl::RectControl& c) { return dynamic_cast<const Tested*>(&c) != nullptr; },
        [](wl::RectControl& c) { return static_cast<Sized&>(As<Tested>(c)).TextSize(); },
        [](wl::RectControl& c, float size) { static_cast<Sized&>(As<Tested>(c)).TextSize(size); },
    };
}

// Index i is kind code i. ComboBox comes before PopupMenu, its base, and
// StaticText before Label would match a plain Label, which it must not.
const KindEntry kKinds[] = {
    Kind<wl::BevelButton>(),
    Kind<wl::CheckBox>(),
    Kind<wl::ComboBox, wl::PopupMenu>(),
    Kind<wl::DataControl>(),
    Kind<wl::EditField>(),
    Kind<wl::GroupBox>(),
    Kind<wl::Listbox>(),
    Kind<wl::PopupMenu>(),
    Kind<wl::PushButton>(),
    Kind<wl::RadioButton>(),
    Kind<wl::StaticText, wl::Label>(),
    Kind<wl::TabPanel>(),
};
constexpr std::int32_t kKindCount = static_cast<std::int32_t>(std::size(kKinds));
static_assert(kKindCount == kKindTabPanel + 1);

template <class E>
bool Is(const wl::RuntimeException& e)
{
    return dynamic_cast<const E*>(&e) != nullptr;
}

struct ExceptionName {
    bool (*is)(const wl::RuntimeException&);
    const char* name;
};

// In this order: a RegExSearchPatternException is also a RegExException.
const ExceptionName kExceptionNames[] = {
    {Is<wl::IllegalCastException>, "Illegal Cast Exception"},
    {Is<wl::KeyNotFoundException>, "Key Not Found Exception"},
    {Is<wl::NilObjectException>, "Nil Object Exception"},
    {Is<wl::OutOfBoundsException>, "Out Of Bounds Exception"},
    {Is<wl::OutOfMemoryException>, "Out Of Memory Exception"},
    {Is<wl::RegExSearchPatternException>, "RegEx Search Pattern Exception"},
    {Is<wl::RegExException>, "RegEx Exception"},
    {Is<wl::ShellNotAvailableException>, "Shell Not Available Exception"},
    {Is<wl::ShellNotRunningException>, "Shell Not Running Exception"},
    {Is<wl::StackOverflowException>, "Stack Overflow Exception"},
    {Is<wl::TypeMismatchException>, "Type Mismatch Exception"},
    {Is<wl::UnsupportedFormatException>, "Unsupported Format Exception"},
    {Is<wl::EndException>, "End Exception"},
    {Is<wl::InvalidParentException>, "Invalid Parent Exception"},
};

} // namespace

std::string ElasticExceptionName(const wl::RuntimeException& e)
{
    for (const auto& entry : kExceptionNames)
        if (entry.is(e))
            return entry.name;
    return "Runtime Exception";
}

std::string ElasticErrorText(const wl::RuntimeException& e)
{
    const std::string eol = wl::EndOfLine();
    return "An Elastic Window error occurred." + eol + eol + "Type: " + ElasticExceptionName(e) + eol +
           "Message: " + e.Message() + eol;
}

ElasticWindow::ElasticWindow(std::string className) : wl::Window(std::move(className)) {}

ElasticWindow::~ElasticWindow() = default;

void ElasticWindow::runCaught(const std::function<void()>& step)
{
    try {
        step();
    } catch (const wl::RuntimeException& e) {
        ResizeHandleError(e);
    } catch (const std::bad_alloc&) {
        ResizeHandleError(wl::OutOfMemoryException("out of memory"));
    } catch (const std::exception& e) {
        ResizeHandleError(wl::RuntimeException(e.what()));
    }
}

void ElasticWindow::ResizeHandleError(const wl::RuntimeException& e) { wl::MsgBox(ElasticErrorText(e)); }

// ---- recording the design ---------------------------------------------------------------------

void ElasticWindow::InitWin()
{
    runCaught([this] {
        m_mode = ElasticWindowModule::ElasticWindowResizeMode::InPlace;
        m_designedLeft = Left();
        m_designedTop = Top();
        m_designedHeight = Height();
        m_designedWidth = Width();
        GrabAllWindowControls();
    });
}

void ElasticWindow::GrabAllWindowControls()
{
    runCaught([this] {
        m_records.clear();
        const int n = ControlCount();
        for (int i = 0; i < n; ++i) {
            // Record i stands for control i, so a control that is not laid
            // out still gets a record.
            if (auto rect = std::dynamic_pointer_cast<wl::RectControl>(Control(i))) {
                rect->LockLeft(false);
                rect->LockTop(false);
                rect->LockRight(false);
                rect->LockBottom(false);
                AddControl(rect);
            } else {
                AddBlankControl();
            }
        }
    });
}

void ElasticWindow::AddControl(const wl::Ref<wl::RectControl>& control)
{
    runCaught([&] {
        wl::RectControl& c = wl::Deref(control, "control");
        auto record = std::make_shared<ElasticWindowControl>();
        record->Left(c.Left());
        record->Top(c.Top());
        record->Height(c.Height());
        record->Width(c.Width());
        record->Visible(c.Visible());
        record->NotARec(false);
        std::int32_t code = kKindOther;
        for (std::int32_t k = 0; k < kKindCount; ++k) {
            if (kKinds[k].is(c)) {
                code = k;
                break;
            }
        }
        record->TextSize(code == kKindOther ? 0 : TextSizeToInt32(kKinds[code].textSize(c)));
        record->ControlType(code);
        m_records.push_back(std::move(record));
    });
}

void ElasticWindow::AddBlankControl()
{
    runCaught([this] {
        auto record = std::make_shared<ElasticWindowControl>();
        record->Left(0);
        record->Top(0);
        record->Height(0);
        record->Width(0);
        record->NotARec(true);
        record->TextSize(0);
        m_records.push_back(std::move(record));
    });
}

void ElasticWindow::RemoveAllControls()
{
    runCaught([this] { m_records.clear(); });
}

void ElasticWindow::ResetSize()
{
    runCaught([this] {
        m_designedLeft = Left();
        m_designedTop = Top();
        m_designedHeight = Height();
        m_designedWidth = Width();
        RemoveAllControls();
        GrabAllWindowControls();
    });
}

// ---- the pass -----------------------------------------------------------------------------------

void ElasticWindow::ResizeWindow(bool force)
{
    runCaught([this, force] {
        if (!m_layoutActive)
            return;
        const std::int32_t width = Width(), height = Height();
        if (!force && width == m_lastPassWidth && height == m_lastPassHeight)
            return;
        m_lastPassWidth = width;
        m_lastPassHeight = height;

        const std::int32_t widthPercent = Percent(width, m_designedWidth);
        const std::int32_t heightPercent = Percent(height, m_designedHeight);
        const std::int32_t textPercent = m_resizeFonts ? std::min(widthPercent, heightPercent) : 100;
        const bool hide = m_mode == ElasticWindowModule::ElasticWindowResizeMode::HideWhileResizing;
        if (hide)
            Hide();

        const int upper = static_cast<int>(m_records.size()) - 1;
        for (int i = 0; i <= upper; ++i) {
            if (i >= static_cast<int>(m_records.size()))
                throw wl::OutOfBoundsException("record " + std::to_string(i) + " is out of bounds");
            const ElasticWindowControl& r = wl::Deref(m_records[static_cast<size_t>(i)], "record");
            if (r.NotARec())
                continue;
            wl::RectControl& c = wl::Deref(wl::Cast<wl::RectControl>(Control(i)), "control");
            c.Left(Scale(r.Left(), widthPercent));
            c.Width(Scale(r.Width(), widthPercent));
            c.Top(Scale(r.Top(), heightPercent));
            c.Height(Scale(r.Height(), heightPercent));
            const std::int32_t code = r.ControlType();
            if (code >= 0 && code < kKindCount)
                kKinds[code].setTextSize(c, static_cast<float>(Scale(r.TextSize(), textPercent)));
        }

        if (hide)
            Show();
    });
}

// ---- the window's events ----------------------------------------------------------------------

void ElasticWindow::Event_Open()
{
    InitWin();
    // The subclass's handler may resize the window: with the layout still
    // inactive those passes return at once, and the forced pass below lays
    // the window out for wherever it ended.
    Open();
    m_layoutActive = true;
    ResizeWindow(true);
}

void ElasticWindow::ShowLaidOut()
{
    runCaught([this] {
        // The design was recorded before Open.
        m_layoutActive = true;
        WaitUntilShown();
        ResizeWindow(true);
        PaintNow();
    });
}

void ElasticWindow::Event_Resizing()
{
    ResizeWindow(false);
    Resizing();
}

void ElasticWindow::Event_Resized()
{
    ResizeWindow(false);
    Resized();
}

void ElasticWindow::Event_Activate() { Activate(); }

// ---- settings -----------------------------------------------------------------------------------

void ElasticWindow::ResizeFonts(bool resizeFonts, bool resizeNow)
{
    runCaught([&] {
        m_resizeFonts = resizeFonts;
        if (resizeNow)
            ResizeWindow(true);
    });
}

void ElasticWindow::ResizeMode(ElasticWindowModule::ElasticWindowResizeMode mode)
{
    runCaught([&] { m_mode = mode; });
}

std::string ElasticWindow::Version() { return "1.3"; }

} // namespace wordlark
