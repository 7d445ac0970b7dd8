#pragma once

namespace veyra {

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file or socket
// opened later takes one of them and receives what is meant for standard input or output.
// Call it first in main. Returns false when a closed one could not be filled.
bool ensure_standard_descriptors() noexcept;

}  // namespace veyra
