#pragma once
// Controls. A control belongs to one window, which finds it by name. Rectangle
// controls have a position and size in window coordinates (also when they lie
// on a page of a panel), a visibility, edge locks, and, for the kinds with
// text, a font.

#include "platform/core/properties.h"
#include "platform/core/runtime.h"

#include <functional>
#include <memory>
#include <string>

class QFont;
class QLabel;
class QObject;
class QWidget;

namespace wl {

class Window;

// Every use of a control reaches its widget through widget(), which throws
// the runtime's nil-object exception once the widget has gone with its
// window: a control kept after its window has closed is a nil object, never a
// dangling pointer. Only Name() stays readable, to name the control.
class Control : public std::enable_shared_from_this<Control> {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return m_name; }
    // The owning window; nil before the control is added to one.
    wl::Window* Window() const;

    // Applies designed values in their order; an unknown name throws
    // KeyNotFoundException.
    void _SetProperties(const PropertyList& properties);
    // One designed value, through the kind's property table; returns false
    // when the name is not this kind's.
    bool SetProperty(const Property& property);

    // Layer internals: called by Window::_AddControl.
    virtual void attach(wl::Window* window, const std::string& name);
    // The control's widget; throws NilObjectException once it is gone.
    QWidget* widget() const;
    // Whether the widget is still there (destructors, event filters).
    bool hasWidget() const;

protected:
    // Takes ownership of `widget` until the control is added to a window.
    explicit Control(QWidget* widget);
    // Throws NilObjectException once the widget is gone.
    void checkWidget() const { (void)widget(); }
    // The designed values this kind accepts: its base's rows and its own.
    virtual const PropertyTable& propertyTable() const;

private:
    struct WidgetGuard;
    std::unique_ptr<WidgetGuard> m_guard;
    wl::Window* m_window = nullptr;
    std::string m_name;
};

class RectControl : public Control {
public:
    ~RectControl() override;

    // Window coordinates.
    int Left() const;
    void Left(int left);
    int Top() const;
    void Top(int top);
    int Width() const;
    void Width(int width);
    int Height() const;
    void Height(int height);

    bool Visible() const;
    void Visible(bool visible);
    bool Enabled() const;
    void Enabled(bool enabled);

    // Edge locks: a locked edge keeps its distance to the same edge of the
    // window when the window is resized.
    bool LockLeft() const { return checkWidget(), m_lockLeft; }
    void LockLeft(bool lock) { checkWidget(), m_lockLeft = lock; }
    bool LockTop() const { return checkWidget(), m_lockTop; }
    void LockTop(bool lock) { checkWidget(), m_lockTop = lock; }
    bool LockRight() const { return checkWidget(), m_lockRight; }
    void LockRight(bool lock) { checkWidget(), m_lockRight = lock; }
    bool LockBottom() const { return checkWidget(), m_lockBottom; }
    void LockBottom(bool lock) { checkWidget(), m_lockBottom = lock; }

    // Redraws the control; the background is erased first.
    void Refresh(bool eraseBackground = true);

    // The control's place in its window's keyboard order: Tab visits the
    // controls by rising TabIndex. -1, the default, leaves the control where
    // its creation put it.
    int TabIndex() const { return checkWidget(), m_tabIndex; }
    void TabIndex(int index);

    // The name assistive technology reads: what the control is for, never
    // its internal name. Unless the program or the design names the control
    // (the designed value "AccessibleName": a field by the label that stands
    // for it, or by what it holds), the layer names it by its caption or
    // text, and leaves a control without one unnamed.
    virtual std::string AccessibleName() const;
    virtual void AccessibleName(const std::string& name);

    void attach(wl::Window* window, const std::string& name) override;

    // Layer internals.
    // Moves the control by the window's change of size, as its locks ask.
    void followWindowResize(int deltaWidth, int deltaHeight);
    // The widget that holds the controls placed on page `pageIndex` (0-based)
    // of this control, or null when it has no pages.
    virtual QWidget* pageWidget(int pageIndex) const;

protected:
    // Takes ownership of `widget` (unparented until the control is added).
    explicit RectControl(QWidget* widget);

