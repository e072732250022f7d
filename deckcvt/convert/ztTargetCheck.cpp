#include "deckcvt/convert/ztTargetCheck.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/convert/ztZipPackage.h"
#include "platform/ztNames.h"
#include "platform/ztCompoundFile.h"

#include <pugixml.hpp>
#include <stdexcept>

namespace {

constexpr uint64_t MaxListingPart = 4ull << 20; // relationships and content types are small
const char* const OfficeDocumentType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
const char* const PresentationType = "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
const char* const MacroPresentationType = "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml";

// The part Name parsed as XML; throws std::runtime_error when it is not well-formed.
pugi::xml_document ReadXml(const TztZipPackage& Package, const std::string& Name)
{
    const std::string text = Package.Read(Name, MaxListingPart);
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size()))
        throw std::runtime_error("its part \"" + Name + "\" is not well-formed XML");
    return document;
}

// The package's main part name (without a leading "/") from its root relationships.
std::string MainPart(const TztZipPackage& Package)
{
    const pugi::xml_document rels = ReadXml(Package, "_rels/.rels");
    const std::string target = rels.document_element()
                                   .find_child_by_attribute("Relationship", "Type", OfficeDocumentType)
                                   .attribute("Target")
                                   .value();
    if (target.empty())
        throw std::runtime_error("it names no main part");
    return target.front() == '/' ? target.substr(1) : target;
}

// The content type the package gives its part Part.
std::string PackageContentType(const TztZipPackage& Package, const std::string& Part)
{
    const pugi::xml_document types = ReadXml(Package, "[Content_Types].xml");
    for (const pugi::xml_node element : types.document_element().children("Override"))
        if (SameText(element.attribute("PartName").value(), "/" + Part))
            return element.attribute("ContentType").value();
    const std::string ext = ExtractFileExt(Part);
    for (const pugi::xml_node element : types.document_element().children("Default"))
        if (!ext.empty() && SameText(element.attribute("Extension").value(), ext.substr(1)))
            return element.attribute("ContentType").value();
    return std::string();
}

void CheckOpenXml(const std::string& File, const std::string& WantedType)
{
    const TztZipPackage package(File);
    if (!package.Valid())
        throw std::runtime_error("it is not a complete Open XML package");
    const std::string main = MainPart(package);
    if (!package.Has(main))
        throw std::runtime_error("its main part \"" + main + "\" is missing");
    const std::string type = PackageContentType(package, main);
    if (type != WantedType)
        throw std::runtime_error("its main part has the content type \"" + type + "\" instead of \"" + WantedType + "\"");
}

void CheckBinary(const std::string& File)
{
    const TztCompoundFile compound(File);
    if (!compound.Valid())
        throw std::runtime_error("it is not a complete compound file");
    if (!compound.HasStream("PowerPoint Document"))
        throw std::runtime_error("it has no \"PowerPoint Document\" stream");
}

} // namespace

void CheckWrittenPresentation(const std::string& File, int32_t Format)
{
    try {
        if (Format == 24)
            CheckOpenXml(File, PresentationType);
        else if (Format == 25)
            CheckOpenXml(File, MacroPresentationType);
        else
            CheckBinary(File);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string("The office engine wrote a damaged file: ") + error.what() + ".");
    }
}
