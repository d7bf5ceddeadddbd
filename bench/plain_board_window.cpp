// A copy of the board's main window written with plain Qt Widgets and built
// alone, linking Qt Widgets only: the reference that open_bench measures the
// board's start-up against. It has what the board's window has (the menu bar,
// the four buttons, the two labels and the mode label, the text area, eleven
// tabs of fourteen cells, each cell painting the shipped AddPicture.JPG scaled
// to its size, the proportional layout of the designed 835 x 533 window) and
// shows maximised like the board. Once every visible cell has painted it
// prints the monotonic clock in milliseconds and the number of cells painted,
// as the board does with WORDLARK_REPORT_FIRST_PAINT=CanvasClass, and ends.
//
//   build/bin/plain_board_window          (run by open_bench)

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDesignedWidth = 835;
constexpr int kDesignedHeight = 533;
constexpr int kTabs = 11;
constexpr int kCellsPerTab = 14;
constexpr int kCellSize = 110;
// Inside the tab panel: the column steps are not one pitch.
constexpr std::array<int, 7> kColumnLeft = {4, 117, 231, 345, 458, 572, 686};
constexpr std::array<int, 2> kRowTop = {50, 168};
const QRect kPanel(14, 207, 801, 292);

// The layout's scale in percent, as the board's elastic pass computes it.
struct Scale {
    int w = 100, h = 100;
    int text() const { return std::min(w, h); }
    QRect apply(const QRect& r) const { return {r.x() * w / 100, r.y() * h / 100, r.width() * w / 100, r.height() * h / 100}; }
};
Scale g_scale;

QPixmap& Picture()
{
    static QPixmap picture(QCoreApplication::applicationDirPath() + "/../share/wordlark/AddPicture.JPG");
    return picture;
}

// The picture at one cell size, shared by the cells of that size.
const QPixmap& PictureAt(QSize size)
{
    static QSize cachedSize;
    static QPixmap cached;
    if (size != cachedSize) {
        cached = Picture().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        cachedSize = size;
    }
    return cached;
}

class Cell : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, PictureAt(size()));
    }
};

// A tab's page places its cells where the designed panel has them, scaled,
// in its own coordinates below the tab bar.
class Page : public QWidget {
public:
    explicit Page(int tab)
    {
        for (int k = 0; k < kCellsPerTab; ++k) {
            auto* cell = new Cell(this);
            cell->setObjectName(QStringLiteral("CanvasClass%1").arg(tab * kCellsPerTab + k + 1));
            cell->setAutoFillBackground(true);
            m_cells.push_back(cell);
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const QPoint offset = mapTo(parentWidget()->parentWidget(), QPoint());
        for (int k = 0; k < kCellsPerTab; ++k) {
            const QRect designed(kColumnLeft[static_cast<size_t>(k % 7)], kRowTop[static_cast<size_t>(k / 7)], kCellSize,
                                 kCellSize);
            m_cells[static_cast<size_t>(k)]->setGeometry(g_scale.apply(designed).translated(-offset));
        }
    }

private:
    std::vector<Cell*> m_cells;
};

struct Placed {
    QWidget* widget;
    QRect designed;
    int textSize; // rescaled with the layout; 0: kept
};

class Content : public QWidget {
public:
    Content()
    {
        QPalette back = palette();
        back.setColor(QPalette::Window, QColor(243, 242, 215));
        setPalette(back);
        setAutoFillBackground(true);

        auto* editTabs = button("Edit Tabs", {418, 6, 149, 29});
        editTabs->hide();
        button("Clear", {628, 160, 132, 32});
        label("User Mode", {595, 5, 199, 28}, 25, Qt::AlignHCenter | Qt::AlignTop, QColor(91, 32, 199));
        label("Text Area:", {14, 6, 155, 28}, 25, Qt::AlignLeft | Qt::AlignTop, Qt::black);
        button("Stop", {628, 109, 132, 33});
        button("Speak", {595, 51, 199, 39});

        auto* text = new QTextEdit(this);
        text->setAcceptRichText(false);
        text->setTabChangesFocus(true);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text->setFont(font(30));
        m_placed.push_back({text, {14, 45, 553, 145}, 0});

        auto* tabs = new QTabWidget(this);
        tabs->setFont(font(15));
        for (int t = 0; t < kTabs; ++t)
            tabs->addTab(new Page(t), QStringLiteral("Tab %1").arg(t + 1));
        m_placed.push_back({tabs, kPanel, 15});

        auto* domain = new QLabel("wordlark.org", this);
        domain->setAlignment(Qt::AlignRight | Qt::AlignTop);
        QFont bold = domain->font();
        bold.setBold(true);
        domain->setFont(bold);
        m_placed.push_back({domain, {625, 511, 184, 20}, 0});
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        g_scale = {width() * 100 / kDesignedWidth, height() * 100 / kDesignedHeight};
        for (const Placed& p : m_placed) {
            if (p.textSize)
                p.widget->setFont(font(p.textSize * g_scale.text() / 100));
            p.widget->setGeometry(g_scale.apply(p.designed));
        }
    }

private:
    static QFont font(int pixels)
    {
        QFont f = QApplication::font();
        f.setPixelSize(std::max(pixels, 1));
        f.setBold(true);
        return f;
    }

