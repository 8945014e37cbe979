#pragma once

namespace qovi {

// Starts the browser and runs it until its loop ends, which ends the process. Returns only
// when start-up fails, with the exit status.
int run();

}  // namespace qovi
