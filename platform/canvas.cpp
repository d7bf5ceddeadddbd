#include "canvas.h"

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
            painter.drawImage(QPoint(0, 0), backdrop->_Image());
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

CanvasWidget* Surface(QWidget* widget) { return static_cast<CanvasWidget*>(widget); }

} // namespace

Canvas::Canvas() : RectControl(new CanvasWidget)
{
    Surface(widget())->canvas = this;
    widget()->setAutoFillBackground(true);
    widget()->setFocusPolicy(Qt::NoFocus);
}

Canvas::~Canvas()
{
    if (hasWidget())
        Surface(widget())->canvas = nullptr;
}

bool Canvas::EraseBackground() const { return widget()->autoFillBackground(); }

void Canvas::EraseBackground(bool erase) { widget()->setAutoFillBackground(erase); }

void Canvas::AcceptFocus(bool accept)
{
    widget()->setFocusPolicy(accept ? Qt::StrongFocus : Qt::NoFocus);
    m_acceptFocus = accept;
}

void Canvas::paintContent(QPainter&) {}

void Canvas::Backdrop(Ref<Picture> picture)
{
    QWidget* surface = widget();
    m_backdrop = std::move(picture);
    surface->update();
}

const PropertyTable& Canvas::propertyTable() const
{
    using K = Canvas;
    static const PropertyTable table = ExtendTable<K>(
        RectControl::propertyTable(), "Canvas",
        {
            {"EraseBackground", [](K& c, const Property& p) { c.EraseBackground(AsBool(p)); }},
            {"AcceptFocus", [](K& c, const Property& p) { c.AcceptFocus(AsBool(p)); }},
            {"AcceptTabs", [](K& c, const Property& p) { c.AcceptTabs(AsBool(p)); }},
            {"DoubleBuffer", [](K& c, const Property& p) { c.DoubleBuffer(AsBool(p)); }},
            {"UseFocusRing", [](K& c, const Property& p) { c.UseFocusRing(AsBool(p)); }},
        });
    return table;
}

} // namespace wl
