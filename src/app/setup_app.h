#pragma once
#include "platform/result.h"

namespace qovi {

class App;

// Creates and registers the shared state in its fixed order, then opens the first window.
Status setup_app(App& app);

}  // namespace qovi
