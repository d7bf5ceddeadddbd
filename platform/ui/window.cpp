#include "platform/ui/window.h"

#include "platform/ui/controls.h"
#include "platform/ui/focus_mark.h"
#include "platform/ui/window_registry.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace wl {

namespace {

class FrameWidget : public QWidget {
public:
    explicit FrameWidget(Window& window) : m_window(window) {}

    // The size the window had before Maximize: the one it takes back when the
    // user restores it, whatever size maximising gave it.
    QSize restoredSize;
    // The program sized the window to the screen itself, no window manager
    // being there to maximise it.
    bool sizedToScreen = false;
    // The desktop was asked to maximise the window ...
    bool maximiseAsked = false;
    // ... and has shown it maximised since.
    bool shownMaximised = false;

    // Follows the states the desktop reports for the window, which the widget
    // is not always told of: one it already has is not sent to it again.
    void watchDesktopState()
    {
        create();
        if (QWindow* handle = windowHandle(); handle && handle != m_watched) {
            handle->installEventFilter(this);
            m_watched = handle;
        }
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The close box: the window goes as it does for Close, once the
        // program has done what must be done before.
        Dispatch([this] { m_window.Event_Closing(); });
        event->accept();
        Dispatch([this] { m_window.Close(); });
    }

    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        watchDesktopState();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_watched && event->type() == QEvent::WindowStateChange && event->spontaneous() &&
            (m_watched->windowStates() & Qt::WindowMaximized))
            shownMaximised = true;
        return QWidget::eventFilter(watched, event);
    }

    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::ActivationChange && isActiveWindow())
            Dispatch([this] { m_window.Event_Activate(); });
        if (event->type() == QEvent::WindowStateChange &&
            (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMaximized) &&
            !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
            // A restore takes back the size from before maximising. The
            // window manager, asked for the maximised state before it has
            // applied it, may first report the window as it maps it: not
            // maximised yet. That is no restore, and the window stays asked
            // to be maximised.
            if (!shownMaximised && !sizedToScreen)
                return;
            // Once: a later maximise by the window manager alone is the
            // manager's to undo, with the size it remembers.
            if (restoredSize.isValid())
                resize(restoredSize);
            restoredSize = QSize();
            sizedToScreen = maximiseAsked = shownMaximised = false;
        }
    }

private:
    Window& m_window;
    QPointer<QWindow> m_watched;
};

#if QT_CONFIG(xcb)
// A reply of XCB's, freed as XCB asks.
template <class Reply>
std::unique_ptr<Reply, decltype(&std::free)> Owned(Reply* reply)
{
    return {reply, &std::free};
}

// Whether the X window manager of `window`'s screen, if one runs, says it can
// maximise windows (EWMH): the root window names a window of the manager's,
// which names itself (one that has gone leaves its name behind, naming a
// window gone), and lists both maximised states as supported.
bool X11ManagerMaximises(xcb_connection_t* connection, xcb_window_t window)
{
    const char* const names[] = {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_WM_STATE_MAXIMIZED_VERT",
                                 "_NET_WM_STATE_MAXIMIZED_HORZ"};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    xcb_atom_t atoms[std::size(names)] = {};
    for (size_t i = 0; i < std::size(names); ++i)
        if (auto atom = Owned(xcb_intern_atom_reply(connection, cookies[i], nullptr)))
            atoms[i] = atom->atom;
    const xcb_atom_t check = atoms[0], supported = atoms[1], vertical = atoms[2], horizontal = atoms[3];
    auto tree = Owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree || !check || !supported || !vertical || !horizontal)
        return false;
    const xcb_window_t root = tree->root;
    // The values of a 32-bit property, empty when there is none.
    auto values = [connection](xcb_window_t of, xcb_atom_t property, xcb_atom_t type) {
        std::vector<uint32_t> result;
        auto reply = Owned(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, of, property, type, 0, 4096), nullptr));
        if (reply && reply->format == 32) {
            const auto* first = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
            result.assign(first, first + xcb_get_property_value_length(reply.get()) / 4);
        }
        return result;
    };
    const auto manager = values(root, check, XCB_ATOM_WINDOW);
    if (manager.empty() || values(manager[0], check, XCB_ATOM_WINDOW) != std::vector<uint32_t>{manager[0]})
        return false;
    const auto states = values(root, supported, XCB_ATOM_ATOM);
    return std::find(states.begin(), states.end(), vertical) != states.end() &&
           std::find(states.begin(), states.end(), horizontal) != states.end();
}
#endif

