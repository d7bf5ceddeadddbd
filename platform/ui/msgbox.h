#pragma once
// Modal message boxes, behind a seam that tests replace.

#include "platform/core/runtime.h"

#include <memory>
#include <string>

namespace wl {

// Shows `text` in a modal message box and returns when the user has
// dismissed it. Asked for while another message is up, it is shown once that
// one closes, and the call returns at once. On the user-interface thread.
void MsgBox(const std::string& text);

class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    virtual void Show(const std::string& text) = 0;
};

// Replaces the presenter (null restores the toolkit's message box).
void SetMessageBoxPresenter(std::shared_ptr<MessageBoxPresenter> presenter);

} // namespace wl
