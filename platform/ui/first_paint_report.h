#pragma once
// A start-up benchmark's stopwatch, off unless WORDLARK_REPORT_FIRST_PAINT is
// set. Its value is a prefix of control names (for the board, "CanvasClass"):
// once every visible control whose name starts with it has painted, the
// process prints the monotonic clock in milliseconds and the number of those
// controls to standard output, and ends at once.

namespace wl {

// Arms the stopwatch when asked for; needs the toolkit's application object.
void ReportFirstPaintIfAsked();

} // namespace wl
