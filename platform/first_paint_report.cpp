/*
 * Reports how long the board takes to first appear on screen, only when the
 * WORDLARK_REPORT_FIRST_PAINT environment variable holds a non-empty prefix and an application
 * exists. A filter on the application object sees paint events for every object and records the
 * widgets whose names start with that prefix. Once every visible widget with that prefix has been
 * painted, it prints the monotonic time and the widget count, then exits the process.
 */
#include "first_paint_report.h"

#include <QApplication>
#include <QEvent>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace wl {

namespace {

class FirstPaintReport : public QObject {
public:
    FirstPaintReport(QObject* parent, QString prefix) : QObject(parent), m_prefix(std::move(prefix))
    {
        parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType() && object->objectName().startsWith(m_prefix)) {
            m_painted.insert(object);
            // Checked once the paint pass has ended and reached the screen.
            if (!m_checkQueued) {
                m_checkQueued = true;
                // A zero-delay timer runs after the current paint pass, and m_checkQueued folds
                // many paints into one check.
                QTimer::singleShot(0, this, [this] { check(); });
            }
        }
        return false;
    }

private:
    void check()
    {
        m_checkQueued = false;
        int visible = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            for (QWidget* widget : window->findChildren<QWidget*>())
                if (widget->isVisible() && widget->objectName().startsWith(m_prefix)) {
                    // A widget still unpainted ends this check early, and its own later paint
                    // queues the next one.
                    if (!m_painted.contains(widget))
                        return;
                    ++visible;
                }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The time is in milliseconds, so 12 s and 500000 ns prints "12000.500" followed by the
        // widget count.
        std::printf("%.3f %d\n", now.tv_sec * 1000.0 + now.tv_nsec / 1e6, visible);
        std::fflush(stdout);
        // The figure is the time to a painted board; tearing down is not part of it.
        _exit(0);
    }

    QString m_prefix;
    QSet<QObject*> m_painted;
    bool m_checkQueued = false;
};

} // namespace

void ReportFirstPaintIfAsked()
{
    const char* prefix = std::getenv("WORDLARK_REPORT_FIRST_PAINT");
    if (!prefix || !*prefix || !QCoreApplication::instance())
        return;
    new FirstPaintReport(QCoreApplication::instance(), QString::fromUtf8(prefix));
}

} // namespace wl
