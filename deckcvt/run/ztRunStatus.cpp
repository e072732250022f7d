/*
 * Turns a batch's rows into counts, and the counts into the progress and summary lines. Count
 * walks the rows once under the batch's node lock and fills what the rows can tell. Workers,
 * DoneAtStart and Seconds keep their defaults there, so a caller that wants a pace or a duration
 * sets them before it asks for the texts.
 */
#include "deckcvt/run/ztRunStatus.h"

#include "deckcvt/batch/ztBatch.h"
#include "deckcvt/convert/ztQuarantine.h"
#include "platform/ztNames.h"

#include <algorithm>

#include <cmath>
#include <cstdio>

std::string DurationText(double Seconds)
{
    // Rounding comes before the choice of unit: 59.6 becomes 60 and prints as "1 min 00 s", not
    // "60 s". Smaller units are cut, so 3725 gives "1 h 02 min".
    const long total = std::lround(Seconds);
    char text[48];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld h %02ld min", total / 3600, total % 3600 / 60);
    else if (total >= 60)
        std::snprintf(text, sizeof text, "%ld min %02ld s", total / 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld s", total);
    return text;
}

std::string TztRunStatus::ProgressText() const
{
    std::string line = "Done " + std::to_string(Done()) + " of " + std::to_string(Found) + (Searching ? "+" : "") +
                       ", " + std::to_string(Failed) + " failed";
    if (Workers > 0)
        line += ", " + std::to_string(Workers) + (Workers == 1 ? " worker" : " workers");
    // The pace counts only what this run did: rows done before a pause are not its work.
    const int doneNow = Done() - DoneAtStart;
    // Also keeps both divisions below from dividing by zero.
    if (doneNow <= 0 || Seconds <= 0)
        return line;
    const double perMinute = doneNow * 60.0 / Seconds;
    char rate[32];
    std::snprintf(rate, sizeof rate, ", %.1f files/min", perMinute);
    line += rate;
    // While the search goes on Found still grows, so no time left is given. With 30 done in 60
    // seconds the pace is 30 a minute; 45 open files then need 90 seconds, "1 min 30 s".
    if (!Searching && Found >= Done())
        line += ", about " + DurationText((Found - Done()) * 60.0 / perMinute) + " left";
    return line;
}

std::string TztRunStatus::SummaryText() const
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", Seconds);
    const std::string notes = WithNotes == 0 ? std::string() : " (" + std::to_string(WithNotes) + " with notes)";
    return "Found " + std::to_string(Found) + ", converted " + std::to_string(Converted) + notes + ", skipped " +
           std::to_string(Skipped) + ", failed " + std::to_string(Failed) + ", in " + seconds + " seconds";
}

TztRunStatus TztRunStatus::Count(TztBatch* Rows)
{
    TztRunStatus status;
    if (!Rows)
        return status;
    const auto& nodes = Rows->LockNodes();
    for (const auto& node : nodes) {
        // Read once, so that the row lands in exactly one of the counts.
        const int state = node->Status;
        if (state == 2) {
            ++status.Failed;
            if (node->Message == TztQuarantine::SkippedText)
                status.Quarantined.push_back(node->FileName);
            if (std::none_of(status.Errors.begin(), status.Errors.end(),
                             [&](const std::string& known) { return SameText(known, node->Message); }))
                status.Errors.push_back(node->Message);
        } else if (state != 1) {
            ++status.Open;
        } else if (node->Skipped()) {
            ++status.Skipped;
        } else {
            ++status.Converted;
            status.WithNotes += node->Notes.empty() ? 0 : 1;
        }
    }
    status.Found = static_cast<int>(nodes.size());
    Rows->UnlockNodes();
    status.Searching = !Rows->InputComplete();
    return status;
}
