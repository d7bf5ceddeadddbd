#include "app/file_types_pics.h"

namespace wordlark::FileTypesPics {

void _Initialize() {}
void _Release() {}

} // namespace wordlark::FileTypesPics
