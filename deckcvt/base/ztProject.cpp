/*
 * Defines the global project pointer, null until start-up code sets it.
 */
#include "deckcvt/base/ztProject.h"

TztProject* Project = nullptr;
