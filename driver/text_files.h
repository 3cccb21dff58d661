#pragma once

namespace kovalix {

// Closes every file the driver holds open, writing out what is buffered for it.
void CloseEveryFile();

}  // namespace kovalix