// Whether a window manager carries out a window's maximised state and
// remembers the size to restore: on X, one that says it can maximise; the
// compositors of Wayland, Windows and macOS. The platforms without one (the
// offscreen one of the tests among them) draw windows where they are asked to.
bool DesktopMaximises(QWidget& frame)
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")) || platform == QLatin1String("windows") ||
        platform == QLatin1String("cocoa"))
        return true;
#if QT_CONFIG(xcb)
    if (platform == QLatin1String("xcb"))
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>(); x11 && x11->connection())
            return X11ManagerMaximises(x11->connection(), static_cast<xcb_window_t>(frame.winId()));
#endif
    return false;
}

// A window is announced to assistive technology as a window, or as a dialog
// for the kinds shown modally, under its title. Both are read from the widget
// each time: the design sets them after the widget exists.
class FrameAccessible : public QAccessibleWidget {
public:
    explicit FrameAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

    QAccessible::Role role() const override
    {
        return widget()->windowType() == Qt::Dialog ? QAccessible::Dialog : QAccessible::Window;
    }

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? widget()->windowTitle() : QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* FrameAccessibleFactory(const QString&, QObject* object);

class ContentWidget : public QWidget {
public:
    explicit ContentWidget(Window& window) : m_window(window) {}

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const QSize old = event->oldSize();
        m_window.contentResized(old.width(), old.height());
    }

private:
    Window& m_window;
};

QAccessibleInterface* FrameAccessibleFactory(const QString&, QObject* object)
{
    if (auto* frame = dynamic_cast<FrameWidget*>(object))
        return new FrameAccessible(frame);
    return nullptr;
}

} // namespace

struct Window::Impl {
    std::unique_ptr<FrameWidget> frame;
    ContentWidget* content = nullptr;
    QMenuBar* menuBar = nullptr;
    QEventLoop* modalLoop = nullptr;
    bool resizedPending = false;
    bool menuBarVisible = true;
    // The content size the controls were last placed for. A hidden window
    // reports its resizes only when shown, without the old size.
    QSize placedSize;
};

