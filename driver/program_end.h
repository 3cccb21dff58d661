#pragma once

namespace kovalix {

// Takes memory back and puts the cursor on the bottom row after a complete run.
void NormalEnd();

// Closes every file the program holds, writing out what is buffered, and gives exit code 0.
[[nodiscard]] int EndRun();

}  // namespace kovalix
