#include "platform/ui/first_paint_report.h"

#include "platform/core/after_first_paint.h"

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

    // Ends the process once there are visible named controls and all have
    // painted; else looks again after the paints that follow.
    void check()
    {
        m_checkQueued = false;
        int visible = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            for (QWidget* widget : window->findChildren<QWidget*>())
                if (widget->isVisible() && widget->objectName().startsWith(m_prefix)) {
                    if (!m_painted.contains(widget)) {
                        m_retry = true;
                        return;
                    }
                    ++visible;
                }
        if (visible == 0) {
            m_retry = true;
            return;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%.3f %d\n", now.tv_sec * 1000.0 + now.tv_nsec / 1e6, visible);
        std::fflush(stdout);
        // The figure is the time to a painted board; tearing down is not part of it.
        _exit(0);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType() && object->objectName().startsWith(m_prefix)) {
            m_painted.insert(object);
            // Checked once that paint pass has ended and reached the screen.
            if (m_retry && !m_checkQueued) {
                m_checkQueued = true;
                QTimer::singleShot(0, this, [this] { check(); });
            }
        }
        return false;
    }

private:
    QString m_prefix;
    QSet<QObject*> m_painted;
    bool m_checkQueued = false;
    bool m_retry = false;
};

} // namespace

void ReportFirstPaintIfAsked()
{
    const char* prefix = std::getenv("WORDLARK_REPORT_FIRST_PAINT");
    if (!prefix || !*prefix || !QCoreApplication::instance())
        return;
    auto* report = new FirstPaintReport(QCoreApplication::instance(), QString::fromUtf8(prefix));
    // Asked for first, so that it runs before the work start-up defers past the
    // first paint, which is not part of the figure.
    AfterFirstPaint([report] { report->check(); });
}

} // namespace wl
