#pragma once
// One running copy per board: the first start for a key (the preferences
// folder) claims it; a later start asks that copy to come to the front and
// ends. A lock file decides which start wins, so two starts at once cannot
// both claim; a local socket carries the request.

#include "platform/files/files.h"

#include <functional>
#include <memory>
#include <string>

namespace wl {

class Window;

class SingleInstance {
public:
    enum class Outcome {
        // This copy is the one for the key, and answers later starts.
        Claimed,
        // Another copy holds the key and has been asked to come to the front:
        // this start should end.
        OtherCopyAsked,
        // No claim could be made and no other copy could be reached (no lock
        // on this file system, or a copy whose socket this one cannot see):
        // this copy runs beside any other.
        RunningAnyway,
    };

    // Claims the key, holding `lockFile` (made when missing; its folder must
    // exist) for as long as the object lives, or asks the copy that holds it.
    // Needs the toolkit to be running. Takes a few milliseconds, at most about
    // a second when another start holds the lock but cannot be reached.
    SingleInstance(const std::string& key, const FolderItem& lockFile);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Outcome Result() const;
    // Run on the user-interface thread whenever a later start asks this copy
    // to come to the front.
    void OnActivate(std::function<void()> handler);
    // Where the socket for the key is: in the runtime folder.
    static std::string ServerPath(const std::string& key);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Shows the window, un-minimised, above the others and active; a modal dialog
// open over it comes up with it.
void BringToFront(Window& window);

} // namespace wl
