#pragma once

namespace kovalix {

// Copies, records and deletes every entry the survey found.
void MoveListedFiles();

}  // namespace kovalix
