#pragma once
// Reading the board from the store: the tab names and a run of cells, each
// run in one read transaction, so that what it gives is one version of the
// store. Touches nothing of the window's, so it runs on a worker too.

#include "platform/pictures/picture.h"
#include "platform/store/database.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace wordlark {

// What was found for one row.
enum class RowRead { Read, Missing, Damaged };

struct TabRead {
    int n = 0;
    RowRead outcome = RowRead::Read;
    std::string name;
};

struct CellRead {
    int n = 0;
    RowRead outcome = RowRead::Read;
    wl::Ref<wl::Picture> pic;
    std::string text;
};

struct BoardPart {
    enum class Outcome {
        Read,
        // Another program holds the store: nothing of this part is kept; read
        // it again a moment later.
        Busy,
        // The store could not be read (`why`).
        Failed,
        // Called off before its end.
        Cancelled,
    };
    Outcome outcome = Outcome::Read;
    std::string why;
    std::vector<TabRead> tabs;
    // Why the tab names could not be read, when they could not; the cells
    // are read all the same.
    std::string tabsProblem;
    std::vector<CellRead> cells;
};

// Reads, in a read transaction of its own, the eleven tab names when
// `withTabs`, and cells first to last. A damaged or missing row is told as
// such and the reading goes on; the first read that finds the store busy, or
// fails otherwise, ends it. `whileOpen`, when given, runs inside the
// transaction after the rows were read and may make the part fail as busy by
// returning false (the store's version could not be noted).
BoardPart ReadBoardPart(wl::Database& db, bool withTabs, int first, int last,
                        const std::atomic<bool>* cancelled = nullptr,
                        const std::function<bool()>& whileOpen = nullptr);

} // namespace wordlark
