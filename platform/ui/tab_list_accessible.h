#pragma once
// How assistive technology reads a tab bar: a page tab list whose tabs say
// which one is selected (the page the user is on), wherever the keyboard
// focus is.

namespace wl {

// Makes every tab bar read so from now on; once is enough.
void ReadTabBarsAsTabLists();

} // namespace wl
