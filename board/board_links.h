#pragma once
// What the board asks of the program above it. The board sits below the
// setup dialogs and the application object, so start-up fills these in; the
// board never includes them.

#include <functional>

namespace wordlark {

struct BoardLinks {
    // App.EditMode: true while edit mode is on.
    std::function<bool()> editMode;
    // Builds the picture setup dialog from the main window's exchange slot
    // and shows it modally; returns when it has closed.
    std::function<void()> showPictureSetup;
    // Builds the tab setup dialog and shows it modally; returns when it has
    // closed.
    std::function<void()> showTabSetup;
};

// The one set of links; empty functions until start-up sets them.
BoardLinks& Links();

} // namespace wordlark
