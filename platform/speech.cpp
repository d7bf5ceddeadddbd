/*
 * Takes a text and an interrupt flag, and returns at once having said nothing.
 */
#include "speech.h"
namespace wl {
void Speak(const std::string&, bool) {}
}
