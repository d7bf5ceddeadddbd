#pragma once
// The elastic window: a window base that keeps every control in proportion to
// the window. When the window opens it records the window's size and every
// control's geometry and text size; each resize then sets every control, and
// the text size of the kinds it recognises, from those records and the ratio
// of the window's size to the recorded one.

#include "layout/elastic_window_control.h"
#include "layout/elastic_window_module.h"
#include "platform/core/runtime.h"
#include "platform/ui/window.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wl {
class RectControl;
}

namespace wordlark {

// Control-kind codes of the records, in the order the kinds are tested; the
// first kind a control is of (or derives from) wins.
enum ElasticControlKind : std::int32_t {
    kKindBevelButton = 0,
    kKindCheckBox = 1,
    kKindComboBox = 2, // text size through PopupMenu
    kKindDataControl = 3,
    kKindEditField = 4,
    kKindGroupBox = 5,
    kKindListbox = 6,
    kKindPopupMenu = 7,
    kKindPushButton = 8,
    kKindRadioButton = 9,
    kKindStaticText = 10, // text size through Label
    kKindTabPanel = 11,
    kKindOther = 999, // text size never read nor changed
};

class ElasticWindow : public wl::Window {
public:
    explicit ElasticWindow(std::string className);
    ~ElasticWindow() override;

    // The window's own events belong to the base; a subclass handles the
    // events below instead.
    void Event_Open() final;
    void Event_Resizing() final;
    void Event_Resized() final;
    void Event_Activate() final;

    // Takes the window's and the controls' current geometry as the design.
    virtual void ResetSize();
    // Whether passes scale the text of the recognised kinds; with `resizeNow`
    // the window is laid out at once.
    virtual void ResizeFonts(bool resizeFonts, bool resizeNow);
    // The version of the elastic layout, "1.3".
    virtual std::string Version();
    // Takes effect with the next pass; any value is accepted.
    virtual void ResizeMode(ElasticWindowModule::ElasticWindowResizeMode mode);

    // For inspection: record i stands for control i.
    const std::vector<wl::Ref<ElasticWindowControl>>& ControlRecords() const { return m_records; }
    ElasticWindowModule::ElasticWindowResizeMode Mode() const { return m_mode; }
    std::int32_t DesignedWidth() const { return m_designedWidth; }
    std::int32_t DesignedHeight() const { return m_designedHeight; }

protected:
    // Events raised for the subclass; the defaults do nothing, as a subclass
    // without a handler wants. Exceptions from them are not the layout's.
    // Open: the design is recorded and the layout not yet active, so a change
    // of size made here is laid out once it returns.
    virtual void Open() {}
    // From Open, before something covers the window while it opens (a
    // message): the layout starts at once, the window is shown as the desktop
    // gives it (maximised, when asked), laid out for that size and painted.
    void ShowLaidOut();
    // Resized and Resizing: after the pass for the window event of that name.
    virtual void Resized() {}
    virtual void Resizing() {}
    virtual void Activate() {}

private:
    void InitWin();
    void ResizeHandleError(const wl::RuntimeException& e);
    void ResizeWindow(bool force);
    void AddBlankControl();
    void AddControl(const wl::Ref<wl::RectControl>& control);
    void RemoveAllControls();
    void GrabAllWindowControls();
    // Runs `step`; an exception leaving it is shown by ResizeHandleError.
    void runCaught(const std::function<void()>& step);

    // The window's size as the design was recorded: the divisors of the
    // passes' percentages. Its place is kept too, though no pass reads it.
    std::int32_t m_designedLeft = 0;
    std::int32_t m_designedTop = 0;
    std::int32_t m_designedWidth = 0;
    std::int32_t m_designedHeight = 0;
    // Record i stands for control i.
    std::vector<wl::Ref<ElasticWindowControl>> m_records;
    // The size the last pass that was not skipped laid out.
    std::int32_t m_lastPassWidth = 0;
    std::int32_t m_lastPassHeight = 0;
    bool m_resizeFonts = true;
    // Set once Open has been raised, never cleared; until then every pass
    // returns at once.
    bool m_layoutActive = false;
    // 0 until the design is recorded, which sets InPlace.
    ElasticWindowModule::ElasticWindowResizeMode m_mode{0};
};

// The class name the layout's error message gives for `e`.
std::string ElasticExceptionName(const wl::RuntimeException& e);
// The text of the layout's error message for `e`.
std::string ElasticErrorText(const wl::RuntimeException& e);

} // namespace wordlark
