#include "driver/listing_load.h"

namespace kovalix {

void LoadListing() {}

}  // namespace kovalix
