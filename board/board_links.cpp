/*
 * Keeps one BoardLinks for the whole program, built on the first call to Links.
 */
#include "board/board_links.h"

namespace wordlark {

BoardLinks& Links()
{
    static BoardLinks links;
    return links;
}

} // namespace wordlark