Window::Window(std::string className) : m_className(std::move(className)), m_impl(std::make_unique<Impl>())
{
    static const bool accessibleFramesInstalled = [] {
        QAccessible::installFactory(FrameAccessibleFactory);
        return true;
    }();
    (void)accessibleFramesInstalled;
    MarkKeyboardFocus();
    m_impl->frame = std::make_unique<FrameWidget>(*this);
    auto* layout = new QVBoxLayout(m_impl->frame.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_impl->content = new ContentWidget(*this);
    layout->addWidget(m_impl->content);
    applyFrameFlags();
}

Window::~Window()
{
    if (m_impl->modalLoop)
        m_impl->modalLoop->quit();
    m_controls.clear();
    // Widgets cannot be destroyed once the toolkit has shut down: a window
    // still referred to then is left to the end of the process.
    if (!QCoreApplication::instance())
        (void)m_impl->frame.release();
}

void Window::Constructor()
{
    AddLiveWindow(m_className, shared_from_this());
    m_building = true;
    Layout();
    CreateControls();
    m_building = false;
    m_impl->placedSize = m_impl->content->size();
    if (ApplicationHasOpened()) {
        open();
    } else {
        std::weak_ptr<Window> weak = shared_from_this();
        DeferWindowOpen([weak] {
            if (auto window = weak.lock())
                window->open();
        });
    }
}

void Window::open()
{
    if (m_closed || m_opened)
        return;
    m_opened = true;
    Event_Open();
    if (m_designedVisible && !m_closed) {
        placeOnScreen();
        m_impl->frame->show();
    }
}

void Window::placeOnScreen()
{
    if (m_placement == 0)
        return;
    QWidget& frame = *m_impl->frame;
    QRect over;
    if (QWidget* active = QApplication::activeWindow(); active && active != &frame && m_placement == 1)
        over = active->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    if (!over.isValid())
        return;
    QRect mine(QPoint(0, 0), frame.size());
    mine.moveCenter(over.center());
    frame.move(mine.topLeft());
}

Ref<Window> Window::_GetImplicitWindow(const std::string& className)
{
    auto window = LiveWindowOf(className);
    return window && !window->IsClosed() ? window : nullptr;
}

void Window::ReleaseAllWindows()
{
    auto windows = TakeLiveWindows();
    for (auto& window : windows)
        window->m_closed = true;
}

// ---- designed values ----------------------------------------------------------------

void Window::_SetProperties(const PropertyList& properties)
{
    for (const auto& p : properties) {
        const std::string& n = p.name;
        if (n == "Width")
            Width(AsInt(p));
        else if (n == "Height")
            Height(AsInt(p));
        else if (n == "MinWidth")
            m_minWidth = AsInt(p), applySizeLimits();
        else if (n == "MinHeight")
            m_minHeight = AsInt(p), applySizeLimits();
        else if (n == "MaxWidth")
            m_maxWidth = AsInt(p), applySizeLimits();
        else if (n == "MaxHeight")
            m_maxHeight = AsInt(p), applySizeLimits();
        else if (n == "Title")
            Title(AsString(p));
        else if (n == "Visible")
            Visible(AsBool(p));
        else if (n == "HasBackColor")
            m_impl->content->setAutoFillBackground(AsBool(p));
        else if (n == "BackColor") {
            const Color c = AsColor(p);
            QPalette palette = m_impl->content->palette();
            palette.setColor(QPalette::Window, QColor(c.r, c.g, c.b));
            m_impl->content->setPalette(palette);
        } else if (n == "CloseButton")
            m_closeButton = AsBool(p), applyFrameFlags();
        else if (n == "MinimizeButton")
            m_minimizeButton = AsBool(p), applyFrameFlags();
        else if (n == "MaximizeButton")
            m_maximizeButton = AsBool(p), applyFrameFlags();
        else if (n == "Resizeable")
            m_resizeable = AsBool(p), applySizeLimits();
        else if (n == "MenuBarVisible") {
            m_impl->menuBarVisible = AsBool(p);
            if (m_impl->menuBar)
                m_impl->menuBar->setVisible(m_impl->menuBarVisible);
        } else if (n == "FullScreen") {
            if (AsBool(p))
                m_impl->frame->setWindowState(m_impl->frame->windowState() | Qt::WindowFullScreen);
        } else if (n == "Placement") {
            m_placement = AsInt(p);
        } else if (n == "Frame") {
            m_frame = AsInt(p), applyFrameFlags();
        } else if (n == "Composite" || n == "LiveResize" || n == "MacProcID") {
            // They choose drawing and resizing styles of which this program
            // has one: the desktop's, and always live.
        } else
            throw KeyNotFoundException("a window has no property " + n);
    }
}

void Window::CreateDesignedControls(const std::vector<ControlDesign>& design)
{
    for (const auto& row : design) {
        Ref<wl::Control> created = row.create ? row.create() : nullptr;
        _AddControl(row.name, Deref(created, "designed control").shared_from_this());
        wl::Control& added = Deref(_ControlByName(row.name), row.name.c_str());
        added._SetProperties(row.properties);
        if (row.bind)
            row.bind(added);
    }
}

// ---- controls ----------------------------------------------------------------------

void Window::_AddControl(const std::string& name, Ref<wl::Control> control)
{
    Deref(control, "control");
    control->attach(this, name);
    m_controls.push_back(std::move(control));
}

Ref<Control> Window::_ControlByName(const std::string& name) const
{
    auto it = std::find_if(m_controls.begin(), m_controls.end(), [&](const auto& c) { return c->Name() == name; });
    return it == m_controls.end() ? nullptr : *it;
}

Ref<Control> Window::Control(int index) const
{
    if (index < 0 || index >= ControlCount())
        throw OutOfBoundsException("control index " + std::to_string(index) + " is out of bounds");
    return m_controls[static_cast<size_t>(index)];
}

// ---- geometry ------------------------------------------------------------------------

int Window::chromeHeight() const
{
    if (!m_impl->menuBar || !m_impl->menuBarVisible)
        return 0;
    return m_impl->menuBar->sizeHint().height();
}

int Window::Left() const { return m_impl->frame->geometry().x(); }
int Window::Top() const { return m_impl->frame->geometry().y(); }
int Window::Width() const { return m_impl->content->width(); }
int Window::Height() const { return m_impl->content->height(); }

void Window::Left(int left) { m_impl->frame->move(left, m_impl->frame->y()); }
void Window::Top(int top) { m_impl->frame->move(m_impl->frame->x(), top); }

void Window::Width(int width)
{
    m_impl->frame->resize(width, Height() + chromeHeight());
    applySizeLimits();
    // A hidden frame does not lay out its content until it is shown, and the
    // program reads the size it has just set: as designed while the window is
    // being built, within the window's limits once it is open.
    m_impl->content->resize(m_opened ? m_impl->frame->width() : width, m_impl->content->height());
}

void Window::Height(int height)
{
    m_impl->frame->resize(Width(), height + chromeHeight());
    applySizeLimits();
    m_impl->content->resize(m_impl->content->width(), m_opened ? m_impl->frame->height() - chromeHeight() : height);
}

void Window::applySizeLimits()
{
    QWidget& frame = *m_impl->frame;
    const int chrome = chromeHeight();
    if (m_resizeable) {
        frame.setMinimumSize(m_minWidth, m_minHeight + chrome);
        frame.setMaximumSize(m_maxWidth, std::min(m_maxHeight + chrome, QWIDGETSIZE_MAX));
    } else {
        frame.setFixedSize(Width(), Height() + chrome);
    }
}

void Window::applyFrameFlags()
{
    // Only the boxes the design names: with CustomizeWindowHint Qt leaves out
    // every box not asked for, and tells the window manager so in the Motif
    // hints. The modal kinds are dialogs to the window manager as well.
    Qt::WindowFlags flags = (IsDialog() ? Qt::Dialog : Qt::Window) | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (m_closeButton)
        flags |= Qt::WindowCloseButtonHint;
    if (m_minimizeButton)
        flags |= Qt::WindowMinimizeButtonHint;
    if (m_maximizeButton)
        flags |= Qt::WindowMaximizeButtonHint;
    const bool shown = m_impl->frame->isVisible();
    m_impl->frame->setWindowFlags(flags);
    if (shown)
        m_impl->frame->show();
}

void Window::Title(const std::string& title)
{
    m_title = title;
    m_impl->frame->setWindowTitle(QString::fromStdString(title));
}

bool Window::Visible() const { return m_opened ? m_impl->frame->isVisible() : m_designedVisible; }

void Window::Visible(bool visible)
{
    // Until the window has opened, Visible only says whether it shows then.
    if (!m_opened) {
        m_designedVisible = visible;
        return;
    }
    m_impl->frame->setVisible(visible);
}

void Window::Show()
{
    if (!m_opened)
        m_designedVisible = true;
    else
        m_impl->frame->show();
}

void Window::Hide()
{
    if (!m_opened)
        m_designedVisible = false;
    else
        m_impl->frame->hide();
}

void Window::Maximize()
{
    FrameWidget& frame = *m_impl->frame;
    if (!(frame.windowState() & Qt::WindowMaximized))
        frame.restoredSize = frame.size();
    frame.watchDesktopState();
    if (DesktopMaximises(frame)) {
        // The window manager remembers the size the window has now, and gives
        // it back when the user restores the window.
        frame.maximiseAsked = true;
    } else if (QScreen* screen = frame.screen() ? frame.screen() : QGuiApplication::primaryScreen()) {
        // Nothing carries the state out: size the window to the screen's
        // available area ourselves, before the state is set, since a resize
        // ends the maximised state.
        const QRect area = screen->availableGeometry();
        frame.resize(std::min(area.width(), m_maxWidth), std::min(area.height(), m_maxHeight + chromeHeight()));
        m_impl->content->resize(frame.width(), frame.height() - chromeHeight());
        frame.sizedToScreen = true;
    }
    frame.setWindowState(frame.windowState() | Qt::WindowMaximized);
}

bool Window::IsMaximized() const { return m_impl->frame->windowState() & Qt::WindowMaximized; }

void Window::WaitUntilShown()
{
    FrameWidget& frame = *m_impl->frame;
    if (m_closed || !frame.isVisible())
        return;
    // Shown, and maximised with the size that gives it when that was asked.
    auto shown = [&frame] {
        const QWindow* handle = frame.windowHandle();
        if (!handle || !handle->isExposed())
            return false;
        return !frame.maximiseAsked || (frame.shownMaximised && frame.size() != frame.restoredSize);
    };
    if (shown())
        return;
    QEventLoop loop;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (shown() || waited.elapsed() >= kShownWithinMs || m_closed)
            loop.quit();
    });
    poll.start(10);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void Window::PaintNow()
{
    if (!m_closed && m_impl->frame->isVisible())
        m_impl->frame->repaint();
}

