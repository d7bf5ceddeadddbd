#pragma once
// Test seams: message boxes that record their text and answer at once, and a
// fixture that starts every test from a clean runtime.

#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace wltest {

class RecordingMessageBox : public wl::MessageBoxPresenter {
public:
    void Show(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<RecordingMessageBox> messages = std::make_shared<RecordingMessageBox>();
};

// A part of a test that must run in a fresh process of its own: the test
// program started again with `flag` as its first argument runs `run` with the
// arguments after it, before any toolkit starts, and exits with its result.
// Declare one at namespace scope in the test's file.
class ChildEntry {
public:
    ChildEntry(const char* flag, int (*run)(int argc, char** argv));
};

// Runs the child entry that argv[1] names; false when it names none.
bool RunChildEntry(int argc, char** argv, int& exitCode);

// Starts this test program again, as a child with `arguments` (the first of
// them a ChildEntry's flag) and this process's environment; -1 on failure.
pid_t StartChild(const std::vector<std::string>& arguments);

// Runs `step` once the event loop (or a modal loop) is running.
void RunLater(std::function<void()> step, int delayMs = 0);
// Runs queued events, such as the release of closed windows.
void ProcessEvents();

} // namespace wltest
