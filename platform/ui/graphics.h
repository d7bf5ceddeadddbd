#pragma once
// Drawing on a control's surface during its paint event.

#include "platform/core/runtime.h"

class QPainter;

namespace wl {

class Picture;

class Graphics {
public:
    // Layer internals: a drawing context over `painter` for a surface of the
    // given size, valid while the paint event runs.
    Graphics(QPainter& painter, int width, int height);
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Draws the picture at its own size with its top-left corner at x, y.
    void DrawPicture(const Ref<Picture>& picture, int x, int y);
    // Draws the part of the picture at sourceX, sourceY of sourceWidth x
    // sourceHeight scaled into the rectangle x, y, width x height. A nil
    // picture or an empty rectangle draws nothing.
    void DrawPicture(const Ref<Picture>& picture, int x, int y, int width, int height, int sourceX, int sourceY,
                     int sourceWidth, int sourceHeight);

private:
    QPainter* m_painter;
    int m_width;
    int m_height;
};

} // namespace wl
