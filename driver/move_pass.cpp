#include "driver/move_pass.h"

namespace kovalix {

void MoveListedFiles() {}

}  // namespace kovalix
