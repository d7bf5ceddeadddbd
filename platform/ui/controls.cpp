/*
 * Control keeps its Qt widget behind a QPointer, so once the toolkit destroys the widget with its
 * window, every access through widget() throws instead of touching freed memory. It also deletes a
 * widget it never handed to a parent. RectControl adds positions in window coordinates, resize
 * locking, keyboard order, names for assistive technology, placement on a panel's pages and text
 * styling. Designer properties arrive through _SetProperties, which looks each name up in a chain
 * of static property tables, each class's table extending its base's. PushButton and Label wrap
 * QPushButton and QLabel and route clicks and mouse events through Dispatch into the program's
 * handlers.
 */
#include "platform/ui/controls.h"

#include "platform/ui/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace wl {

// ---- Control ------------------------------------------------------------------------

struct Control::WidgetGuard {
    // Nulled by the toolkit when the widget is destroyed with its window.
    QPointer<QWidget> widget;
};

Control::Control(QWidget* widget) : m_guard(std::make_unique<WidgetGuard>())
{
    m_guard->widget = widget;
}

// A widget with a parent is deleted by that parent, so it is left alone here.
Control::~Control()
{
    // A control that was never added has no parent to delete its widget.
    if (QWidget* own = m_guard->widget.data(); own && !own->parent())
        delete own;
}

QWidget* Control::widget() const
{
    // Every accessor goes through here; before attach the message has an empty name, since only
    // attach sets m_name.
    QWidget* alive = m_guard->widget.data();
    if (!alive)
        throw NilObjectException("the control " + m_name + " is gone with its window");
    return alive;
}

bool Control::hasWidget() const { return !m_guard->widget.isNull(); }

wl::Window* Control::Window() const
{
    // The window is gone when the widget is: never hand out a dangling window.
    checkWidget();
    // Null until attach has run.
    return m_window;
}

void Control::_SetProperties(const PropertyList& properties)
{
    // Properties are applied in list order, and the first unknown name throws with the earlier
    // ones already applied.
    for (const auto& p : properties)
        if (!SetProperty(p))
            throw KeyNotFoundException("a control of this kind has no property " + p.name);
}

bool Control::SetProperty(const Property& p)
{
    checkWidget();
    const PropertyTable::Row* row = propertyTable().Find(p.name);
    if (!row)
        return false;
    // A row without a setter still counts as known: the property is accepted and ignored.
    if (row->set)
        row->set(*this, p);
    return true;
}

const PropertyTable& Control::propertyTable() const
{
    // The root of every table chain, with no rows of its own.
    static const PropertyTable table = ExtendTable<Control>(PropertyTable({}), "Control", {});
    return table;
}

void Control::attach(wl::Window* window, const std::string& name)
{
    m_window = window;
    m_name = name;
}

// ---- RectControl ----------------------------------------------------------------------

RectControl::RectControl(QWidget* widget) : Control(widget) {}

// Destroying the context object disconnects every connection that used it as context.
RectControl::~RectControl()
{
    // The kinds' handlers are gone by now: no signal may reach them.
    m_signalContext.reset();
}

void RectControl::attach(wl::Window* window, const std::string& name)
{
    // The widget is fetched before any state changes, so a gone widget throws while the control is
    // still unattached.
    QWidget* own = widget();
    Control::attach(window, name);
    own->setObjectName(QString::fromStdString(name));
    // Geometry is saved and restored around setParent so the designed position and size survive
    // the move into the window's content area.
    const QRect geometry = own->geometry();
    own->setParent(window->contentWidget());
    own->setGeometry(geometry);
    // Shows the widget unless it was explicitly hidden, so a control designed invisible stays
    // hidden in its window.
    if (!own->isHidden() || !own->testAttribute(Qt::WA_WState_ExplicitShowHide))
        own->show();
    nameForAssistiveTechnology();
}

