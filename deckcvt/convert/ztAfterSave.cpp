#include "deckcvt/convert/ztAfterSave.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/convert/ztChartNote.h"
#include "deckcvt/convert/ztChartPictures.h"
#include "deckcvt/convert/ztDateCarry.h"
#include "deckcvt/convert/ztFileLinks.h"
#include "deckcvt/convert/ztHoverCarry.h"
#include "deckcvt/convert/ztMediaCarry.h"
#include "deckcvt/convert/ztSlideFooters.h"
#include "deckcvt/convert/ztSoundCarry.h"
#include "deckcvt/convert/ztTransitionCarry.h"
#include "platform/ztNames.h"

#include "deckcvt/convert/ztMacroCarry.h"

namespace {

// A step that only concerns one of the two target formats.
TztAfterSaveStep ForTargets(bool PptTarget, std::vector<std::string> (*Step)(const std::string& Written,
                                                                              const std::string& Source))
{
    return [PptTarget, Step](const std::string& Source, const std::string& Written, const std::string&) {
        if (SameText(ExtractFileExt(Written), ".ppt") != PptTarget)
            return std::vector<std::string>();
        return Step(Written, Source);
    };
}

} // namespace

std::vector<TztAfterSaveStep> TztAfterSave::StandardSteps()
{
    // Sounds the engine linked to its own folders become parts of the file again (one it no
    // longer has stays a link, which the written-file check refuses); a ".ppt"'s footers,
    // numbers and dates go onto the slides; transitions the engine dropped come back from the
    // source; a ".pptx"'s sounds and videos go into the ".ppt" or beside it, and its fixed dates
    // into the ".ppt"; charts a ".ppt" cannot hold become pictures and are named; the mouse-over
    // actions of the source's shapes come back, and links to files lead to them again.
    const TztAfterSaveStep macros = [](const std::string& Source, const std::string& Written, const std::string&) {
        return CarryMacros(Source, Written);
    };
    const TztAfterSaveStep transitions = [](const std::string& Source, const std::string& Written,
                                            const std::string&) { return CarryTransitions(Written, Source); };
    const TztAfterSaveStep mouseOvers = [](const std::string& Source, const std::string& Written,
                                           const std::string&) { return CarryMouseOverActions(Written, Source); };
    const TztAfterSaveStep fileLinks = [](const std::string& Source, const std::string& Written, const std::string&) {
        MendFileLinks(Written, Source);
        return std::vector<std::string>();
    };
    const TztAfterSaveStep media = [](const std::string& Source, const std::string& Written, const std::string& Target) {
        return SameText(ExtractFileExt(Written), ".ppt") ? CarryMediaIntoPpt(Source, Written, Target)
                                                          : std::vector<std::string>();
    };
    return {macros, ForTargets(false, CarryHostMedia), ForTargets(false, AddSlideFooters), transitions, media,
            ForTargets(true, CarrySlideDates),
            ForTargets(true, CarryChartsAsPictures), ForTargets(true, ChartsNotKept), mouseOvers, fileLinks};
}

TztAfterSave::TztAfterSave(std::vector<TztAfterSaveStep> Steps) : steps_(std::move(Steps)) {}

std::vector<std::string> TztAfterSave::Run(const std::string& Source, const std::string& WrittenTarget,
                                           const std::string& Target) const
{
    std::vector<std::string> notes;
    for (const TztAfterSaveStep& step : steps_) {
        std::vector<std::string> said = step(Source, WrittenTarget, Target.empty() ? WrittenTarget : Target);
        notes.insert(notes.end(), said.begin(), said.end());
    }
    return notes;
}
