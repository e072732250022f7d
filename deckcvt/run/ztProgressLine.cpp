/*
 * Builds the line piece by piece from the counts and elapsed seconds, returning early while no
 * rate can be computed.
 */
#include "deckcvt/run/ztProgressLine.h"

#include <cmath>
#include <cstdio>

namespace {

std::string Duration(double seconds)
{
    // Rounding comes before the split into units, so 59.6 gives "1 min 00 s", not "60 s".
    const long total = std::lround(seconds);
    char text[48];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld h %02ld min", total / 3600, total % 3600 / 60);
    else if (total >= 60)
        std::snprintf(text, sizeof text, "%ld min %02ld s", total / 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld s", total);
    return text;
}

} // namespace

std::string ProgressLine(int Done, int Found, int Failed, double Seconds, bool Searching)
{
    std::string line = "Done " + std::to_string(Done) + " of " + std::to_string(Found) + (Searching ? "+" : "") +
                       ", " + std::to_string(Failed) + " failed";
    // Keeps both divisions below from dividing by zero.
    if (Done <= 0 || Seconds <= 0)
        return line;
    const double perMinute = Done * 60.0 / Seconds;
    char rate[32];
    std::snprintf(rate, sizeof rate, ", %.1f files/min", perMinute);
    line += rate;
    // With 30 of 90 done in 60 seconds, the rate is 30.0 and the remaining 60 take "2 min 00 s".
    if (!Searching && Found >= Done)
        line += ", about " + Duration((Found - Done) * 60.0 / perMinute) + " left";
    return line;
}