namespace {
// The offset of a control's parent widget in its window's content area.
QPoint ParentOffset(const QWidget* widget, const Window* window)
{
    const QWidget* parent = widget->parentWidget();
    // Without a window, or directly on the content area, window and parent coordinates are the
    // same.
    if (!window || !parent || parent == window->contentWidget())
        return {};
    // For a widget on a page whose origin lies at (10, 40) in the content area, a widget x of 5
    // makes Left() 15, and Left(15) moves the widget back to x 5.
    return parent->mapTo(window->contentWidget(), QPoint(0, 0));
}
} // namespace

int RectControl::Left() const { return widget()->x() + ParentOffset(widget(), Window()).x(); }
int RectControl::Top() const { return widget()->y() + ParentOffset(widget(), Window()).y(); }
int RectControl::Width() const { return widget()->width(); }
int RectControl::Height() const { return widget()->height(); }

void RectControl::Left(int left) { widget()->move(left - ParentOffset(widget(), Window()).x(), widget()->y()); }
void RectControl::Top(int top) { widget()->move(widget()->x(), top - ParentOffset(widget(), Window()).y()); }
// Negative sizes are clamped to 0.
void RectControl::Width(int width) { widget()->resize(std::max(width, 0), widget()->height()); }
void RectControl::Height(int height) { widget()->resize(widget()->width(), std::max(height, 0)); }

// isHidden reports the control's own setting, so a control on a hidden page still says it is
// visible.
bool RectControl::Visible() const { return !widget()->isHidden(); }
void RectControl::Visible(bool visible) { widget()->setVisible(visible); }
bool RectControl::Enabled() const { return widget()->isEnabled(); }
void RectControl::Enabled(bool enabled) { widget()->setEnabled(enabled); }

// The bool argument is ignored; parts that are separate windows are skipped.
void RectControl::Refresh(bool)
{
    // As for a window: Qt would leave out the opaque parts of a control made
    // of several widgets, and the controls a panel holds.
    QWidget* own = widget();
    own->update();
    for (QWidget* part : own->findChildren<QWidget*>())
        if (!part->isWindow())
            part->update();
}

