#include "driver/text_files.h"

namespace kovalix {

void CloseEveryFile() {}

}  // namespace kovalix