    // Text sizes are in points of 1/72 inch as designed, shown as pixels so
    // designed layouts keep their proportions; 0 is the toolkit's default.
    float textSize() const { return checkWidget(), m_textSize; }
    void textSize(float size);
    int textUnit() const { return checkWidget(), m_textUnit; }
    void textUnit(int unit) { checkWidget(), m_textUnit = unit; }
    const PropertyTable& propertyTable() const override;
    // The rows of the kinds that show text: the font and text colour.
    const PropertyTable& textPropertyTable() const;
    // Called after a designed font value has changed the text widget's font.
    virtual void textStyleChanged() {}
    // The caption or text that names the control for assistive technology,
    // empty for kinds whose text is the user's.
    virtual std::string accessibleCaption() const;
    // Names the widget from accessibleCaption(), unless the program has named
    // it; kinds call it when their caption changes.
    void nameForAssistiveTechnology();
    // The widget that shows the kind's text: the font and text colour go
    // there, so a panel's font does not reach the controls on its pages.
    virtual QWidget* textWidget() const;
    // The receiver for connections to the widget's signals: they end with the
    // control, even when the widget outlives it.
    QObject* signalContext();

private:
    std::unique_ptr<QObject> m_signalContext;
    bool m_namedByProgram = false;
    float m_textSize = 0;
    int m_textUnit = 0;
    int m_tabIndex = -1;
    bool m_lockLeft = false, m_lockTop = false, m_lockRight = false, m_lockBottom = false;
    std::string m_initialParent;
    int m_panelIndex = 0;
    void placeOnParent();
    void setTextFont(const std::function<void(QFont&)>& change);
};

// The kinds that show text: their text size, in points shown as pixels (0 for
// the desktop's default), and its unit.
template <class Base>
class ShowsText : public Base {
public:
    float TextSize() const { return this->textSize(); }
    void TextSize(float size)
    {
        this->textSize(size);
        this->textStyleChanged();
    }
    int TextUnit() const { return this->textUnit(); }
    void TextUnit(int unit) { this->textUnit(unit); }

protected:
    using Base::Base;
};

// Raises a control's event for its handler, if it has one. The control stays
// alive while the handler runs: a handler may close the control's window.
template <class Kind>
void RaiseEvent(Kind& control, const std::function<void(Kind&)>& handler)
{
    if (!handler)
        return;
    auto keep = control.shared_from_this();
    handler(control);
}

// A row's binding of a push button's Action to a handler of the window that
// designs it: BindAction<&MyWindow::OkButton_Action>(this).
template <auto handler, class Owner>
std::function<void(Control&)> BindAction(Owner* window);

// ---- kinds with text ------------------------------------------------------------

class PushButton : public ShowsText<RectControl> {
public:
    PushButton();
    std::string Caption() const;
    void Caption(const std::string& caption);
    // Runs the Action event as a click does.
    void Push();

    std::function<void(PushButton&)> Action;

protected:
    const PropertyTable& propertyTable() const override;
    std::string accessibleCaption() const override;
};

class Label : public ShowsText<RectControl> {
public:
    Label();
    ~Label() override;
    std::string Text() const;
    void Text(const std::string& text);

    // A press of a mouse button on the label, at x, y inside it.
    std::function<bool(Label&, int x, int y)> MouseDown;
    // The mouse pointer has moved onto, or off, the label.
    std::function<void(Label&)> MouseEnter;
    std::function<void(Label&)> MouseExit;

protected:
    const PropertyTable& propertyTable() const override;
    std::string accessibleCaption() const override;

private:
    QLabel* label() const;
};

// The older name of a label; a distinct kind.
class StaticText : public Label {
public:
    StaticText() = default;
};

template <auto handler, class Owner>
std::function<void(Control&)> BindAction(Owner* window)
{
    return [window](Control& control) {
        static_cast<PushButton&>(control).Action = [window](PushButton& button) { (window->*handler)(button); };
    };
}

} // namespace wl
