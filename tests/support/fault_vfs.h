#pragma once
// A file layer for SQLite that wraps the system's own and can make the n-th
// change to a file fail, as a full or failing disk would, or stop at it. Once
// installed it is the default, so the program's database layer uses it without
// knowing. Unarmed it only passes every call on.

#include <functional>
#include <string>

namespace wltest {

class FaultVfs {
public:
    // Registers the layer as SQLite's default, once per process.
    static void Install();
    // Passes everything on again, counts from zero, and forgets the hooks.
    static void Disarm();

    // The changes to files counted since Disarm: each write, truncation, sync
    // and deletion.
    static int Changes();

    // The `n`-th change from now on fails with the SQLite result `code`; with
    // `sticky` every later one fails too, as on a disk that stays full.
    static void FailChange(int n, int code, bool sticky);
    // Files are opened as if they could not be written, and new files (the
    // journal) cannot be made: a read-only folder or disk.
    static void ReadOnly(bool on);
    // Called before each change, with its number from 1.
    static void OnChange(std::function<void(int number)> hook);
};

// The result of "pragma integrity_check" on the file, "ok" when it is sound;
// the engine's error when it cannot be opened at all.
std::string IntegrityCheck(const std::string& path);

// The board a store holds, as text that differs whenever any row differs: the
// tables it has, then every row of Tabs and Pictures (the picture as a hash of
// its bytes). Empty when the file cannot be read as a database.
std::string BoardDigest(const std::string& path);

} // namespace wltest
