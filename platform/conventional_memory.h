#pragma once

namespace kovalix {

// The simulated pool of conventional memory paragraphs.
class ConventionalMemoryPool {};

}  // namespace kovalix
