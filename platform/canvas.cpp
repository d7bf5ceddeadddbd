/*
 * Hosts a program-drawn rectangle on a private widget that points back to its Canvas. Each paint
 * draws the backdrop picture, then the canvas's paintContent through Dispatch, then a focus ring
 * when the widget has the focus and the ring is wanted. With AcceptTabs on, Tab and Backtab go to
 * the key handler instead of moving the focus. The destructor clears the back-pointer, so a late
 * paint or key event on the widget does nothing.
 */
#include "canvas.h"

#include "graphics.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QWidget>

namespace wl {

namespace {

class CanvasWidget : public QWidget {
public:
    Canvas* canvas = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!canvas)
            return;
        QPainter painter(this);
        if (auto backdrop = canvas->Backdrop())
            Graphics(painter, width(), height()).DrawPicture(backdrop, 0, 0);
        // The lambda gets a copy of the pointer. Canvas is checked again afterwards because the
        // content code may have cleared it.
        Canvas* drawn = canvas;
        Dispatch([&] { drawn->paintContent(painter); });
        if (hasFocus() && canvas && canvas->UseFocusRing()) {
            QStyleOptionFocusRect ring;
            ring.initFrom(this);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &painter, this);
        }
    }

    bool event(QEvent* event) override
    {
        // With AcceptTabs the Tab key is the canvas's own key, not a move of
        // the focus.
        if (event->type() == QEvent::KeyPress && canvas && canvas->AcceptTabs()) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                keyPressEvent(key);
                return true;
            }
        }
        return QWidget::event(event);
    }
};

// This cast is valid only for the widget the constructor creates, which is always a CanvasWidget.
CanvasWidget* Surface(QWidget* widget) { return static_cast<CanvasWidget*>(widget); }

} // namespace

Canvas::Canvas() : RectControl(new CanvasWidget)
{
    Surface(widget())->canvas = this;
    widget()->setAutoFillBackground(true);
    // The canvas takes no focus until AcceptFocus(true), which matches the false default of
    // m_acceptFocus.
    widget()->setFocusPolicy(Qt::NoFocus);
}

Canvas::~Canvas()
{
    // widget() may already be null here, so the back-pointer is cleared only when there is a
    // widget.
    if (widget())
        Surface(widget())->canvas = nullptr;
}

bool Canvas::EraseBackground() const { return widget()->autoFillBackground(); }

void Canvas::EraseBackground(bool erase) { widget()->setAutoFillBackground(erase); }

void Canvas::AcceptFocus(bool accept)
{
    m_acceptFocus = accept;
    widget()->setFocusPolicy(accept ? Qt::StrongFocus : Qt::NoFocus);
}

void Canvas::paintContent(QPainter&) {}

void Canvas::Backdrop(Ref<Picture> picture)
{
    m_backdrop = std::move(picture);
    widget()->update();
}

bool Canvas::SetProperty(const Property& p)
{
    const std::string& n = p.name;
    if (n == "EraseBackground")
        EraseBackground(AsBool(p));
    else if (n == "AcceptFocus")
        AcceptFocus(AsBool(p));
    else if (n == "AcceptTabs")
        AcceptTabs(AsBool(p));
    else if (n == "DoubleBuffer")
        DoubleBuffer(AsBool(p));
    else if (n == "UseFocusRing")
        UseFocusRing(AsBool(p));
    else
        return RectControl::SetProperty(p);
    return true;
}

} // namespace wl
