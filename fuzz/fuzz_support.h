#pragma once
// What the fuzzers that reach the toolkit share: a headless application made
// once, and message boxes recorded instead of shown.

#include <cstddef>
#include <cstdint>
#include <string>

namespace wlfuzz {

// Starts the headless toolkit once per process, with its own temporary home
// and preferences folder; returns that preferences folder.
const std::string& StartHeadless(int* argc, char*** argv);

std::string AsString(const std::uint8_t* data, std::size_t size);

} // namespace wlfuzz
