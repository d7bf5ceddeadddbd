#pragma once
// What the setup dialogs ask of the program above them; start-up fills it in.

#include <functional>
#include <string>

namespace wordlark {

struct SetupLinks {
    // The text form of the picture file type set, the open-file dialog's
    // filter; converting it registers the set when it is not registered.
    std::function<std::string()> pictureFileFilter;
};

SetupLinks& SetupLinksOf();

// The filter for choosing a picture file; "" when start-up has given none.
std::string PictureFileFilter();

} // namespace wordlark
