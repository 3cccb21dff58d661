#pragma once

namespace kovalix {

// Open handles, path resolution and the directory index of the host file system.
class HostFileSystem {};

}  // namespace kovalix
