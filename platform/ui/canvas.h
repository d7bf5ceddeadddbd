#pragma once
// The canvas: a rectangle the program draws on.

#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/pictures/picture.h"

#include <functional>

class QPainter;

namespace wl {

class Canvas : public RectControl {
public:
    Canvas();
    ~Canvas() override;

    // Whether the canvas is cleared to its parent's background before each
    // paint.
    bool EraseBackground() const;
    void EraseBackground(bool erase);
    // Whether a click or the Tab key gives the canvas the keyboard focus.
    bool AcceptFocus() const { return checkWidget(), m_acceptFocus; }
    void AcceptFocus(bool accept);
    // Whether the Tab key reaches the canvas instead of moving the focus.
    bool AcceptTabs() const { return checkWidget(), m_acceptTabs; }
    void AcceptTabs(bool accept) { checkWidget(), m_acceptTabs = accept; }
    // Kept only: the toolkit always draws through a buffer.
    bool DoubleBuffer() const { return checkWidget(), m_doubleBuffer; }
    void DoubleBuffer(bool buffered) { checkWidget(), m_doubleBuffer = buffered; }
    // Whether a focus ring is drawn while the canvas has the focus.
    bool UseFocusRing() const { return checkWidget(), m_useFocusRing; }
    void UseFocusRing(bool use) { checkWidget(), m_useFocusRing = use; }

    // A picture drawn at the top left, under whatever the canvas draws itself;
    // nil draws nothing.
    Ref<Picture> Backdrop() const { return checkWidget(), m_backdrop; }
    void Backdrop(Ref<Picture> picture);

    // Whether the canvas takes presses: it has a MouseDown handler, or its
    // class handles presses itself. Assistive technology announces a canvas
    // that takes presses as a button, any other as a picture, by its
    // AccessibleName.
    virtual bool Pressable() const { return static_cast<bool>(MouseDown); }

    // A press of a mouse button at x, y inside the canvas, or a press through
    // assistive technology (at 0, 0). The default raises MouseDown.
    virtual bool Event_MouseDown(int x, int y);
    // Draws the canvas's content. The default raises Paint.
    virtual void Event_Paint(Graphics& g);

    std::function<bool(Canvas&, int x, int y)> MouseDown;
    std::function<void(Canvas&, Graphics&)> Paint;

    // Layer internals: draws the canvas's content, from the widget's paint
    // event, after the background has been erased when it is to be.
    virtual void paintContent(QPainter& painter);
    // Runs a press as the mouse gives it: the canvas stays alive while its
    // handler runs, and an exception goes to the runtime's report.
    void press(int x, int y);

protected:
    const PropertyTable& propertyTable() const override;

private:
    Ref<Picture> m_backdrop;
    bool m_acceptFocus = false;
    bool m_acceptTabs = false;
    bool m_doubleBuffer = false;
    bool m_useFocusRing = true;
};

} // namespace wl
