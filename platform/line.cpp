#include "line.h"

#include "window.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace wl {

namespace {

// The widget covers the line's bounding box, widened by its thickness, and
// lets clicks through to what lies under it.
class LineWidget : public QWidget {
public:
    LineWidget() { setAttribute(Qt::WA_TransparentForMouseEvents); }

    QPoint from, to;
    int thickness = 1;
    QColor color = Qt::black;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (thickness <= 0)
            return;
        QPainter painter(this);
        painter.setPen(QPen(color, thickness, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(from, to);
    }
};

LineWidget* Drawn(QWidget* widget) { return static_cast<LineWidget*>(widget); }

} // namespace

Line::Line() : m_widget(new LineWidget) { place(); }

Line::~Line()
{
    // A line that was never added has no parent to delete its widget.
    if (m_widget && !m_widget->parent())
        delete m_widget;
}

void Line::X1(int x) { m_x1 = x, place(); }
void Line::Y1(int y) { m_y1 = y, place(); }
void Line::X2(int x) { m_x2 = x, place(); }
void Line::Y2(int y) { m_y2 = y, place(); }

void Line::BorderWidth(int width)
{
    m_borderWidth = std::max(width, 0);
    place();
}

void Line::LineColor(Color color)
{
    m_color = color;
    Drawn(m_widget)->color = QColor(color.r, color.g, color.b);
    m_widget->update();
}

bool Line::Visible() const { return !m_widget->isHidden(); }
void Line::Visible(bool visible) { m_widget->setVisible(visible); }

void Line::place()
{
    // The pen is centred on the line, so half its width lies on each side.
    const int margin = (m_borderWidth + 1) / 2;
    const QRect box = QRect(QPoint(std::min(m_x1, m_x2), std::min(m_y1, m_y2)),
                            QPoint(std::max(m_x1, m_x2), std::max(m_y1, m_y2)))
                          .adjusted(-margin, -margin, margin, margin);
    LineWidget* drawn = Drawn(m_widget);
    drawn->from = QPoint(m_x1, m_y1) - box.topLeft();
    drawn->to = QPoint(m_x2, m_y2) - box.topLeft();
    drawn->thickness = m_borderWidth;
    m_widget->setGeometry(box);
    m_widget->update();
}

void Line::attach(wl::Window* window, const std::string& name)
{
    Control::attach(window, name);
    m_widget->setObjectName(QString::fromStdString(name));
    const bool hidden = m_widget->isHidden() && m_widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    m_widget->setParent(window->contentWidget());
    place();
    if (!hidden)
        m_widget->show();
}

bool Line::SetProperty(const Property& p)
{
    const std::string& n = p.name;
    if (n == "X1")
        X1(AsInt(p));
    else if (n == "Y1")
        Y1(AsInt(p));
    else if (n == "X2")
        X2(AsInt(p));
    else if (n == "Y2")
        Y2(AsInt(p));
    else if (n == "BorderWidth")
        BorderWidth(AsInt(p));
    else if (n == "LineColor")
        LineColor(AsColor(p));
    else if (n == "Visible")
        Visible(AsBool(p));
    else if (n == "Enabled")
        (void)AsBool(p); // a line takes no input
    else
        return Control::SetProperty(p);
    return true;
}

} // namespace wl
