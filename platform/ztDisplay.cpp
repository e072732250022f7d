/*
 * Looks only at the environment and never connects to a display server.
 */
#include "platform/ztDisplay.h"

#include <cstdlib>

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}
