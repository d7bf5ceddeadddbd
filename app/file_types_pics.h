#pragma once
// The picture file types that the open-file dialog offers.

namespace wordlark::FileTypesPics {

// Builds and registers the file type set; called once at start-up.
void _Initialize();
// Releases it at shut-down.
void _Release();

} // namespace wordlark::FileTypesPics
