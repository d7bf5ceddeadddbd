#pragma once
// Test seams: message boxes that record their text and answer at once, speech
// that records what it was asked to say, and a fixture that starts every test
// from a clean runtime.

#include "platform/msgbox.h"
#include "platform/speech.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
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
    std::shared_ptr<wl::RecordingSpeechEngine> speech = std::make_shared<wl::RecordingSpeechEngine>();
};

// Runs `step` once the event loop (or a modal loop) is running.
void RunLater(std::function<void()> step, int delayMs = 0);
// Runs queued events, such as the release of closed windows.
void ProcessEvents();

} // namespace wltest