namespace {

// StrongFocus includes the TabFocus bit, so it counts as taking Tab.
bool TakesTab(const QWidget* widget) { return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; }

// Where Tab stops in a control: its widget, or, where that takes no focus (a
// tab panel, the record navigator, the older edit field), the parts directly
// inside it that do.
std::vector<QWidget*> KeyboardStops(QWidget* own)
{
    if (TakesTab(own))
        return {own};
    std::vector<QWidget*> stops;
    for (QWidget* part : own->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (TakesTab(part) && !part->isWindow())
            stops.push_back(part);
    return stops;
}

// Chains the window's controls that have a TabIndex in its order, creation
// order among equals. The others keep their places; the toolkit passes over
// hidden and disabled controls as the user presses Tab.
void OrderKeyboardStops(const Window& window)
{
    std::vector<const RectControl*> ordered;
    for (int i = 0; i < window.ControlCount(); ++i) {
        const auto* control = dynamic_cast<const RectControl*>(window.Control(i).get());
        // A negative TabIndex leaves a control out of the chain; hasWidget skips gone controls,
        // whose widget() would throw.
        if (control && control->hasWidget() && control->TabIndex() >= 0)
            ordered.push_back(control);
    }
    // With A (TabIndex 2), B (0) and C (2) made in that order, the chain runs B, A, C; a control
    // with several stops has them chained in child order before the next control's.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const RectControl* a, const RectControl* b) { return a->TabIndex() < b->TabIndex(); });
    QWidget* previous = nullptr;
    for (const RectControl* control : ordered)
        for (QWidget* stop : KeyboardStops(control->widget())) {
            // Each stop is linked to the one before it, across controls, so the first stop of the
            // first control starts the chain.
            if (previous)
                QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
}

} // namespace

// The whole window is reordered on each change; before attach Window() is null and only the index
// is stored.
void RectControl::TabIndex(int index)
{
    checkWidget();
    m_tabIndex = index;
    if (wl::Window* window = Window())
        OrderKeyboardStops(*window);
}

std::string RectControl::AccessibleName() const { return widget()->accessibleName().toStdString(); }

void RectControl::AccessibleName(const std::string& name)
{
    widget()->setAccessibleName(QString::fromStdString(name));
    // From now on, caption changes no longer rename the control.
    m_namedByProgram = true;
}

void RectControl::nameForAssistiveTechnology()
{
    // A name the program gave stays; ours follows the caption, and a control
    // that shows nothing is announced by nothing.
    if (m_namedByProgram)
        return;
    // Line breaks become spaces: "Save\rAll" turns into "Save All".
    std::string name = CrToLf(accessibleCaption());
    std::replace(name.begin(), name.end(), '\n', ' ');
    widget()->setAccessibleName(QString::fromStdString(name));
}

// Kinds without a caption get an empty name.
std::string RectControl::accessibleCaption() const { return {}; }

// No pages by default, so placing a control on one throws in placeOnParent.
QWidget* RectControl::pageWidget(int) const { return nullptr; }

QWidget* RectControl::textWidget() const { return widget(); }

// Made lazily and owned by the control rather than the widget, so the destructor can cut every
// connection made with it.
QObject* RectControl::signalContext()
{
    if (!m_signalContext)
        m_signalContext = std::make_unique<QObject>();
    return m_signalContext.get();
}

// dw and dh are the window's change in size. With LockLeft and LockRight, dw 20 widens the control
// by 20; with LockRight alone it moves 20 right; without LockRight it stays put horizontally.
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

namespace {

// Assistive technology reads a parent's widgets in the order of its children:
// the widget goes before the first sibling that comes after it on the screen,
// row by row (by top) and left to right, whatever order they were made in.
void PlaceInReadingOrder(QWidget& widget)
{
    // Compares top first, then left: (10, 50) comes after (10, 20) and before (12, 0).
    const auto before = [](const QWidget* a, const QWidget* b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    };
    for (QObject* child : widget.parentWidget()->children()) {
        auto* sibling = qobject_cast<QWidget*>(child);
        if (sibling && sibling != &widget && !sibling->isWindow() && before(&widget, sibling)) {
            // stackUnder moves the widget just before that sibling in the parent's child list,
            // which is the order assistive technology reads.
            widget.stackUnder(sibling);
            return;
        }
    }
}

} // namespace

void RectControl::placeOnParent()
{
    // Needs an InitialParent, a TabPanelIndex of 1 or more and a window; both property setters
    // call this, so whichever arrives second does the placing.
    if (m_initialParent.empty() || m_panelIndex <= 0 || !Window())
        return;
    auto parent = std::dynamic_pointer_cast<RectControl>(Window()->_ControlByName(m_initialParent));
    if (!parent)
        throw InvalidParentException("no control " + m_initialParent + " to be the parent of " + Name());
    // TabPanelIndex counts from 1, pageWidget from 0.
    QWidget* page = parent->pageWidget(m_panelIndex - 1);
    if (!page)
        throw InvalidParentException(m_initialParent + " has no page " + std::to_string(m_panelIndex));
    // Window coordinates are read before the move and written after it, so the new parent's offset
    // is applied and the control stays where it was in the window.
    const int left = Left(), top = Top();
    // A new parent hides the widget; a control designed hidden stays so.
    QWidget* own = widget();
    // Read before setParent, which hides the widget.
    const bool hidden = own->isHidden() && own->testAttribute(Qt::WA_WState_ExplicitShowHide);
    own->setParent(page);
    Left(left);
    Top(top);
    PlaceInReadingOrder(*own);
    if (!hidden)
        own->show();
}

const PropertyTable& RectControl::propertyTable() const
{
    using R = RectControl;
    // Built once; holds the geometry, locking, placement and accessibility rows shared by all
    // rectangular controls.
    static const PropertyTable table = ExtendTable<R>(
        Control::propertyTable(), "RectControl",
        {
            {"Left", [](R& c, const Property& p) { c.Left(AsInt(p)); }},
            {"Top", [](R& c, const Property& p) { c.Top(AsInt(p)); }},
            {"Width", [](R& c, const Property& p) { c.Width(AsInt(p)); }},
            {"Height", [](R& c, const Property& p) { c.Height(AsInt(p)); }},
            {"Visible", [](R& c, const Property& p) { c.Visible(AsBool(p)); }},
            {"Enabled", [](R& c, const Property& p) { c.Enabled(AsBool(p)); }},
            {"LockLeft", [](R& c, const Property& p) { c.LockLeft(AsBool(p)); }},
            {"LockTop", [](R& c, const Property& p) { c.LockTop(AsBool(p)); }},
            {"LockRight", [](R& c, const Property& p) { c.LockRight(AsBool(p)); }},
            {"LockBottom", [](R& c, const Property& p) { c.LockBottom(AsBool(p)); }},
            {"InitialParent", [](R& c, const Property& p) { c.m_initialParent = AsString(p), c.placeOnParent(); }},
            {"TabPanelIndex", [](R& c, const Property& p) { c.m_panelIndex = AsInt(p), c.placeOnParent(); }},
            {"TabIndex", [](R& c, const Property& p) { c.TabIndex(AsInt(p)); }},
            {"AccessibleName", [](R& c, const Property& p) { c.AccessibleName(AsString(p)); }},
        });
    return table;
}

void RectControl::textSize(float size)
{
    m_textSize = size;
    QWidget* target = textWidget();
    QFont font = target->font();
    // Rounded to whole pixels: 12.4 gives 12, while 0.4 rounds to 0, which restores the
    // application font's family and point size and keeps only weight and italic.
    const int pixels = static_cast<int>(std::lround(size));
    if (pixels > 0)
        font.setPixelSize(pixels);
    else
        font = QFont(QApplication::font().family(), QApplication::font().pointSize(), font.weight(), font.italic());
    target->setFont(font);
}

void RectControl::setTextFont(const std::function<void(QFont&)>& change)
{
    QWidget* target = textWidget();
    // Every font property edits a copy of the current font, so earlier Bold or family changes are
    // kept.
    QFont font = target->font();
    change(font);
    target->setFont(font);
    // Each font change is followed by textStyleChanged.
    textStyleChanged();
}

const PropertyTable& RectControl::textPropertyTable() const
{
    using R = RectControl;
    static const PropertyTable table = ExtendTable<R>(
        RectControl::propertyTable(), "TextControl",
        {
            {"TextSize", [](R& c, const Property& p) { c.textSize(static_cast<float>(AsDouble(p))), c.textStyleChanged(); }},
            {"TextUnit", [](R& c, const Property& p) { c.textUnit(AsInt(p)); }},
            {"TextFont",
             [](R& c, const Property& p) {
                 // "System" is the desktop's own font.
                 const std::string& family = AsString(p);
                 c.setTextFont([&](QFont& font) {
                     // An empty family also means the desktop font.
                     font.setFamily(family == "System" || family.empty() ? QApplication::font().family()
                                                                         : QString::fromStdString(family));
                 });
             }},
            {"Bold", [](R& c, const Property& p) { c.setTextFont([&](QFont& font) { font.setBold(AsBool(p)); }); }},
            {"Italic", [](R& c, const Property& p) { c.setTextFont([&](QFont& font) { font.setItalic(AsBool(p)); }); }},
            {"Underline",
             [](R& c, const Property& p) { c.setTextFont([&](QFont& font) { font.setUnderline(AsBool(p)); }); }},
            {"TextColor",
             [](R& c, const Property& p) {
                 // Only red, green and blue are used; setting three roles makes label, edit and
                 // button text all take the colour.
                 const Color color = AsColor(p);
                 QWidget* target = c.textWidget();
                 QPalette palette = target->palette();
                 for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                     palette.setColor(role, QColor(color.r, color.g, color.b));
                 target->setPalette(palette);
             }},
        });
    return table;
}

// ---- PushButton ---------------------------------------------------------------------------

PushButton::PushButton() : ShowsText(new QPushButton)
{
    auto* button = static_cast<QPushButton*>(widget());
    // Without auto-default, a focused button never becomes the button Enter presses; only the
    // Default property makes one.
    button->setAutoDefault(false);
    // A click and a call to Push raise Action the same way.
    QObject::connect(button, &QPushButton::clicked, signalContext(), [this] { Dispatch([this] { Push(); }); });
}

std::string PushButton::Caption() const { return static_cast<QPushButton*>(widget())->text().toStdString(); }

void PushButton::Caption(const std::string& caption)
{
    static_cast<QPushButton*>(widget())->setText(QString::fromStdString(caption));
    // Keeps the accessible name following the caption.
    nameForAssistiveTechnology();
}

std::string PushButton::accessibleCaption() const { return Caption(); }

void PushButton::Push()
{
    // A control whose widget is gone throws here instead of running its handler.
    checkWidget();
    RaiseEvent(*this, Action);
}

const PropertyTable& PushButton::propertyTable() const
{
    using K = PushButton;
    static const PropertyTable table = ExtendTable<K>(
        textPropertyTable(), "PushButton",
        {
            {"Caption", [](K& c, const Property& p) { c.Caption(AsString(p)); }},
            {"Default", [](K& c, const Property& p) { static_cast<QPushButton*>(c.widget())->setDefault(AsBool(p)); }},
        });
    return table;
}

// ---- Label --------------------------------------------------------------------------------

namespace {

class LabelWidget : public QLabel {
public:
    Label* label = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QLabel::mousePressEvent(event);
        const QPoint at = event->position().toPoint();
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
    // Takes a pointer to one of Label's handler members; does nothing when the Label is gone (its
    // destructor nulls the back pointer) or has no handler.
    template <class Handler, class... Args>
    void raise(Handler Label::*handler, Args... args)
    {
        if (!label || !(label->*handler))
            return;
        // The handler may close the window and with it the label.
        auto keep = label->shared_from_this();
        Label* target = label;
        // Captured by reference: keep holds the label alive until Dispatch returns.
        Dispatch([&] { (target->*handler)(*target, args...); });
    }
};

} // namespace

Label::Label() : ShowsText(new LabelWidget)
{
    // The back pointer LabelWidget reads, cleared in the destructor.
    static_cast<LabelWidget*>(widget())->label = this;
    // A label may show a tab's name or a file's: never as markup.
    label()->setTextFormat(Qt::PlainText);
    // Opaque by default; Transparent turns the fill off.
    widget()->setAutoFillBackground(true);
}

Label::~Label()
{
    if (hasWidget())
        static_cast<LabelWidget*>(widget())->label = nullptr;
}

// The runtime separates lines with CR and Qt with LF, so Text converts both ways: "a\rb" is shown
// as two lines and read back as "a\rb".
std::string Label::Text() const { return LfToCr(static_cast<QLabel*>(widget())->text().toStdString()); }

void Label::Text(const std::string& text)
{
    static_cast<QLabel*>(widget())->setText(QString::fromStdString(CrToLf(text)));
    nameForAssistiveTechnology();
}

std::string Label::accessibleCaption() const { return Text(); }

const PropertyTable& Label::propertyTable() const
{
    using K = Label;
    static const PropertyTable table = ExtendTable<K>(
        textPropertyTable(), "Label",
        {
            {"Text", [](K& c, const Property& p) { c.Text(AsString(p)); }},
            {"TextAlign",
             [](K& c, const Property& p) {
                 // 0 and 1 both mean left, 2 centre, 3 right; any other value falls back to left,
                 // and the text is always top-aligned.
                 static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignHCenter,
                                                        Qt::AlignRight};
                 const int a = AsInt(p);
                 c.label()->setAlignment((a >= 0 && a <= 3 ? aligns[a] : Qt::AlignLeft) | Qt::AlignTop);
             }},
            {"Multiline", [](K& c, const Property& p) { c.label()->setWordWrap(AsBool(p)); }},
            {"Transparent", [](K& c, const Property& p) { c.label()->setAutoFillBackground(!AsBool(p)); }},
            {"Selectable",
             [](K& c, const Property& p) {
                 // Text can only be selected with the mouse, never edited.
                 c.label()->setTextInteractionFlags(AsBool(p) ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
             }},
        });
    return table;
}

QLabel* Label::label() const { return static_cast<QLabel*>(widget()); }

} // namespace wl
