#pragma once
// A photo-like picture of 4000 x 3000 for the benchmarks, made as the tests
// make theirs: smooth light over the frame with fine grain, which compresses
// as poorly as a real photo does.

#include "support/files_and_pictures.h"

inline QImage Photo(int seed) { return wltest::Photo(4000, 3000, seed); }
