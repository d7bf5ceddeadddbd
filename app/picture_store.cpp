#include "app/app.h"

namespace wordlark {

void App::Event_Open() {}

} // namespace wordlark