void Window::Refresh(bool)
{
    // Qt leaves a child that paints all of its area (a canvas erasing its
    // background) out of its parent's repaint, taking its pixels as still
    // good; each control is asked itself, as its content may have changed.
    m_impl->frame->update();
    for (QWidget* part : m_impl->frame->findChildren<QWidget*>())
        if (!part->isWindow())
            part->update();
}

void Window::MouseCursor(wl::MouseCursor cursor)
{
    m_cursor = cursor;
    static const std::map<wl::MouseCursor, Qt::CursorShape> shapes{
        {wl::MouseCursor::StandardPointer, Qt::ArrowCursor},
        {wl::MouseCursor::FingerPointer, Qt::PointingHandCursor},
        {wl::MouseCursor::IBeam, Qt::IBeamCursor},
        {wl::MouseCursor::Wait, Qt::WaitCursor},
    };
    m_impl->frame->setCursor(shapes.at(cursor));
}

void Window::MenuBar(Ref<wl::MenuBar> bar)
{
    m_menuBar = std::move(bar);
    if (m_impl->menuBar) {
        delete m_impl->menuBar;
        m_impl->menuBar = nullptr;
    }
    if (m_menuBar) {
        const int width = Width(), height = Height();
        m_impl->menuBar = new QMenuBar(m_impl->frame.get());
        m_impl->menuBar->setNativeMenuBar(false);
        m_menuBar->addView(m_impl->menuBar);
        m_impl->menuBar->setVisible(m_impl->menuBarVisible);
        static_cast<QVBoxLayout*>(m_impl->frame->layout())->setMenuBar(m_impl->menuBar);
        m_impl->frame->resize(width, height + chromeHeight());
        applySizeLimits();
    }
}