    QPushButton* button(const char* caption, QRect designed)
    {
        auto* b = new QPushButton(caption, this);
        b->setFont(font(23));
        m_placed.push_back({b, designed, 23});
        return b;
    }

    void label(const char* text, QRect designed, int size, Qt::Alignment align, QColor colour)
    {
        auto* l = new QLabel(text, this);
        l->setFont(font(size));
        l->setAlignment(align);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colour);
        l->setPalette(p);
        m_placed.push_back({l, designed, 0});
    }

    std::vector<Placed> m_placed;
};

void AddMenus(QMenuBar* bar)
{
    QMenu* file = bar->addMenu("&File");
    file->addAction("Exit", QKeySequence("F4"), qApp, &QApplication::quit);
    QMenu* edit = bar->addMenu("&Edit");
    edit->addAction("Cu&t", QKeySequence::Cut);
    edit->addAction("&Copy", QKeySequence::Copy);
    edit->addAction("&Paste", QKeySequence::Paste);
    edit->addAction("&Delete");
    edit->addSeparator();
    edit->addAction("Select &All", QKeySequence::SelectAll);
    edit->addSeparator();
    edit->addAction("&Edit Mode", QKeySequence("Ctrl+E"));
    QMenu* help = bar->addMenu("Help");
    help->addAction("Help", QKeySequence("Ctrl+?"));
    help->addAction("About");
}

// Reports once every visible cell has painted, after the paint pass that
// painted the last of them.
class FirstPaintReport : public QObject {
public:
    explicit FirstPaintReport(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && dynamic_cast<Cell*>(object)) {
            m_painted.insert(object);
            if (!m_checkQueued) {
                m_checkQueued = true;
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
        // Cell has no meta-object of its own, so it is told by its type here.
        for (QWidget* widget : m_window->findChildren<QWidget*>())
            if (auto* cell = dynamic_cast<Cell*>(widget); cell && cell->isVisible()) {
                if (!m_painted.contains(cell))
                    return;
                ++visible;
            }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%.3f %d\n", now.tv_sec * 1000.0 + now.tv_nsec / 1e6, visible);
        std::fflush(stdout);
        _exit(0);
    }

    QWidget* m_window;
    QSet<QObject*> m_painted;
    bool m_checkQueued = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (Picture().isNull()) {
        std::fprintf(stderr, "AddPicture.JPG is not in %s/../share/wordlark\n", qPrintable(app.applicationDirPath()));
        return 1;
    }
    QMainWindow window;
    window.setWindowTitle("Wordlark");
    window.setMinimumSize(600, 440);
    AddMenus(window.menuBar());
    window.setCentralWidget(new Content);
    window.resize(kDesignedWidth, kDesignedHeight);
    FirstPaintReport report(&window);
    // As the board does: without a window manager nothing would size a
    // maximised window, so it is sized to the screen first.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.resize(screen->availableGeometry().size());
    window.showMaximized();
    return app.exec();
}
