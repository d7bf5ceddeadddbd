#pragma once
// Windows built from their design: a layout hook applies the designed window
// properties, a control-creation hook adds the controls by name; then the
// window opens. Each window class has at most one live instance, found by the
// class's name.

#include "platform/ui/menu.h"
#include "platform/core/properties.h"
#include "platform/core/runtime.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace wl {

class Control;
class RectControl;

// One row of a designed control table: the control's kind, its name, its
// designed values in the order they are applied (a text size and unit first),
// and the binding of its events to the window's handlers.
struct ControlDesign {
    std::function<Ref<Control>()> create;
    std::string name;
    PropertyList properties;
    std::function<void(Control&)> bind;
};

template <class Kind>
Ref<Control> Make()
{
    return std::make_shared<Kind>();
}

enum class MouseCursor { StandardPointer, FingerPointer, IBeam, Wait };

class Window : public std::enable_shared_from_this<Window> {
public:
    explicit Window(std::string className);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& ClassName() const { return m_className; }

    // The window constructor: registers the live instance, runs Layout and
    // CreateControls, then raises Open (after the application's Open at
    // start-up) and shows the window when it is designed visible.
    void Constructor();

    // The live, not yet closed instance of a window class, or nil.
    static Ref<Window> _GetImplicitWindow(const std::string& className);
    // Closes and releases every window (shut-down, tests).
    static void ReleaseAllWindows();

    // ---- events raised by the layer ----
    virtual void Event_Open() {}
    virtual void Event_Resizing() {}
    virtual void Event_Resized() {}
    virtual void Event_Activate() {}
    // The user closes the window (its close box, or the desktop asks), just
    // before it goes.
    virtual void Event_Closing() {}

    // ---- designed values ----
    // Placement, Width, Height, MinWidth, MinHeight, MaxWidth, MaxHeight, Frame,
    // Composite, HasBackColor, BackColor, Title, Visible, FullScreen,
    // MenuBarVisible, CloseButton, Resizeable, LiveResize, MaximizeButton,
    // MinimizeButton, MacProcID. An unknown name throws KeyNotFoundException.
    void _SetProperties(const PropertyList& properties);
    void CreateDesignedControls(const std::vector<ControlDesign>& design);

    // ---- controls ----
    void _AddControl(const std::string& name, Ref<wl::Control> control);
    // The control of that name, or nil.
    Ref<wl::Control> _ControlByName(const std::string& name) const;
    // The control of that name as `Kind`: nil when absent, the runtime's
    // illegal-cast exception when it is of another kind.
    template <class Kind>
    Ref<Kind> ControlAs(const std::string& name) const
    {
        return Cast<Kind>(_ControlByName(name));
    }
    int ControlCount() const { return static_cast<int>(m_controls.size()); }
    // Throws the runtime's out-of-bounds exception for a bad index.
    Ref<wl::Control> Control(int index) const;

    // ---- geometry (the content area, below any menu bar) ----
    int Left() const;
    void Left(int left);
    int Top() const;
    void Top(int top);
    int Width() const;
    void Width(int width);
    int Height() const;
    void Height(int height);
    int MinWidth() const { return m_minWidth; }
    int MinHeight() const { return m_minHeight; }
    int MaxWidth() const { return m_maxWidth; }
    int MaxHeight() const { return m_maxHeight; }
    bool Resizeable() const { return m_resizeable; }
    // The designed window kind: 0 a document window, 1 and 2 the kinds shown
    // modally, which are dialogs to the desktop and to assistive technology.
    int Frame() const { return m_frame; }
    bool IsDialog() const { return m_frame == 1 || m_frame == 2; }

    const std::string& Title() const { return m_title; }
    void Title(const std::string& title);

    bool Visible() const;
    void Visible(bool visible);
    void Show();
    void Hide();
    // Maximised by the desktop where it can (the window manager then restores
    // the size the window has now); sized to the screen by the program where
    // nothing else would.
    void Maximize();
    bool IsMaximized() const;
    // Waits until the desktop shows the window as it was asked to: shown, and
    // maximised when Maximize asked for that; a few seconds at most. Events
    // other than the user's are handled meanwhile, the window's resizes too.
    void WaitUntilShown();
    static constexpr int kShownWithinMs = 3000;
    // Paints the whole window now, so that what follows (a message box) comes
    // over the window as it is.
    void PaintNow();
    // Redraws the whole window; the background is always erased first.
    void Refresh(bool eraseBackground = true);

    wl::MouseCursor MouseCursor() const { return m_cursor; }
    void MouseCursor(wl::MouseCursor cursor);

    Ref<wl::MenuBar> MenuBar() const { return m_menuBar; }
    void MenuBar(Ref<wl::MenuBar> bar);

    // Shows the window modally; returns when it has been closed.
    void ShowModal();
    // Closes the window: it is gone, and its class's accessor builds a new one.
    void Close();
    bool IsClosed() const { return m_closed; }
    bool HasOpened() const { return m_opened; }

    // Layer internals.
    QWidget* frameWidget() const;
    QWidget* contentWidget() const;
    void contentResized(int oldWidth, int oldHeight);

protected:
    // The design hooks, run by Constructor.
    virtual void Layout() {}
    virtual void CreateControls() {}

private:
    struct Impl;
    void open();
    void applyFrameFlags();
    void applySizeLimits();
    void placeOnScreen();
    int chromeHeight() const;

    std::string m_className;
    std::unique_ptr<Impl> m_impl;
    std::vector<Ref<wl::Control>> m_controls;
    Ref<wl::MenuBar> m_menuBar;
    std::string m_title;
    int m_minWidth = 64, m_minHeight = 64, m_maxWidth = 32000, m_maxHeight = 32000;
    // 0 leaves the first position to the desktop; the other codes centre the
    // window (over its parent, or on the screen).
    int m_placement = 0;
    int m_frame = 0;
    bool m_resizeable = true;
    bool m_closeButton = true, m_minimizeButton = true, m_maximizeButton = true;
    bool m_designedVisible = true;
    bool m_building = false;
    bool m_opened = false;
    bool m_closed = false;
    wl::MouseCursor m_cursor = wl::MouseCursor::StandardPointer;
};

// The live instance of a window class, built and opened from its design when
// there is none: what each window's global accessor does.
template <class Kind>
Ref<Kind> ImplicitWindow(const std::string& className)
{
    if (auto live = Window::_GetImplicitWindow(className))
        return Cast<Kind>(live);
    auto window = std::make_shared<Kind>();
    window->Constructor();
    return window;
}

// True while a modal window or message box is up: what would interrupt the
// user there waits until it has closed.
bool ModalWindowShowing();

} // namespace wl
