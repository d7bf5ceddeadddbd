// One proportional pass over a window laid out like the main window: 4 push
// buttons, 3 labels, a text area, a tab panel of 11 tabs and 154 cells on its
// pages, 163 controls in all, at a size that changes with every pass.
//
//   QT_QPA_PLATFORM=offscreen build/bin/elastic_pass_bench [changes of size]
//
// Prints the time of a change of size of that window and of the same window
// without the elastic base; their difference per pass is the pass's cost,
// the toolkit's work on the moved controls included.

#include "layout/elastic_window.h"
#include "platform/application.h"
#include "platform/canvas.h"
#include "platform/controls.h"
#include "platform/panels.h"
#include "platform/text_controls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

wl::PropertyList Box(int left, int top, int width, int height, wl::PropertyList more = {})
{
    wl::PropertyList list{{"Left", left}, {"Top", top}, {"Width", width}, {"Height", height}};
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

wl::PropertyList WindowDesign()
{
    return {{"Width", 835}, {"Height", 533}, {"MinWidth", 600}, {"MinHeight", 440}, {"Title", std::string("Bench")}};
}

std::vector<wl::ControlDesign> BoardDesign()
{
    auto button = [](const char* name, int l, int t, int w, int h, const char* caption) {
        return wl::ControlDesign{wl::Make<wl::PushButton>, name,
                                 Box(l, t, w, h, {{"TextSize", 23}, {"Caption", std::string(caption)}}), nullptr};
    };
    auto label = [](const char* name, int l, int t, int w, int h, const char* text) {
        return wl::ControlDesign{wl::Make<wl::Label>, name,
                                 Box(l, t, w, h, {{"TextSize", 25}, {"Text", std::string(text)}}), nullptr};
    };
    std::vector<wl::ControlDesign> d{
        button("PushButtonEditTabs", 418, 6, 149, 29, "Edit Tabs"),
        button("PushButtonClear", 628, 160, 132, 32, "Clear"),
        label("StaticTextUserMode", 595, 5, 199, 28, "User Mode"),
        label("StaticTextUserMode1", 14, 6, 155, 28, "Text Area:"),
        button("PushButtonStop", 628, 109, 132, 33, "Stop"),
        button("PushButtonSpeak", 595, 51, 199, 39, "Speak"),
        {wl::Make<wl::TextArea>, "EditFieldSpeech", Box(14, 45, 553, 145, {{"TextSize", 30}}), nullptr},
    };
    std::string tabs;
    for (int t = 1; t <= 11; ++t)
        tabs += (t > 1 ? "\r" : "") + ("Tab " + std::to_string(t));
    d.push_back({wl::Make<wl::TabPanel>, "TabPanelMain",
                 Box(14, 207, 801, 292, {{"TextSize", 15}, {"TabDefinition", tabs}, {"Value", 0}}), nullptr});
    const int columns[] = {18, 131, 245, 359, 472, 586, 700};
    for (int n = 1; n <= 154; ++n) {
        const int k = (n - 1) % 14;
        d.push_back({wl::Make<wl::Canvas>, "CanvasClass" + std::to_string(n),
                     Box(columns[k % 7], k / 7 == 0 ? 257 : 375, 110, 110,
                         {{"InitialParent", std::string("TabPanelMain")}, {"TabPanelIndex", (n - 1) / 14 + 1}}),
                     nullptr});
    }
    d.push_back({wl::Make<wl::Label>, "Label1", Box(625, 511, 184, 20, {{"Text", std::string("wordlark.example")}}),
                 nullptr});
    return d;
}

// The board on the elastic base, counting its passes.
class ElasticBoard : public wordlark::ElasticWindow {
public:
    ElasticBoard() : ElasticWindow("ElasticBoard") {}
    int passes = 0;

protected:
    void Layout() override { _SetProperties(WindowDesign()); }
    void CreateControls() override { CreateDesignedControls(BoardDesign()); }
    void Resizing() override { ++passes; }
};

// The same board on a plain window: what the toolkit costs without a pass.
class PlainBoard : public wl::Window {
public:
    PlainBoard() : wl::Window("PlainBoard") {}

protected:
    void Layout() override { _SetProperties(WindowDesign()); }
    void CreateControls() override { CreateDesignedControls(BoardDesign()); }
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sizes from the minimum up to 1400 x 900 and back, as a drag makes them.
std::pair<int, int> SizeAt(int i)
{
    const int step = i % 400, phase = step < 200 ? step : 400 - step;
    return {600 + phase * 4, 440 + phase * 23 / 10};
}

// Mean time of one change of size, width then height, over `count` changes.
double ResizeMs(wl::Window& window, int count)
{
    const auto before = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto [width, height] = SizeAt(i);
        window.Width(width);
        window.Height(height);
    }
    return Ms(Clock::now() - before) / count;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    wl::InitialiseRuntime(argc, argv);
    const int changes = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;

    wl::RunStartup([] { return 0; });
    auto elastic = std::make_shared<ElasticBoard>();
    elastic->Constructor();
    auto plain = std::make_shared<PlainBoard>();
    plain->Constructor();
    if (elastic->ControlRecords().size() != 163) {
        std::fprintf(stderr, "expected 163 recorded controls, found %zu\n", elastic->ControlRecords().size());
        return 1;
    }

    // Warm up both, then measure them in turn, twice, and keep the better run.
    ResizeMs(*elastic, 50);
    ResizeMs(*plain, 50);
    double withPass = 1e9, without = 1e9;
    int passes = 0;
    for (int round = 0; round < 2; ++round) {
        const int before = elastic->passes;
        withPass = std::min(withPass, ResizeMs(*elastic, changes));
        passes = elastic->passes - before;
        without = std::min(without, ResizeMs(*plain, changes));
    }
    const double passesPerChange = static_cast<double>(passes) / changes;

    std::printf("elastic pass over %zu controls (%d changes of size, %.2f passes each)\n",
                elastic->ControlRecords().size(), changes, passesPerChange);
    std::printf("  change of size, elastic window: %.3f ms\n", withPass);
    std::printf("  change of size, plain window:   %.3f ms\n", without);
    std::printf("  one pass:                       %.3f ms\n", (withPass - without) / passesPerChange);
    // The windows go before the toolkit does.
    elastic.reset();
    plain.reset();
    wl::ShutdownRuntime();
    return 0;
}
