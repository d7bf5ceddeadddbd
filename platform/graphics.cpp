/*
 * Draws pictures through a borrowed QPainter, either whole at a point or from a source rectangle
 * scaled into a target rectangle.
 */
#include "graphics.h"

#include "picture.h"

#include <QImage>
#include <QPainter>

namespace wl {

Graphics::Graphics(QPainter& painter, int width, int height) : m_painter(&painter), m_width(width), m_height(height) {}

void Graphics::DrawPicture(const Ref<Picture>& picture, int x, int y)
{
    if (picture)
        DrawPicture(picture, x, y, picture->Width(), picture->Height(), 0, 0, picture->Width(), picture->Height());
}

void Graphics::DrawPicture(const Ref<Picture>& picture, int x, int y, int width, int height, int sourceX, int sourceY,
                           int sourceWidth, int sourceHeight)
{
    if (!picture || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    // save and restore keep the smooth-scaling hint from affecting later drawing with the same
    // painter.
    m_painter->save();
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform);
    m_painter->drawImage(QRect(x, y, width, height), picture->_Image(), QRect(sourceX, sourceY, sourceWidth, sourceHeight));
    m_painter->restore();
}

} // namespace wl
