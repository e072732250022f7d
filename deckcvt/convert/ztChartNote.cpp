/*
 * Turns the drop in chart count from source to written file into one note.
 */
#include "deckcvt/convert/ztChartNote.h"

#include "deckcvt/base/ztTextLines.h"
#include "deckcvt/convert/ztFidelity.h"

#include <stdexcept>

std::vector<std::string> ChartsNotKept(const std::string& Written, const std::string& Source)
{
    int lost = 0;
    try {
        lost = CountPresentation(Source)[fCharts] - CountPresentation(Written)[fCharts];
    } catch (const std::runtime_error&) {
        // An exception leaving this step would fail the job over a note.
        return {};
    }
    // Negative when Written counts more charts than Source.
    if (lost <= 0)
        return {};
    return {CountedText(lost, "chart was", "charts were") +
            " kept as a picture of the chart, not as a chart that can be edited."};
}
