#pragma once

namespace kovalix {

// A simulated expanded-memory manager for tests.
class ExpandedMemorySimulator {};

}  // namespace kovalix
