#pragma once
// Test seams: message boxes that record their text and answer at once, speech
// that records what it was asked to say, and a fixture that starts every test
// from a clean runtime.

#include "platform/ui/msgbox.h"
#include "platform/speech/speech.h"
#include "support/speech_doubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class QImage;
class QTemporaryDir;
class QWidget;

namespace wltest {

class RecordingMessageBox : public wl::MessageBoxPresenter {
public:
    void Show(const std::string& text) override { texts.push_back(text); }
    // Records the question with the texts and answers with the next of
    // `answers`, else the last choice.
    int Choose(const std::string& text, const std::vector<std::string>& choices) override
    {
        texts.push_back(text);
        if (answers.empty())
            return static_cast<int>(choices.size()) - 1;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<std::string> texts;
    std::vector<int> answers;
};

// Each test gets its own empty home and preferences folder, a runtime that has
// not started, none of the program's single instances or cached pictures, and
// message boxes that are recorded instead of shown. So a test program passes
// whole and in any order, not only one test per process.
class RuntimeTest : public ::testing::Test {
protected:
    RuntimeTest();
    ~RuntimeTest() override;
    void SetUp() override;
    void TearDown() override;

    // A path inside this test's own temporary folder.
    std::string TempPath(const std::string& name) const;

    std::shared_ptr<RecordingMessageBox> messages = std::make_shared<RecordingMessageBox>();
    std::shared_ptr<wltest::RecordingSpeechEngine> speech = std::make_shared<wltest::RecordingSpeechEngine>();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::optional<std::string> m_savedHome;
    std::optional<std::string> m_savedConfig;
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
// Releases the program's windows, menu bar, file type, running application and
// cached pictures, and puts every seam and test override back to the default.
void ResetProcessState();

// Runs `step` once the event loop (or a modal loop) is running.
void RunLater(std::function<void()> step, int delayMs = 0);
// Runs queued events, such as the release of closed windows.
void ProcessEvents();

// The pixels of `widget` as its window last put them on the screen. Unlike
// QWidget::grab, which paints the widget afresh, this shows a control that
// was never repainted with its stale content, as the user sees it.
QImage ShownOnScreen(const QWidget& widget);

} // namespace wltest
