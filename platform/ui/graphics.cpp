#include "platform/ui/graphics.h"

#include "platform/pictures/picture.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>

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
    // Only the part of the source within the picture is drawn, into the part
    // of the target it maps to.
    const QRect source = QRect(sourceX, sourceY, sourceWidth, sourceHeight) & QRect(0, 0, picture->Width(), picture->Height());
    if (source.isEmpty())
        return;
    const double scaleX = static_cast<double>(width) / sourceWidth, scaleY = static_cast<double>(height) / sourceHeight;
    const QRectF target(x + (source.x() - sourceX) * scaleX, y + (source.y() - sourceY) * scaleY, source.width() * scaleX,
                        source.height() * scaleY);
    // A copy no larger than the target's device pixels: a photo drawn into a
    // cell is kept at the cell's size, not its own.
    const double ratio = m_painter->device() ? m_painter->device()->devicePixelRatioF() : 1.0;
    const QSize size(std::clamp(static_cast<int>(std::ceil(target.width() * ratio)), 1, source.width()),
                     std::clamp(static_cast<int>(std::ceil(target.height() * ratio)), 1, source.height()));
    // A control is painted again when a copy made later is ready; drawing
    // into a picture has no later paint.
    std::function<void()> paintAgain;
    if (m_painter->device() && m_painter->device()->devType() == QInternal::Widget)
        paintAgain = [asker = QPointer<QWidget>(static_cast<QWidget*>(m_painter->device()))] {
            if (asker)
                asker->update();
        };
    const QImage image = picture->scaled(source, size, std::move(paintAgain));
    if (image.isNull())
        return;
    m_painter->save();
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform);
    m_painter->drawImage(target, image, QRectF(image.rect()));
    m_painter->restore();
}

} // namespace wl
