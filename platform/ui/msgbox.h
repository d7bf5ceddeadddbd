#pragma once
// Modal message boxes, behind a seam that tests replace.

#include "platform/core/runtime.h"

#include <memory>
#include <string>
#include <vector>

namespace wl {

// Shows `text` in a modal message box and returns when the user has
// dismissed it. Asked for while another message is up, it is shown once that
// one closes, and the call returns at once. On the user-interface thread.
void MsgBox(const std::string& text);

// Shows `text` in a modal message box with one button for each of
// `choices` (the first is the one Return presses) and returns the index of
// the one the user pressed. On the user-interface thread.
int Ask(const std::string& text, const std::vector<std::string>& choices);

class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    virtual void Show(const std::string& text) = 0;
    // Unless replaced: shows the text and answers with the last choice.
    virtual int Choose(const std::string& text, const std::vector<std::string>& choices)
    {
        Show(text);
        return static_cast<int>(choices.size()) - 1;
    }
};

// Replaces the presenter (null restores the toolkit's message box).
void SetMessageBoxPresenter(std::shared_ptr<MessageBoxPresenter> presenter);

} // namespace wl