// ---- modal display and closing ---------------------------------------------------------

void Window::ShowModal()
{
    if (m_closed)
        return;
    // Keep the window alive while it is shown, whatever its handlers do.
    auto self = shared_from_this();
    if (!m_opened)
        open();
    if (m_closed)
        return;
    QWidget& frame = *m_impl->frame;
    // Qt takes a change of modality only from a hidden window.
    const bool shownAgain = frame.isVisible() && frame.windowModality() != Qt::ApplicationModal;
    if (shownAgain)
        frame.hide();
    frame.setWindowModality(Qt::ApplicationModal);
    if (!frame.isVisible())
        placeOnScreen();
    frame.show();
    // A busy window manager can take the hiding after the showing and leave
    // the window unmapped: a modal window no one sees. One still not on the
    // screen a moment later is shown again.
    QTimer mapped;
    int tries = 0;
    if (shownAgain) {
        QObject::connect(&mapped, &QTimer::timeout, [&] {
            const QWindow* handle = frame.windowHandle();
            if (!frame.isVisible() || !handle || handle->isExposed() || ++tries > 3) {
                mapped.stop();
                return;
            }
            frame.hide();
            frame.show();
        });
        mapped.start(1000);
    }
    QEventLoop loop;
    m_impl->modalLoop = &loop;
    loop.exec();
    m_impl->modalLoop = nullptr;
}

void Window::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    auto self = shared_from_this();
    m_impl->frame->hide();
    if (m_impl->modalLoop)
        m_impl->modalLoop->quit();
    RetireWindow(self);
}

// ---- resizing ----------------------------------------------------------------------------

void Window::contentResized(int, int)
{
    const QSize now = m_impl->content->size();
    if (!m_building && m_impl->placedSize.isValid()) {
        const int dw = now.width() - m_impl->placedSize.width(), dh = now.height() - m_impl->placedSize.height();
        for (const auto& control : m_controls)
            if (auto rect = std::dynamic_pointer_cast<RectControl>(control))
                rect->followWindowResize(dw, dh);
    }
    m_impl->placedSize = now;
    if (m_building || !m_opened)
        return;
    Dispatch([this] { Event_Resizing(); });
    // The change of size is complete once the events queued with it are done.
    if (!m_impl->resizedPending) {
        m_impl->resizedPending = true;
        std::weak_ptr<Window> weak = shared_from_this();
        QTimer::singleShot(0, [weak] {
            auto window = weak.lock();
            if (!window)
                return;
            window->m_impl->resizedPending = false;
            if (!window->m_closed)
                Dispatch([&] { window->Event_Resized(); });
        });
    }
}

QWidget* Window::frameWidget() const { return m_impl->frame.get(); }
QWidget* Window::contentWidget() const { return m_impl->content; }

bool ModalWindowShowing() { return QApplication::activeModalWidget() != nullptr; }

} // namespace wl
