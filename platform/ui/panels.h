#pragma once
// Controls that hold other controls: the group box, and panels of pages, of
// which the tab panel shows a tab per page. A control placed on page p of a
// panel (designed values InitialParent and TabPanelIndex p + 1) shows only
// while that page is the panel's value, and keeps window coordinates.

#include "platform/ui/controls.h"

#include <functional>
#include <string>

namespace wl {

class GroupBox : public ShowsText<RectControl> {
public:
    GroupBox();
    std::string Caption() const;
    void Caption(const std::string& caption);

protected:
    const PropertyTable& propertyTable() const override;
    std::string accessibleCaption() const override;
};

class PagePanel : public RectControl {
public:
    PagePanel();
    // The number of pages; "PanelCount" designs it.
    int PanelCount() const;
    void PanelCount(int count);
    // The page shown, 0-based; an index outside the pages changes nothing.
    int Value() const;
    void Value(int page);
    QWidget* pageWidget(int pageIndex) const override;

    // Raised when the page shown changes.
    std::function<void(PagePanel&)> Change;

protected:
    struct TabBarTag {};
    // A panel with a tab bar over its pages.
    explicit PagePanel(TabBarTag);
    // Shows `page` and raises Change when it is another page.
    void showPage(int page);
    const PropertyTable& propertyTable() const override;
};

// Captions come from TabDefinition, one per tab separated by CR; tab i
// (0-based) is page i. Assistive technology names the panel by the selected
// tab's caption.
class TabPanel : public ShowsText<PagePanel> {
public:
    TabPanel();
    std::string TabDefinition() const;
    void TabDefinition(const std::string& captions);
    // A tab's caption by 0-based index; a bad index throws the runtime's
    // out-of-bounds exception.
    std::string Caption(int index) const;
    void Caption(int index, const std::string& caption);
    bool SmallTabs() const { return checkWidget(), m_smallTabs; }
    void SmallTabs(bool small);

protected:
    QWidget* textWidget() const override;
    const PropertyTable& propertyTable() const override;
    // The tab bar's height follows its font.
    void textStyleChanged() override;
    std::string accessibleCaption() const override;

private:
    bool m_smallTabs = false;
};

} // namespace wl
