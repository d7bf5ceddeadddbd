#pragma once
// The canvas: a rectangle the program draws on.

#include "controls.h"
#include "picture.h"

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

    // Layer internals: draws the canvas's content, from the widget's paint
    // event, after the background has been erased when it is to be.
    virtual void paintContent(QPainter& painter);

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
