#include "driver/program_end.h"

#include "driver/text_files.h"

namespace kovalix {

void NormalEnd() {}

int EndRun() {
  CloseEveryFile();
  return 0;
}

}  // namespace kovalix
