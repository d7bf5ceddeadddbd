#include "platform/ui/focus_mark.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusFrame>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace wl {

namespace {

// A dark blue band, 3:1 and more against light faces and backgrounds, with a
// white line inside it, which keeps it apart from a dark face.
constexpr int kBand = 2;
const QColor kMarkColour(0, 51, 153);
const QColor kInnerColour(255, 255, 255);

void DrawMark(QPainter& painter, const QRect& around)
{
    if (around.width() < 2 * (kBand + 1) || around.height() < 2 * (kBand + 1))
        return;
    painter.save();
    painter.setClipping(false);
    auto frame = [&painter](const QRect& r, int width, const QColor& colour) {
        painter.fillRect(QRect(r.left(), r.top(), r.width(), width), colour);
        painter.fillRect(QRect(r.left(), r.bottom() - width + 1, r.width(), width), colour);
        painter.fillRect(QRect(r.left(), r.top() + width, width, r.height() - 2 * width), colour);
        painter.fillRect(QRect(r.right() - width + 1, r.top() + width, width, r.height() - 2 * width), colour);
    };
    frame(around, kBand, kMarkColour);
    frame(around.adjusted(kBand, kBand, -kBand, -kBand), 1, kInnerColour);
    painter.restore();
}

// Whether `widget` is the one the keyboard works on now. Unlike the styles'
// own marks, this does not wait for the first Tab: the focus a window gives a
// control as it opens is marked as well.
bool HasKeyboardFocus(const QStyleOption* option, const QWidget* widget)
{
    return option && widget && (option->state & QStyle::State_HasFocus) && widget->hasFocus();
}

class FocusMarkStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_FrameFocusRect) {
            // Controls that draw a focus rectangle of their own get the mark
            // there instead, whether or not the focus came by keyboard.
            if (widget && widget->hasFocus())
                DrawMark(*painter, option->rect);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element == PE_PanelLineEdit && HasKeyboardFocus(option, widget))
            DrawMark(*painter, option->rect);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        switch (element) {
        case CE_PushButton:
        case CE_CheckBox:
        case CE_RadioButton:
            if (HasKeyboardFocus(option, widget))
                DrawMark(*painter, option->rect);
            break;
        case CE_FocusFrame:
            // The frame is told its place in its parent; it draws on itself.
            DrawMark(*painter, QRect(QPoint(0, 0), option->rect.size()));
            break;
        case CE_TabBarTab:
            // The tab the user is on, while the tab bar has the focus.
            if (widget && widget->hasFocus() && (option->state & State_Selected))
                DrawMark(*painter, option->rect);
            break;
        default:
            break;
        }
    }

    // The focus frame lies over the control, not around it: a control's
    // neighbours come close, and the mark is the control's.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_FocusFrame_AboveWidget)
            return true;
        if (hint == SH_FocusFrame_Mask && option) {
            if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returned)) {
                const QRect r(QPoint(0, 0), option->rect.size());
                mask->region = QRegion(r).subtracted(QRegion(r.adjusted(kBand + 1, kBand + 1, -kBand - 1, -kBand - 1)));
                return true;
            }
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if ((control == CC_ToolButton || control == CC_ComboBox) && HasKeyboardFocus(option, widget))
            DrawMark(*painter, option->rect);
    }
};

// A scroll area's frame is too thin for the mark, and its view and scroll
// bars lie over the rest: a focus frame, drawn over all of them, carries its
// mark. Assistive technology passes over focus frames.
void FollowFocusIntoScrollAreas(QWidget*, QWidget* now)
{
    static QPointer<QFocusFrame> frame;
    auto* area = qobject_cast<QAbstractScrollArea*>(now);
    if (!area) {
        if (frame)
            frame->setWidget(nullptr);
        return;
    }
    // The frame goes with the window it was last in.
    if (!frame)
        frame = new QFocusFrame;
    frame->setWidget(area);
}

} // namespace

void MarkKeyboardFocus()
{
    static QPointer<QStyle> installed;
    if (installed && QApplication::style() == installed)
        return;
    auto* style = new FocusMarkStyle(QStyleFactory::create(QApplication::style()->name()));
    QApplication::setStyle(style);
    installed = style;
    QObject::connect(qApp, &QApplication::focusChanged, style, &FollowFocusIntoScrollAreas);
}

} // namespace wl
