/*
 * Holds the one set of links start-up fills in, and answers the picture filter through it.
 */
#include "setup/setup_links.h"

namespace wordlark {

SetupLinks& SetupLinksOf()
{
    static SetupLinks links;
    return links;
}

std::string PictureFileFilter()
{
    return SetupLinksOf().pictureFileFilter ? SetupLinksOf().pictureFileFilter() : std::string();
}

} // namespace wordlark
