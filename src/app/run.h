#pragma once

namespace qovi {

// The start-up sequence; returns the process's exit status.
int run();

}  // namespace qovi
