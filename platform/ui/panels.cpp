/*
 * Holds controls on pages stacked in one widget. Each page is a child QWidget that covers the
 * whole panel. The tab panel lays a tab bar across the top and paints the style's tab frame under
 * it. PagePanel keeps the page count and the selected page in the widget. showPage switches the
 * visible page, renames the panel for assistive technology and raises Change. On a tab panel, a
 * click on the bar reaches showPage through Dispatch. TabPanel turns its CR-separated
 * TabDefinition into tabs. It escapes "&" on the bar and unescapes it when reading back.
 */
#include "platform/ui/panels.h"

#include "platform/ui/tab_list_accessible.h"

#include <QGroupBox>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>
#include <QWidget>

#include <vector>

namespace wl {

// ---- GroupBox -----------------------------------------------------------------------------

GroupBox::GroupBox() : ShowsText(new QGroupBox) {}

// The caption lives only in the QGroupBox title; nothing else stores it.
std::string GroupBox::Caption() const { return static_cast<QGroupBox*>(widget())->title().toStdString(); }

void GroupBox::Caption(const std::string& caption)
{
    static_cast<QGroupBox*>(widget())->setTitle(QString::fromStdString(caption));
    // The accessible name is taken from the title, so it is refreshed after each change.
    nameForAssistiveTechnology();
}

std::string GroupBox::accessibleCaption() const { return Caption(); }

const PropertyTable& GroupBox::propertyTable() const
{
    using K = GroupBox;
    static const PropertyTable table = ExtendTable<K>(
        textPropertyTable(), "GroupBox", {{"Caption", [](K& c, const Property& p) { c.Caption(AsString(p)); }}});
    return table;
}

// ---- the panel widget ------------------------------------------------------------------------

namespace {

// Every page covers the whole panel, whatever its tab bar's height and
// whether or not it has been shown: a control's position on a page is then
// its position in the panel, and window coordinates hold before the window
// is shown and for pages that are not selected.
class PanelWidget : public QWidget {
public:
    explicit PanelWidget(bool withTabs)
    {
        if (withTabs) {
            tabBar = new QTabBar(this);
            // The bar draws no base line; paintEvent draws the whole tab frame instead.
            tabBar->setDrawBase(false);
            tabBar->setExpanding(false);
            tabBar->setUsesScrollButtons(true);
            // Captions are never shortened; a bar too narrow for its tabs scrolls.
            tabBar->setElideMode(Qt::ElideNone);
        }
    }

    QTabBar* tabBar = nullptr;
    // Pages are never deleted, since controls may lie on them; those past
    // `count` stay hidden.
    std::vector<QWidget*> pages;
    // count is at most pages.size(); current is -1 only when count is 0.
    int count = 0;
    int current = -1;

    // Example: 3 pages showing page 2, setCount(1) keeps all 3 widgets, sets current to 0 and
    // hides pages 1 and 2; setCount(0) leaves current at -1 and nothing shown. Change is not
    // raised here.
    void setCount(int n)
    {
        while (static_cast<int>(pages.size()) < n) {
            auto* page = new QWidget(this);
            page->setObjectName(QStringLiteral("page%1").arg(pages.size()));
            page->setGeometry(rect());
            page->hide();
            pages.push_back(page);
        }
        count = n;
        if (current >= count)
            current = count - 1;
        if (current < 0 && count > 0)
            current = 0;
        showCurrent();
    }

    void showCurrent()
    {
        for (int i = 0; i < static_cast<int>(pages.size()); ++i)
            pages[static_cast<size_t>(i)]->setVisible(i == current);
        // Pages are made after the bar and so stack above it; raising the bar keeps it clickable
        // over the full-size pages.
        if (tabBar)
            tabBar->raise();
    }

    void placeChildren()
    {
        for (QWidget* page : pages)
            page->setGeometry(rect());
        if (tabBar) {
            // The bar spans the width at its hinted height, so font or size changes take effect
            // when this runs again.
            tabBar->setGeometry(0, 0, width(), tabBar->sizeHint().height());
            tabBar->raise();
        }
        // Repaints the frame, whose top depends on the bar's height.
        update();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        placeChildren();
    }

