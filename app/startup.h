#pragma once
// The process from its entry to the event loop and back to its exit status.

#include <memory>

namespace wl {
class SingleInstance;
}

namespace wordlark {

// The process entry: returns the exit status.
int Main(int argc, char** argv);

// Claims this copy's board (the preferences folder), or asks the copy that
// holds it to come to the front (the result says which); nil when there is no
// store folder to hold the claim's lock. A claim lasts as long as the object.
std::unique_ptr<wl::SingleInstance> ClaimThisBoard();
void RegisterProgramClasses();
// Installs the exception wrapper, runs start-up through the layer, runs the
// event loop; returns when the application has quit.
int _Main();
// The start-up routine; returns 0.
int _Startup();
void _InitFileTypes();
void _NewAppInstance();
void _ApplicationAddMenuHandlers();
void _MakeDefaultView();
// Gives the board what it asks of the program above it: the edit mode and the
// two setup dialogs.
void LinkBoard();
// Releases the program's module-level references, the menu bar and then the
// file type last.
void Finalise();

} // namespace wordlark
