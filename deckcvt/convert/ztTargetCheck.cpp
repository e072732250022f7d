/*
 * Decides whether a file has the structure its save format calls for. CheckFormat sends formats 24
 * and 25 to the Open XML check and the rest to the compound file check, and each check reports
 * failure by throwing std::runtime_error. CheckWrittenPresentation turns that error into a full
 * sentence, while PresentationExtension takes it as a "no" and tries the next format.
 */
#include "deckcvt/convert/ztTargetCheck.h"

#include "deckcvt/convert/ztOpenXmlParts.h"
#include "deckcvt/convert/ztVbaProject.h"
#include "platform/ztCompoundFile.h"

#include <stdexcept>

namespace {

// 256 MiB, the limit given to Read for the VBA project part.
constexpr uint64_t MaxProject = 256ull << 20;

// A package marked macro-enabled holds a real VBA project.
void CheckMacroProject(const TztZipPackage& Package)
{
    const std::string part = OpenXml::VbaProjectPart(Package);
    if (part.empty())
        throw std::runtime_error("it is marked macro-enabled but holds no VBA project");
    const TztVbaProject project(Package.Read(part, MaxProject));
    if (!project.Valid())
        throw std::runtime_error("it is marked macro-enabled but its VBA project is not one: " + project.Problem());
}

// Format 24 wants a presentation; format 25 a macro-enabled one with its project, or a
// presentation without macros when there were none to keep.
void CheckOpenXml(const std::string& File, int32_t Format)
{
    const std::string wanted = Format == 25 ? OpenXml::MacroPresentationType : OpenXml::PresentationType;
    const TztZipPackage package(File);
    if (!package.Valid())
        throw std::runtime_error("it is not a complete Open XML package");
    const std::string main = OpenXml::MainPart(package);
    if (!package.Has(main))
        throw std::runtime_error("its main part \"" + main + "\" is missing");
    const std::string type = OpenXml::ContentType(OpenXml::ReadXml(package, OpenXml::ContentTypesPart), main);
    // Format 25 with the plain presentation type passes without a look for a project, while format
    // 24 with the macro type is refused.
    if (Format == 25 && type == wanted)
        CheckMacroProject(package);
    else if (type != wanted && !(Format == 25 && type == OpenXml::PresentationType))
        throw std::runtime_error("its main part has the content type \"" + type + "\" instead of \"" + wanted + "\"");
}

void CheckBinary(const std::string& File)
{
    const TztCompoundFile compound(File);
    if (!compound.Valid())
        throw std::runtime_error("it is not a complete compound file");
    if (!compound.HasStream("PowerPoint Document"))
        throw std::runtime_error("it has no \"PowerPoint Document\" stream");
}

void CheckFormat(const std::string& File, int32_t Format)
{
    if (Format == 24 || Format == 25)
        CheckOpenXml(File, Format);
    else
        CheckBinary(File);
}

} // namespace

void CheckWrittenPresentation(const std::string& File, int32_t Format, const std::string& Writer)
{
    try {
        CheckFormat(File, Format);
    } catch (const std::runtime_error& error) {
        // The checks word their errors as clauses without a capital or full stop so that they fit
        // in here: "The office engine wrote a damaged file: it is not a complete compound file."
        throw std::runtime_error(Writer + " wrote a damaged file: " + error.what() + ".");
    }
}

std::string PresentationExtension(const std::string& File)
{
    // 24 must come before 25: a presentation without macros passes both checks and has to be named
    // ".pptx".
    const std::pair<int32_t, const char*> formats[] = {{1, ".ppt"}, {24, ".pptx"}, {25, ".pptm"}};
    for (const auto& [format, ext] : formats) {
        try {
            CheckFormat(File, format);
            return ext;
        } catch (const std::runtime_error&) {
            // Not this one; try the next.
        }
    }
    return std::string();
}
