#include "driver/listing_rewrite.h"

namespace kovalix {

void RewriteListing() {}

}  // namespace kovalix
