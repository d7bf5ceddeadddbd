/*
 * Draws a straight line as a child widget that covers only the line's bounding box, so the
 * window's other controls stay reachable under it. The setters store endpoints and thickness on
 * the Line, then place() recomputes the widget's geometry and the endpoints relative to it.
 * paintEvent draws from those relative points with a flat-capped pen. attach moves the widget into
 * the window's content widget and keeps an explicit hide made before it.
 */
#include "platform/ui/line.h"

#include "platform/ui/window.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace wl {

namespace {

// The widget covers the line's bounding box, widened by its thickness, and
// lets clicks through to what lies under it.
class LineWidget : public QWidget {
public:
    // Fields are filled by place() and LineColor; the widget only paints them.
    LineWidget() { setAttribute(Qt::WA_TransparentForMouseEvents); }

    QPoint from, to;
    int thickness = 1;
    QColor color = Qt::black;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A zero-width QPen is a one-pixel cosmetic pen in Qt, so width 0 has to return here to
        // draw nothing.
        if (thickness <= 0)
            return;
        QPainter painter(this);
        // Flat caps end the stroke exactly at the endpoints; only the sides need the margin that
        // place() adds.
        painter.setPen(QPen(color, thickness, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(from, to);
    }
};

LineWidget* Drawn(QWidget* widget) { return static_cast<LineWidget*>(widget); }

} // namespace

// Places the widget for the default zero-length line at 0,0 before any setter or attach runs.
Line::Line() : Control(new LineWidget) { place(); }

Line::~Line() = default;

// Each setter reaches the widget before it changes anything.
void Line::X1(int x) { checkWidget(), m_x1 = x, place(); }
void Line::Y1(int y) { checkWidget(), m_y1 = y, place(); }
void Line::X2(int x) { checkWidget(), m_x2 = x, place(); }
void Line::Y2(int y) { checkWidget(), m_y2 = y, place(); }

void Line::BorderWidth(int width)
{
    checkWidget();
    // A negative width is stored as 0, which paints nothing.
    m_borderWidth = std::max(width, 0);
    place();
}

void Line::LineColor(Color color)
{
    LineWidget* drawn = Drawn(widget());
    m_color = color;
    drawn->color = QColor(color.r, color.g, color.b);
    drawn->update();
}

bool Line::Visible() const { return !widget()->isHidden(); }
void Line::Visible(bool visible) { widget()->setVisible(visible); }

void Line::place()
{
    // The pen is centred on the line, so half its width lies on each side.
    const int margin = (m_borderWidth + 1) / 2;
    // Example: 10,20 to 40,5 at width 3 gives margin 2 and box 8,3 to 42,22; the widget then draws
    // from 2,17 to 32,2.
    const QRect box = QRect(QPoint(std::min(m_x1, m_x2), std::min(m_y1, m_y2)),
                            QPoint(std::max(m_x1, m_x2), std::max(m_y1, m_y2)))
                          .adjusted(-margin, -margin, margin, margin);
    LineWidget* drawn = Drawn(widget());
    drawn->from = QPoint(m_x1, m_y1) - box.topLeft();
    drawn->to = QPoint(m_x2, m_y2) - box.topLeft();
    drawn->thickness = m_borderWidth;
    drawn->setGeometry(box);
    drawn->update();
}

void Line::attach(wl::Window* window, const std::string& name)
{
    QWidget* own = widget();
    Control::attach(window, name);
    own->setObjectName(QString::fromStdString(name));
    // Read before setParent, which hides the widget in Qt; only a hide the caller asked for keeps
    // it hidden.
    const bool hidden = own->isHidden() && own->testAttribute(Qt::WA_WState_ExplicitShowHide);
    own->setParent(window->contentWidget());
    place();
    if (!hidden)
        own->show();
}

const PropertyTable& Line::propertyTable() const
{
    using K = Line;
    // Built once and shared by every Line; each row calls the setter of the same name.
    static const PropertyTable table =
        ExtendTable<K>(Control::propertyTable(), "Line",
                       {
                           {"X1", [](K& c, const Property& p) { c.X1(AsInt(p)); }},
                           {"Y1", [](K& c, const Property& p) { c.Y1(AsInt(p)); }},
                           {"X2", [](K& c, const Property& p) { c.X2(AsInt(p)); }},
                           {"Y2", [](K& c, const Property& p) { c.Y2(AsInt(p)); }},
                           {"BorderWidth", [](K& c, const Property& p) { c.BorderWidth(AsInt(p)); }},
                           {"LineColor", [](K& c, const Property& p) { c.LineColor(AsColor(p)); }},
                           {"Visible", [](K& c, const Property& p) { c.Visible(AsBool(p)); }},
                       });
    return table;
}

} // namespace wl
