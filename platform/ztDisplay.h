#pragma once
// Whether the session has a display to show windows on.

// DISPLAY (X11) or WAYLAND_DISPLAY is set and not empty.
bool HasDisplay();
