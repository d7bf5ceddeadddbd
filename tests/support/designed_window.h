#pragma once
// A window built from a design table that a test hands it, and the small
// helpers that write such tables and read controls' geometry back.

#include "platform/ui/controls.h"
#include "platform/core/properties.h"
#include "platform/ui/window.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace wltest {

// `Base` is wl::Window or a window base of the program, such as the elastic
// window; its constructor takes the class name.
template <class Base>
class DesignedWindow : public Base {
public:
    DesignedWindow(std::string className, wl::PropertyList properties, std::vector<wl::ControlDesign> design)
        : Base(std::move(className)), m_properties(std::move(properties)), m_design(std::move(design))
    {
    }

protected:
    void Layout() override { this->_SetProperties(m_properties); }
    void CreateControls() override { this->CreateDesignedControls(m_design); }

private:
    wl::PropertyList m_properties;
    std::vector<wl::ControlDesign> m_design;
};

// A control's place and size, followed by any further designed values.
inline wl::PropertyList Box(int left, int top, int width, int height, wl::PropertyList more = {})
{
    wl::PropertyList list{{"Left", left}, {"Top", top}, {"Width", width}, {"Height", height}};
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

struct Geometry {
    int left, top, width, height;
    friend bool operator==(const Geometry&, const Geometry&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Geometry& g)
    {
        return out << g.left << "," << g.top << " " << g.width << "x" << g.height;
    }
};

inline Geometry GeometryOf(const wl::RectControl& c) { return {c.Left(), c.Top(), c.Width(), c.Height()}; }

} // namespace wltest
