#include "deckcvt/convert/ztTargetCheck.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/convert/ztHostPaths.h"
#include "deckcvt/convert/ztZipPackage.h"
#include "platform/ztNames.h"
#include "platform/ztCompoundFile.h"

#include <stdexcept>

namespace {

constexpr uint64_t MaxListingPart = 4ull << 20; // relationships and content types are small
const char* const OfficeDocumentType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
const char* const PresentationType = "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
const char* const MacroPresentationType = "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml";

// The value of the attribute Name in the element text Element; empty when it has none.
std::string Attribute(const std::string& Element, const std::string& Name)
{
    for (size_t at = Element.find(Name + "="); at != std::string::npos; at = Element.find(Name + "=", at + 1)) {
        const size_t quote = at + Name.size() + 1;
        if ((at > 0 && Element[at - 1] != ' ' && Element[at - 1] != '\t' && Element[at - 1] != '\n' &&
             Element[at - 1] != '\r') ||
            quote >= Element.size() || (Element[quote] != '"' && Element[quote] != '\''))
            continue;
        const size_t close = Element.find(Element[quote], quote + 1);
        if (close != std::string::npos)
            return Element.substr(quote + 1, close - quote - 1);
    }
    return std::string();
}

// Calls Visit with the text of every element named Tag in Xml, until Visit returns true.
template <typename TVisit>
bool AnyElement(const std::string& Xml, const std::string& Tag, TVisit Visit)
{
    const std::string open = "<" + Tag;
    for (size_t at = Xml.find(open); at != std::string::npos; at = Xml.find(open, at + 1)) {
        const size_t after = at + open.size();
        if (after >= Xml.size() || (Xml[after] != ' ' && Xml[after] != '\t' && Xml[after] != '\n' &&
                                    Xml[after] != '\r' && Xml[after] != '/' && Xml[after] != '>'))
            continue;
        const size_t end = Xml.find('>', after);
        if (end == std::string::npos)
            return false;
        if (Visit(Xml.substr(at, end - at)))
            return true;
    }
    return false;
}

// The package's main part name (without a leading "/") from its root relationships.
std::string MainPart(const TztZipPackage& Package)
{
    const std::string rels = Package.Read("_rels/.rels", MaxListingPart);
    std::string target;
    AnyElement(rels, "Relationship", [&](const std::string& element) {
        if (Attribute(element, "Type") != OfficeDocumentType)
            return false;
        target = Attribute(element, "Target");
        return true;
    });
    if (target.empty())
        throw std::runtime_error("it names no main part");
    return target.front() == '/' ? target.substr(1) : target;
}

// The content type the package gives its part Part.
std::string ContentType(const TztZipPackage& Package, const std::string& Part)
{
    const std::string types = Package.Read("[Content_Types].xml", MaxListingPart);
    std::string type;
    if (AnyElement(types, "Override", [&](const std::string& element) {
            if (!SameText(Attribute(element, "PartName"), "/" + Part))
                return false;
            type = Attribute(element, "ContentType");
            return true;
        }))
        return type;
    const std::string ext = ExtractFileExt(Part);
    AnyElement(types, "Default", [&](const std::string& element) {
        if (ext.empty() || !SameText(Attribute(element, "Extension"), ext.substr(1)))
            return false;
        type = Attribute(element, "ContentType");
        return true;
    });
    return type;
}

void CheckOpenXml(const std::string& File, const std::string& WantedType)
{
    const TztZipPackage package(File);
    if (!package.Valid())
        throw std::runtime_error("it is not a complete Open XML package");
    const std::string main = MainPart(package);
    if (!package.Has(main))
        throw std::runtime_error("its main part \"" + main + "\" is missing");
    const std::string type = ContentType(package, main);
    if (type != WantedType)
        throw std::runtime_error("its main part has the content type \"" + type + "\" instead of \"" + WantedType + "\"");
}

void CheckBinary(const std::string& File)
{
    const TztCompoundFile compound(File);
    if (!compound.Valid())
        throw std::runtime_error("it is not a compound file");
    if (!compound.HasStream("PowerPoint Document"))
        throw std::runtime_error("it has no \"PowerPoint Document\" stream");
}

} // namespace

void CheckWrittenPresentation(const std::string& File, int32_t Format)
{
    std::string link;
    try {
        if (Format == 24)
            CheckOpenXml(File, PresentationType);
        else if (Format == 25)
            CheckOpenXml(File, MacroPresentationType);
        else
            CheckBinary(File);
        link = Format == 1 ? std::string() : FirstHostLink(File);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string("The office engine wrote a damaged file: ") + error.what() + ".");
    }
    // A link into the host's folders points at what belongs to the host or to another job.
    if (!link.empty())
        throw std::runtime_error("The converted file links to \"" + link +
                                 "\" in the office engine's own folders, so it was not kept.");
}
