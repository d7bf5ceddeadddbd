#pragma once
// A drawn line between two points in window coordinates. It is a control of
// the window but not a rectangle control: it has no edge locks and no text.

#include "platform/ui/controls.h"

namespace wl {

class Line : public Control {
public:
    Line();
    ~Line() override;

    int X1() const { return checkWidget(), m_x1; }
    void X1(int x);
    int Y1() const { return checkWidget(), m_y1; }
    void Y1(int y);
    int X2() const { return checkWidget(), m_x2; }
    void X2(int x);
    int Y2() const { return checkWidget(), m_y2; }
    void Y2(int y);
    // The line's thickness in pixels.
    int BorderWidth() const { return checkWidget(), m_borderWidth; }
    void BorderWidth(int width);
    Color LineColor() const { return checkWidget(), m_color; }
    void LineColor(Color color);
    bool Visible() const;
    void Visible(bool visible);

    void attach(wl::Window* window, const std::string& name) override;

protected:
    const PropertyTable& propertyTable() const override;

private:
    void place();

    int m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    int m_borderWidth = 1;
    Color m_color = RGB(0, 0, 0);
};

} // namespace wl
