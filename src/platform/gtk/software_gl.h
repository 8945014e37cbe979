#pragma once
// Renderers for a display where GL exists only as Mesa's software rasteriser.

namespace qovi::platform::gtk {

// True when the default X display offers no GPU rendering: no DRI3 (Xvfb, most remote and
// virtual displays) and no vendor GLX of its own, or LIBGL_ALWAYS_SOFTWARE asks for software.
bool only_software_gl();

// Before GTK starts: on such a display, GTK draws with cairo and the engine paints on the CPU,
// unless the user chose a renderer. Software GL costs the main process about 100 MiB and every
// process the compilation of its shaders at each start, for no gain.
void choose_renderers();

}  // namespace qovi::platform::gtk
