#include "platform/core/after_first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <vector>

namespace wl {

namespace {

// A window that never shows must not hold the work back for long.
constexpr int kLongestWaitMs = 500;

class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(QObject* parent) : QObject(parent)
    {
        setObjectName(Name());
        parent->installEventFilter(this);
        QTimer::singleShot(kLongestWaitMs, this, [this] { RunAll(); });
    }

    static QString Name() { return QStringLiteral("wl-after-first-paint"); }

    void Add(std::function<void()> work)
    {
        if (m_painted)
            QTimer::singleShot(0, this, std::move(work));
        else
            m_waiting.push_back(std::move(work));
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            // The work comes after this paint has finished, not within it.
            QTimer::singleShot(0, this, [this] { RunAll(); });
            parent()->removeEventFilter(this);
            m_painted = true;
        }
        return false;
    }

private:
    void RunAll()
    {
        if (!m_painted) {
            parent()->removeEventFilter(this);
            m_painted = true;
        }
        auto waiting = std::move(m_waiting);
        m_waiting.clear();
        for (auto& work : waiting)
            work();
    }

    bool m_painted = false;
    std::vector<std::function<void()>> m_waiting;
};

} // namespace

void AfterFirstPaint(std::function<void()> work)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        work();
        return;
    }
    // One watch per toolkit instance: a test's next toolkit gets its own.
    auto* watch = static_cast<FirstPaintWatch*>(app->findChild<QObject*>(FirstPaintWatch::Name(), Qt::FindDirectChildrenOnly));
    if (!watch)
        watch = new FirstPaintWatch(app);
    watch->Add(std::move(work));
}

} // namespace wl
