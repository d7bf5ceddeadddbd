#pragma once
// The pictures shipped with the program, read from its resources folder on
// first use and kept for the rest of the run.

#include "platform/pictures/picture.h"
#include "platform/core/runtime.h"

namespace wordlark::global {

// The default picture of every cell of a new store ("AddPicture.JPG"); nil
// while it cannot be read, and looked for again on the next call.
wl::Ref<wl::Picture> AddPicture();
// The About window's logo ("WLKLogoSM.jpg"); nil likewise.
wl::Ref<wl::Picture> WLKLogoSM();

// Forgets the pictures read so far, so that each test reads them afresh.
void ResetShippedPicturesForTesting();

} // namespace wordlark::global
