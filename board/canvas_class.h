#pragma once
// The picture cell: shows one picture stretched over the cell and carries the
// words that go with it. In user mode a press says the words; in edit mode it
// hands picture and words to the picture setup dialog and saves the board.

#include "platform/ui/canvas.h"
#include "platform/pictures/picture.h"

#include <string>

namespace wordlark {

class CanvasClass : public wl::Canvas {
public:
    // Nil when the cell has no picture.
    wl::Ref<wl::Picture> Pic;
    std::string SpeakText;

    bool Event_MouseDown(int x, int y) override;
    void Event_Paint(wl::Graphics& g) override;

    bool Pressable() const override { return true; }
    // A screen reader says what the cell will speak.
    std::string AccessibleName() const override;
};

} // namespace wordlark
