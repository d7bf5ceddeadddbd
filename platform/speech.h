/*
 * Declares the one speech call: a text, and whether to interrupt.
 */
#pragma once
#include <string>
namespace wl {
void Speak(const std::string& text, bool interrupt);
}
