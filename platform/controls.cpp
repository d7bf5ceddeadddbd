/*
 * Applies a design's properties to the widgets behind a window's controls and forwards widget
 * events to the program's handlers. Control::SetProperty is the base of a chain: each kind tries
 * its own names, then passes the rest to its base, and Control either accepts a name without
 * effect or refuses it. RectControl owns a QWidget and gives its position in the window's content
 * area even when the widget sits on a page of another control. attach moves the widget into the
 * window's content widget. PushButton and Label report clicks and mouse events through Dispatch.
 */
#include "controls.h"

#include "window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include <cmath>

namespace wl {

// ---- Control ------------------------------------------------------------------------

Control::~Control() = default;

// Properties apply in list order. The first name that no class in the chain accepts throws, so the
// properties after it are never applied.
void Control::_SetProperties(const PropertyList& properties)
{
    for (const auto& p : properties)
        if (!SetProperty(p))
            throw KeyNotFoundException("a control of this kind has no property " + p.name);
}

// Returning false is how a kind's override learns that no class accepted the name, which makes
// _SetProperties throw.
bool Control::SetProperty(const Property& p)
{
    // Values that only described the original toolkit's controls.
    static const char* const ignored[] = {"AutoDeactivate", "HelpTag", "Index", "DataSource", "DataField",
                                          "TabIndex", "TabStop", "UseFocusRing", "ControlOrder"};
    for (const char* name : ignored)
        if (p.name == name)
            return true;
    // Accepted without effect: the control's name arrives through attach.
    if (p.name == "Name")
        return true;
    return false;
}

void Control::attach(wl::Window* window, const std::string& name)
{
    m_window = window;
    m_name = name;
}

// ---- RectControl ----------------------------------------------------------------------

RectControl::RectControl(QWidget* widget) : m_widget(widget)
{
    // A control may be referred to after its window, and with it the widget,
    // is gone.
    QObject::connect(widget, &QObject::destroyed, signalContext(), [this] { m_widget = nullptr; });
}

RectControl::~RectControl()
{
    // The kinds' handlers are gone by now: no signal may reach them.
    m_signalContext.reset();
    // A control that was never added has no parent to delete its widget.
    if (m_widget && !m_widget->parent())
        delete m_widget;
}

// The base records the window and name first, since Window() and Name() are read by the
// positioning code below.
void RectControl::attach(wl::Window* window, const std::string& name)
{
    Control::attach(window, name);
    m_widget->setObjectName(QString::fromStdString(name));
    // The geometry is read before the reparent and set again after, so the designed position is
    // kept in the content widget.
    const QRect geometry = m_widget->geometry();
    m_widget->setParent(window->contentWidget());
    m_widget->setGeometry(geometry);
    // Reparenting hides the widget. It is shown again unless it was hidden explicitly, so a
    // control designed hidden stays hidden.
    if (!m_widget->isHidden() || !m_widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
        m_widget->show();
}

namespace {
// The offset of a control's parent widget in its window's content area.
QPoint ParentOffset(const QWidget* widget, const Window* window)
{
    const QWidget* parent = widget->parentWidget();
    if (!window || !parent || parent == window->contentWidget())
        return {};
    // For example, a page placed at (10, 30) in the content area gives an offset of (10, 30).
    return parent->mapTo(window->contentWidget(), QPoint(0, 0));
}
} // namespace

// Getters add the parent's offset, so a widget at x=5 on that page reports Left 15.
int RectControl::Left() const { return m_widget->x() + ParentOffset(m_widget, Window()).x(); }
int RectControl::Top() const { return m_widget->y() + ParentOffset(m_widget, Window()).y(); }
int RectControl::Width() const { return m_widget->width(); }
int RectControl::Height() const { return m_widget->height(); }

// Setters subtract the same offset, so Left(15) puts the widget at x=5 and Left(Left()) leaves it
// where it is.
void RectControl::Left(int left) { m_widget->move(left - ParentOffset(m_widget, Window()).x(), m_widget->y()); }
void RectControl::Top(int top) { m_widget->move(m_widget->x(), top - ParentOffset(m_widget, Window()).y()); }
// Negative sizes are clamped to zero.
void RectControl::Width(int width) { m_widget->resize(std::max(width, 0), m_widget->height()); }
void RectControl::Height(int height) { m_widget->resize(m_widget->width(), std::max(height, 0)); }

// isHidden reads the widget's own flag, so this stays true while the window itself is not yet
// shown.
bool RectControl::Visible() const { return !m_widget->isHidden(); }
void RectControl::Visible(bool visible) { m_widget->setVisible(visible); }
bool RectControl::Enabled() const { return m_widget->isEnabled(); }
void RectControl::Enabled(bool enabled) { m_widget->setEnabled(enabled); }

void RectControl::Refresh(bool) { m_widget->update(); }

// With no pages here, placeOnParent throws when it names a control of this kind as the parent.
QWidget* RectControl::pageWidget(int) const { return nullptr; }

QWidget* RectControl::textWidget() const { return m_widget; }

// Created on first use. Every connection made with it as context is cut when the destructor resets
// it.
QObject* RectControl::signalContext()
{
    if (!m_signalContext)
        m_signalContext = std::make_unique<QObject>();
    return m_signalContext.get();
}

// A right lock with a left lock stretches the width, while a right lock alone moves the control.
// When the window grows 40 wide, the first gives Width+40 and the second Left+40. Bottom and top
// behave the same way.
void RectControl::followWindowResize(int dw, int dh)
{
    if (m_lockRight) {
        if (m_lockLeft)
            Width(Width() + dw);
        else
            Left(Left() + dw);
    }
    if (m_lockBottom) {
        if (m_lockTop)
            Height(Height() + dh);
        else
            Top(Top() + dh);
    }
}

void RectControl::placeOnParent()
{
    // Both InitialParent and TabPanelIndex call this, so the one set second does the move.
    // TabPanelIndex is 1-based: index 1 asks for page 0.
    if (m_initialParent.empty() || m_panelIndex <= 0 || !Window())
        return;
    auto parent = std::dynamic_pointer_cast<RectControl>(Window()->_ControlByName(m_initialParent));
    if (!parent)
        throw InvalidParentException("no control " + m_initialParent + " to be the parent of " + Name());
    QWidget* page = parent->pageWidget(m_panelIndex - 1);
    if (!page)
        throw InvalidParentException(m_initialParent + " has no page " + std::to_string(m_panelIndex));
    // The position is read in content-area terms before the move, because the offset changes with
    // the new parent.
    const int left = Left(), top = Top();
    // A new parent hides the widget; a control designed hidden stays so.
    const bool hidden = m_widget->isHidden() && m_widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    m_widget->setParent(page);
    Left(left);
    Top(top);
    if (!hidden)
        m_widget->show();
}

bool RectControl::SetProperty(const Property& p)
{
    const std::string& n = p.name;
    if (n == "Left")
        Left(AsInt(p));
    else if (n == "Top")
        Top(AsInt(p));
    else if (n == "Width")
        Width(AsInt(p));
    else if (n == "Height")
        Height(AsInt(p));
    else if (n == "Visible")
        Visible(AsBool(p));
    else if (n == "Enabled")
        Enabled(AsBool(p));
    else if (n == "LockLeft")
        m_lockLeft = AsBool(p);
    else if (n == "LockTop")
        m_lockTop = AsBool(p);
    else if (n == "LockRight")
        m_lockRight = AsBool(p);
    else if (n == "LockBottom")
        m_lockBottom = AsBool(p);
    else if (n == "InitialParent")
        m_initialParent = AsString(p), placeOnParent();
    else if (n == "TabPanelIndex")
        m_panelIndex = AsInt(p), placeOnParent();
    else
        return Control::SetProperty(p);
    return true;
}

// The size is rounded to whole pixels, so 12.4 gives 12. A result of zero or below, 0.4 included,
// resets the font to the application's family and point size while keeping weight and italic.
void RectControl::textSize(float size)
{
    m_textSize = size;
    QWidget* target = textWidget();
    QFont font = target->font();
    const int pixels = static_cast<int>(std::lround(size));
    if (pixels > 0)
        font.setPixelSize(pixels);
    else
        font = QFont(QApplication::font().family(), QApplication::font().pointSize(), font.weight(), font.italic());
    target->setFont(font);
}

// Returns false for names it does not handle, so the caller can go on to RectControl. Font names
// change a copy that is set at the end; TextSize, TextUnit and TextColor return early.
bool RectControl::setTextProperty(const Property& p)
{
    const std::string& n = p.name;
    QWidget* target = textWidget();
    QFont font = target->font();
    if (n == "TextSize") {
        textSize(static_cast<float>(AsDouble(p)));
        return true;
    }
    if (n == "TextUnit") {
        textUnit(AsInt(p));
        return true;
    }
    if (n == "TextFont") {
        // "System" is the desktop's own font.
        const std::string& family = AsString(p);
        font.setFamily(family == "System" || family.empty() ? QApplication::font().family()
                                                            : QString::fromStdString(family));
    } else if (n == "Bold")
        font.setBold(AsBool(p));
    else if (n == "Italic")
        font.setItalic(AsBool(p));
    else if (n == "Underline")
        font.setUnderline(AsBool(p));
    else if (n == "TextColor") {
        const Color c = AsColor(p);
        QPalette palette = target->palette();
        // Three roles are set so that labels, editable text and button captions all take the
        // colour.
        palette.setColor(QPalette::WindowText, QColor(c.r, c.g, c.b));
        palette.setColor(QPalette::Text, QColor(c.r, c.g, c.b));
        palette.setColor(QPalette::ButtonText, QColor(c.r, c.g, c.b));
        target->setPalette(palette);
        return true;
    } else
        return false;
    target->setFont(font);
    return true;
}

// ---- PushButton ---------------------------------------------------------------------------

PushButton::PushButton() : RectControl(new QPushButton)
{
    auto* button = static_cast<QPushButton*>(widget());
    // Keeps the button from becoming the default one when it takes the focus.
    button->setAutoDefault(false);
    // The connection uses the control's context, so a click after the control is destroyed reaches
    // nothing.
    QObject::connect(button, &QPushButton::clicked, signalContext(), [this] { Dispatch([this] { Push(); }); });
}

std::string PushButton::Caption() const { return static_cast<QPushButton*>(widget())->text().toStdString(); }

void PushButton::Caption(const std::string& caption)
{
    static_cast<QPushButton*>(widget())->setText(QString::fromStdString(caption));
}

void PushButton::Push()
{
    RaiseEvent(*this, Action);
}

bool PushButton::SetProperty(const Property& p)
{
    auto* button = static_cast<QPushButton*>(widget());
    if (p.name == "Caption")
        Caption(AsString(p));
    else if (p.name == "Default")
        button->setDefault(AsBool(p));
    else if (p.name == "Cancel" || p.name == "ButtonStyle")
        (void)p; // Escape is never bound to a button; one button style here.
    else if (setTextProperty(p))
        return true;
    else
        return RectControl::SetProperty(p);
    return true;
}

// ---- Label --------------------------------------------------------------------------------

namespace {

// Forwards presses and the pointer entering or leaving to the handlers of the Label it belongs to.
class LabelWidget : public QLabel {
public:
    // Cleared by Label's destructor, after which events raise nothing.
    Label* label = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QLabel::mousePressEvent(event);
        const QPoint at = event->position().toPoint();
        // The position is in the label widget's own coordinates.
        raise(&Label::MouseDown, at.x(), at.y());
    }
    void enterEvent(QEnterEvent* event) override
    {
        QLabel::enterEvent(event);
        raise(&Label::MouseEnter);
    }
    void leaveEvent(QEvent* event) override
    {
        QLabel::leaveEvent(event);
        raise(&Label::MouseExit);
    }

private:
    template <class Handler, class... Args>
    void raise(Handler Label::*handler, Args... args)
    {
        // Nothing happens when the widget has no label or the handler is empty.
        if (!label || !(label->*handler))
            return;
        // The handler may close the window and with it the label.
        auto keep = label->shared_from_this();
        // keep holds a shared reference to the label for the rest of this call.
        Label* target = label;
        Dispatch([&] { (target->*handler)(*target, args...); });
    }
};

} // namespace

Label::Label() : RectControl(new LabelWidget)
{
    static_cast<LabelWidget*>(widget())->label = this;
    widget()->setAutoFillBackground(true);
}

Label::~Label()
{
    // The widget may already have gone with its window; otherwise the back pointer is cleared so
    // later events stop here.
    if (widget())
        static_cast<LabelWidget*>(widget())->label = nullptr;
}

// The widget holds line feeds; callers see carriage returns, and Text(…) converts them back.
std::string Label::Text() const { return LfToCr(static_cast<QLabel*>(widget())->text().toStdString()); }

void Label::Text(const std::string& text)
{
    static_cast<QLabel*>(widget())->setText(QString::fromStdString(CrToLf(text)));
}

bool Label::SetProperty(const Property& p)
{
    auto* label = static_cast<QLabel*>(widget());
    if (p.name == "Text")
        Text(AsString(p));
    else if (p.name == "TextAlign") {
        // Values 0 and 1 both align left, and anything outside 0–3 falls back to left. For
        // example, 2 centres the text. Text is always aligned to the top.
        static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        const int a = AsInt(p);
        label->setAlignment((a >= 0 && a <= 3 ? aligns[a] : Qt::AlignLeft) | Qt::AlignTop);
    } else if (p.name == "Multiline")
        label->setWordWrap(AsBool(p));
    else if (p.name == "Transparent")
        label->setAutoFillBackground(!AsBool(p));
    else if (p.name == "Selectable")
        label->setTextInteractionFlags(AsBool(p) ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    else if (setTextProperty(p))
        return true;
    else
        return RectControl::SetProperty(p);
    return true;
}

} // namespace wl
