#pragma once
// The keyboard focus is always plainly marked: whichever control has it, in
// every window and from the moment the window opens, is outlined in a colour
// that stands out from what surrounds it. The controls' own look is
// otherwise the desktop style's.

namespace wl {

// Makes the application's style mark the focus so; once is enough.
void MarkKeyboardFocus();

} // namespace wl
