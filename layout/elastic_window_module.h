#pragma once
// The resize modes of the elastic window.

#include <cstdint>

namespace wordlark::ElasticWindowModule {

// A 32-bit enumeration: values other than its members (such as the 0 a
// window holds until it opens) are valid and act as InPlace.
enum class ElasticWindowResizeMode : std::int32_t {
    InPlace = 1,           // controls are updated while the window stays shown
    HideWhileResizing = 2, // the window is hidden while its controls are updated
};

} // namespace wordlark::ElasticWindowModule
