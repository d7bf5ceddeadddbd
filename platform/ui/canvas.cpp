/*
 * Canvas gives the program a widget to draw on: its private CanvasWidget holds a back pointer to
 * the Canvas and forwards paint, mouse-press and Tab key events to it. A paint draws the backdrop
 * picture, then runs paintContent through Dispatch, then draws a focus ring. A press goes through
 * Canvas::press, which keeps the canvas alive while MouseDown runs. An accessibility factory,
 * installed by the first Canvas made, presents each CanvasWidget as a button or a picture
 * depending on Pressable. The Canvas destructor clears the back pointer, so a widget that outlives
 * it ignores further events.
 */
#include "platform/ui/canvas.h"

#include "platform/ui/graphics.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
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
        // The pointer is null once the Canvas is destroyed while its widget lives on.
        if (!canvas)
            return;
        QPainter painter(this);
        // The backdrop goes down first, so whatever Paint draws lands on top of it.
        if (auto backdrop = canvas->Backdrop())
            Graphics(painter, width(), height()).DrawPicture(backdrop, 0, 0);
        Canvas* drawn = canvas;
        Dispatch([&] { drawn->paintContent(painter); });
        // The pointer is read again because the Paint handler may have destroyed the Canvas, which
        // nulls it; the ring is drawn last so it sits over the content.
        if (hasFocus() && canvas && canvas->UseFocusRing()) {
            QStyleOptionFocusRect ring;
            ring.initFrom(this);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &painter, this);
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Coordinates are in the widget's own pixels; accepting the event keeps it from reaching
        // the parent widget.
        if (canvas)
            canvas->press(event->position().toPoint().x(), event->position().toPoint().y());
        event->accept();
    }

    // Tab must be caught here, before QWidget::event, which would otherwise use it to move the
    // focus; returning true ends the event's handling.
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

// Valid only for widgets made as CanvasWidget; the accessibility factory checks that before any
// AccessibleCanvas exists.
CanvasWidget* Surface(QWidget* widget) { return static_cast<CanvasWidget*>(widget); }

// Assistive technology sees a canvas that takes presses as a button whose
// press action does what a click does, and any other canvas as a picture.
class AccessibleCanvas : public QAccessibleWidget {
public:
    explicit AccessibleCanvas(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}

    // Asked afresh each time, so giving the canvas a MouseDown handler after it is made changes
    // how it is announced.
    QAccessible::Role role() const override
    {
        Canvas* canvas = Surface(widget())->canvas;
        return canvas && canvas->Pressable() ? QAccessible::Button : QAccessible::Graphic;
    }

    QString text(QAccessible::Text t) const override
    {
        Canvas* canvas = Surface(widget())->canvas;
        if (t == QAccessible::Name && canvas)
            return QString::fromStdString(canvas->AccessibleName());
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        Canvas* canvas = Surface(widget())->canvas;
        return canvas && canvas->Pressable() ? QStringList{pressAction()} : QStringList{};
    }

    void doAction(const QString& action) override
    {
        if (action != pressAction())
            return;
        // Queued: the press may show a modal dialog, which must not run inside
        // the assistive technology's request.
        QPointer<QWidget> target = widget();
        // The QPointer makes the queued call do nothing if the widget is destroyed before it runs.
        QMetaObject::invokeMethod(
            target,
            [target] {
                if (target && Surface(target)->canvas)
                    Surface(target)->canvas->press(0, 0);
            },
            Qt::QueuedConnection);
    }
};

QAccessibleInterface* CanvasAccessibility(const QString& className, QObject* object)
{
    // CanvasWidget declares no Q_OBJECT, so Qt reports its class name as QWidget; the dynamic_cast
    // tells it apart from plain widgets, and nullptr leaves those to Qt's other factories.
    if (className == QLatin1String("QWidget") && dynamic_cast<CanvasWidget*>(object))
        return new AccessibleCanvas(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

Canvas::Canvas() : RectControl(new CanvasWidget)
{
    // The static is initialised once, so only the first Canvas installs the factory.
    static const bool factoryInstalled = (QAccessible::installFactory(CanvasAccessibility), true);
    (void)factoryInstalled;
    Surface(widget())->canvas = this;
    widget()->setAutoFillBackground(true);
    // No focus by default, matching m_acceptFocus's initial false.
    widget()->setFocusPolicy(Qt::NoFocus);
}

Canvas::~Canvas()
{
    // The widget may outlive the Canvas when its window owns it.
    if (hasWidget())
        Surface(widget())->canvas = nullptr;
}

bool Canvas::EraseBackground() const { return widget()->autoFillBackground(); }

void Canvas::EraseBackground(bool erase) { widget()->setAutoFillBackground(erase); }

void Canvas::AcceptFocus(bool accept)
{
    // StrongFocus takes the focus both by Tab and by click.
    widget()->setFocusPolicy(accept ? Qt::StrongFocus : Qt::NoFocus);
    m_acceptFocus = accept;
}

void Canvas::paintContent(QPainter& painter)
{
    Graphics g(painter, Width(), Height());
    Event_Paint(g);
}

void Canvas::Event_Paint(Graphics& g)
{
    if (Paint)
        Paint(*this, g);
}

bool Canvas::Event_MouseDown(int x, int y) { return MouseDown ? MouseDown(*this, x, y) : false; }

void Canvas::press(int x, int y)
{
    // The handler may close the window and release the last other reference to this canvas.
    auto keep = shared_from_this();
    Dispatch([&] { Event_MouseDown(x, y); });
}

void Canvas::Backdrop(Ref<Picture> picture)
{
    // The widget is fetched first, so a gone widget throws before the picture is stored.
    QWidget* surface = widget();
    m_backdrop = std::move(picture);
    surface->update();
}

const PropertyTable& Canvas::propertyTable() const
{
    using K = Canvas;
    // Built once; each name maps to its setter, on top of RectControl's rows.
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