    void paintEvent(QPaintEvent*) override
    {
        if (!tabBar)
            return;
        QStylePainter painter(this);
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(this);
        frame.shape = QTabBar::RoundedNorth;
        frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        frame.tabBarSize = tabBar->size();
        frame.tabBarRect = tabBar->geometry();
        const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
        // The frame starts under the bar less the style's overlap; a 24-pixel bar with overlap 2
        // puts its top at 22.
        frame.rect = rect().adjusted(0, std::max(tabBar->height() - overlap, 0), 0, 0);
        painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
    }
};

PanelWidget* Panel(QWidget* widget) { return static_cast<PanelWidget*>(widget); }

// A tab's caption is shown as typed: the tab bar would take an "&" for the
// mark of a keyboard shortcut, so each is doubled on the bar.
QString ShownCaption(const std::string& caption)
{
    // "A&B" is shown as "A&&B", which the bar draws as "A&B".
    return QString::fromStdString(caption).replace(QLatin1Char('&'), QLatin1String("&&"));
}

std::string TypedCaption(const QString& shown)
{
    // Undoes ShownCaption: "A&&B" reads back as "A&B".
    return QString(shown).replace(QLatin1String("&&"), QLatin1String("&")).toStdString();
}

std::vector<std::string> Captions(const std::string& definition)
{
    std::vector<std::string> captions;
    // An empty definition means no tabs, not one empty tab.
    if (definition.empty())
        return captions;
    size_t start = 0;
    while (true) {
        const size_t cr = definition.find('\r', start);
        // "A\rB" gives A and B; a trailing CR, as in "A\r", adds an empty last caption.
        captions.push_back(definition.substr(start, cr == std::string::npos ? std::string::npos : cr - start));
        if (cr == std::string::npos)
            break;
        start = cr + 1;
    }
    return captions;
}

} // namespace

// ---- PagePanel ----------------------------------------------------------------------------------

PagePanel::PagePanel() : RectControl(new PanelWidget(false)) {}

PagePanel::PagePanel(TabBarTag) : RectControl(new PanelWidget(true))
{
    ReadTabBarsAsTabLists();
    QTabBar* bar = Panel(widget())->tabBar;
    // The index is not applied at once: showPage runs later through Dispatch, and until then Value
    // still reports the old page.
    QObject::connect(bar, &QTabBar::currentChanged, signalContext(),
                     [this](int index) { Dispatch([this, index] { showPage(index); }); });
}

int PagePanel::PanelCount() const { return Panel(widget())->count; }

void PagePanel::PanelCount(int count) { Panel(widget())->setCount(std::max(count, 0)); }

int PagePanel::Value() const { return Panel(widget())->current; }

void PagePanel::Value(int page)
{
    PanelWidget* panel = Panel(widget());
    // An index outside the pages, including any index on an empty panel, is ignored.
    if (page < 0 || page >= panel->count)
        return;
    if (panel->tabBar)
        panel->tabBar->setCurrentIndex(page); // its signal shows the page
    else
        showPage(page);
}

void PagePanel::showPage(int page)
{
    PanelWidget* panel = Panel(widget());
    // Reselecting the shown page raises no Change.
    if (page < 0 || page >= panel->count || page == panel->current)
        return;
    panel->current = page;
    panel->showCurrent();
    // A tab panel is named by its selected tab, so the name follows the page.
    nameForAssistiveTechnology();
    RaiseEvent(*this, Change);
}

QWidget* PagePanel::pageWidget(int pageIndex) const
{
    const PanelWidget* panel = Panel(widget());
    if (pageIndex < 0 || pageIndex >= panel->count)
        return nullptr;
    // Pages past count still exist but are not reported.
    return panel->pages[static_cast<size_t>(pageIndex)];
}

const PropertyTable& PagePanel::propertyTable() const
{
    using K = PagePanel;
    static const PropertyTable table =
        ExtendTable<K>(RectControl::propertyTable(), "PagePanel",
                       {
                           {"PanelCount", [](K& c, const Property& p) { c.PanelCount(AsInt(p)); }},
                           {"Value", [](K& c, const Property& p) { c.Value(AsInt(p)); }},
                       });
    return table;
}

// ---- TabPanel -----------------------------------------------------------------------------------

TabPanel::TabPanel() : ShowsText(TabBarTag{}) {}

QWidget* TabPanel::textWidget() const { return Panel(widget())->tabBar; }

std::string TabPanel::TabDefinition() const
{
    const QTabBar* bar = Panel(widget())->tabBar;
    std::string definition;
    for (int i = 0; i < bar->count(); ++i) {
        if (i > 0)
            definition += '\r';
        // Joined with CR between captions and "&" unescaped, so passing the result back to the
        // setter rebuilds the same tabs.
        definition += TypedCaption(bar->tabText(i));
    }
    return definition;
}

void TabPanel::TabDefinition(const std::string& captions)
{
    PanelWidget* panel = Panel(widget());
    QTabBar* bar = panel->tabBar;
    const auto list = Captions(captions);
    const int n = static_cast<int>(list.size());
    {
        // The pages follow below, once the tabs are in place.
        const QSignalBlocker blocker(bar);
        // Tabs that stay keep their index and are only retitled; surplus ones go from the end.
        while (bar->count() > n)
            bar->removeTab(bar->count() - 1);
        for (int i = 0; i < n; ++i) {
            const QString text = ShownCaption(list[static_cast<size_t>(i)]);
            if (i < bar->count())
                bar->setTabText(i, text);
            else
                bar->addTab(text);
        }
    }
    panel->setCount(n);
    // Adding or removing tabs can move the bar's index; it is realigned silently to the clamped
    // page, so a shrink that moves the selection raises no Change.
    if (panel->current >= 0 && bar->currentIndex() != panel->current) {
        const QSignalBlocker blocker(bar);
        bar->setCurrentIndex(panel->current);
    }
    // New captions can change the bar's height, so pages and bar are laid out again.
    panel->placeChildren();
    nameForAssistiveTechnology();
}

std::string TabPanel::Caption(int index) const
{
    const QTabBar* bar = Panel(widget())->tabBar;
    if (index < 0 || index >= bar->count())
        throw OutOfBoundsException("tab " + std::to_string(index) + " is out of bounds");
    return TypedCaption(bar->tabText(index));
}

void TabPanel::Caption(int index, const std::string& caption)
{
    QTabBar* bar = Panel(widget())->tabBar;
    if (index < 0 || index >= bar->count())
        throw OutOfBoundsException("tab " + std::to_string(index) + " is out of bounds");
    bar->setTabText(index, ShownCaption(caption));
    // A longer or shorter caption can change the bar's hinted size.
    Panel(widget())->placeChildren();
    nameForAssistiveTechnology();
}

void TabPanel::SmallTabs(bool small)
{
    QTabBar* bar = Panel(widget())->tabBar;
    m_smallTabs = small;
    bar->setAttribute(Qt::WA_MacSmallSize, small);
    // The bar's height comes from its size hint, which the small-size attribute can change.
    Panel(widget())->placeChildren();
}

void TabPanel::textStyleChanged() { Panel(widget())->placeChildren(); }

std::string TabPanel::accessibleCaption() const
{
    const int selected = Value();
    // An empty panel has Value -1 and so an empty name.
    return selected >= 0 && selected < Panel(widget())->tabBar->count() ? Caption(selected) : std::string();
}

const PropertyTable& TabPanel::propertyTable() const
{
    // A page panel with the rows of the kinds that show text; the tabs are its
    // pages, so it has no count of its own.
    using K = TabPanel;
    static const PropertyTable table = ExtendTable<K>(
        PropertyTable(PagePanel::propertyTable(), textPropertyTable().Rows()),
        "TabPanel",
        {
            {"TabDefinition", [](K& c, const Property& p) { c.TabDefinition(AsString(p)); }},
            {"SmallTabs", [](K& c, const Property& p) { c.SmallTabs(AsBool(p)); }},
        },
        {"PanelCount"});
    return table;
}

} // namespace wl
