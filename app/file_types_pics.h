#pragma once
// The picture file types that the open-file dialog offers.

#include "platform/files/filetype.h"
#include "platform/core/runtime.h"

namespace wordlark::FileTypesPics {

// Builds and registers the file type set "Image/All"; called once at start-up.
void _Initialize();
// Releases it at shut-down.
void Release();

// The file type set, or nil before start-up has built it.
wl::Ref<wl::FileType> AllSupport();

} // namespace wordlark::FileTypesPics
