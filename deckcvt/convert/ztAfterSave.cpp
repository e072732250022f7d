#include "deckcvt/convert/ztAfterSave.h"

#include "deckcvt/convert/ztMacroCarry.h"

std::vector<TztAfterSaveStep> TztAfterSave::StandardSteps()
{
    return {CarryMacros};
}

TztAfterSave::TztAfterSave(std::vector<TztAfterSaveStep> Steps) : steps_(std::move(Steps)) {}

std::vector<std::string> TztAfterSave::Run(const std::string& Source, const std::string& WrittenTarget) const
{
    std::vector<std::string> notes;
    for (const TztAfterSaveStep& step : steps_) {
        std::vector<std::string> said = step(Source, WrittenTarget);
        notes.insert(notes.end(), said.begin(), said.end());
    }
    return notes;
}
