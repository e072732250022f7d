/*
 * Works out which parts a presentation consists of by following relationships from the package
 * root to the main part and on to its slides or VBA project. The lookups parse the part they need
 * on each call and keep nothing between calls. Edits are made on a caller's document and reach the
 * package only through WriteXml. Nodes and name pointers handed out stay valid only as long as
 * their document.
 */
#include "deckcvt/convert/ztOpenXmlParts.h"

#include "deckcvt/base/ztFileUtils.h"
#include "platform/ztNames.h"

#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace OpenXml {

const char* LocalName(const pugi::xml_node& Node)
{
    // Returns a pointer into the node's own name: "p:sldId" gives "sldId", and a name without a
    // colon comes back whole.
    const char* colon = std::strrchr(Node.name(), ':');
    return colon ? colon + 1 : Node.name();
}

std::string PrefixedAttribute(const pugi::xml_node& Node, const char* Name)
{
    for (const pugi::xml_attribute attribute : Node.attributes()) {
        const char* colon = std::strrchr(attribute.name(), ':');
        // Attributes without a prefix are passed over: for id="256" r:id="rId2" and the name "id"
        // the result is "rId2".
        if (colon && std::strcmp(colon + 1, Name) == 0)
            return attribute.value();
    }
    return {};
}

pugi::xml_document ReadXml(const TztZipPackage& Package, const std::string& Name)
{
    const std::string text = Package.Read(Name);
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration))
        throw std::runtime_error("its part \"" + Name + "\" is not well-formed XML");
    return document;
}

void WriteXml(TztZipPackage& Package, const std::string& Name, const pugi::xml_document& Document)
{
    std::ostringstream text;
    // Raw format adds no indentation or line breaks, so no whitespace is introduced between
    // elements.
    Document.save(text, "", pugi::format_raw);
    Package.Replace(Name, text.str());
}

std::string MainPart(const TztZipPackage& Package)
{
    const pugi::xml_document rels = ReadXml(Package, "_rels/.rels");
    // A missing element or attribute yields an empty pugixml handle, so the whole chain ends in an
    // empty string and one check covers every case.
    const std::string target = rels.document_element()
                                   .find_child_by_attribute("Relationship", "Type", OfficeDocumentRelation)
                                   .attribute("Target")
                                   .value();
    if (target.empty())
        throw std::runtime_error("it names no main part");
    return target.front() == '/' ? target.substr(1) : target;
}

std::string RelationshipsPart(const std::string& Part)
{
    return ExtractFilePath(Part) + "_rels/" + ExtractFileName(Part) + ".rels";
}

pugi::xml_document ReadRelationships(const TztZipPackage& Package, const std::string& Part)
{
    const std::string name = RelationshipsPart(Part);
    if (Package.Has(name))
        return ReadXml(Package, name);
    // The fresh list has its root element and namespace, so a caller can append relationships to
    // it as to a parsed one. It is not stored in the package until WriteXml is called.
    pugi::xml_document rels;
    rels.append_child("Relationships").append_attribute("xmlns") =
        "http://schemas.openxmlformats.org/package/2006/relationships";
    return rels;
}

std::vector<TztRelationship> Relationships(const TztZipPackage& Package, const std::string& Part)
{
    std::vector<TztRelationship> found;
    const pugi::xml_document rels = ReadRelationships(Package, Part);
    for (const pugi::xml_node rel : rels.document_element().children("Relationship")) {
        TztRelationship item;
        item.Id = rel.attribute("Id").value();
        item.Type = rel.attribute("Type").value();
        item.External = std::string(rel.attribute("TargetMode").value()) == "External";
        const std::string target = rel.attribute("Target").value();
        item.Target = item.External ? target : ResolveTarget(Part, target);
        found.push_back(std::move(item));
    }
    return found;
}

std::vector<std::string> SlideParts(const TztZipPackage& Package, const std::string& Main)
{
    std::map<std::string, std::string> slides; // relationship id -> part
    // Comparing the last six characters accepts the slide type under any base URI while leaving
    // out "/slideMaster" and "/slideLayout", which end differently.
    for (const TztRelationship& rel : Relationships(Package, Main))
        if (!rel.External && rel.Type.size() > 6 && rel.Type.compare(rel.Type.size() - 6, 6, "/slide") == 0)
            slides[rel.Id] = rel.Target;
    std::vector<std::string> parts;
    const pugi::xml_document presentation = ReadXml(Package, Main);
    // The order comes from the slide list, since relationships carry none. PowerPoint's section
    // lists also use sldId elements, but with a plain id only; these give an empty relationship id
    // and so normally find no slide.
    for (const pugi::xpath_node found : presentation.select_nodes("//*[local-name()='sldId']")) {
        const auto slide = slides.find(PrefixedAttribute(found.node(), "id"));
        if (slide != slides.end() && Package.Has(slide->second))
            parts.push_back(slide->second);
    }
    return parts;
}

std::string ResolveTarget(const std::string& Part, const std::string& Target)
{
    const bool absolute = !Target.empty() && Target.front() == '/';
    std::vector<std::string> segments;
    // A relative target starts from the folder of Part: "slides/slide1.xml" in
    // "ppt/presentation.xml" becomes "ppt/slides/slide1.xml". Empty and "." segments vanish, and
    // ".." at the root has nothing to remove.
    std::stringstream path(absolute ? Target.substr(1) : ExtractFilePath(Part) + Target);
    for (std::string segment; std::getline(path, segment, '/');) {
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
    }
    std::string name;
    for (const auto& segment : segments)
        name += (name.empty() ? "" : "/") + segment;
    return name;
}

pugi::xml_node FindRelationship(const pugi::xml_document& Rels, const char* Type)
{
    // The first match wins, and the node points into Rels, which the caller must keep alive while
    // using it.
    return Rels.document_element().find_child_by_attribute("Relationship", "Type", Type);
}

std::string VbaProjectPart(const TztZipPackage& Package)
{
    // Throws when the package names no main part; only a missing VBA relationship gives the empty
    // result.
    const std::string main = MainPart(Package);
    // The node lives in its document: the document must outlive it.
    const pugi::xml_document relationships = ReadRelationships(Package, main);
    const pugi::xml_node vba = FindRelationship(relationships, VbaProjectRelation);
    return vba ? ResolveTarget(main, vba.attribute("Target").value()) : std::string();
}

std::string ContentType(const pugi::xml_document& Types, const std::string& Part)
{
    // An Override for the exact part takes precedence over the Default of its extension, so it is
    // searched first. Part names in the content types start with "/", which Part lacks.
    for (const pugi::xml_node element : Types.document_element().children("Override"))
        if (SameText(element.attribute("PartName").value(), "/" + Part))
            return element.attribute("ContentType").value();
    const std::string ext = ExtractFileExt(Part);
    // The extension is compared without its dot, ".xml" as "xml". The test for an empty one must
    // come first, as substr(1) would throw on it.
    for (const pugi::xml_node element : Types.document_element().children("Default"))
        if (!ext.empty() && SameText(element.attribute("Extension").value(), ext.substr(1)))
            return element.attribute("ContentType").value();
    return std::string();
}

void SetContentType(pugi::xml_document& Types, const std::string& Part, const std::string& Type)
{
    pugi::xml_node root = Types.document_element();
    for (pugi::xml_node element = root.child("Override"); element;) {
        // The next sibling is taken before the removal, which destroys the element and its links.
        // All overrides of the part go, so that at most one remains afterwards.
        const pugi::xml_node next = element.next_sibling("Override");
        if (SameText(element.attribute("PartName").value(), "/" + Part))
            root.remove_child(element);
        element = next;
    }
    // Default entries are untouched, so with an empty Type the part falls back to the type of its
    // extension, if one is listed.
    if (Type.empty())
        return;
    pugi::xml_node added = root.append_child("Override");
    added.append_attribute("PartName") = ("/" + Part).c_str();
    added.append_attribute("ContentType") = Type.c_str();
}

std::string PrefixOf(const pugi::xml_node& Root, const char* Namespace)
{
    for (const pugi::xml_attribute attribute : Root.attributes()) {
        const std::string name = attribute.name();
        // Only prefixed declarations count: "xmlns:p" gives "p" after its six leading characters,
        // while a default "xmlns" has no prefix to return. With several prefixes for one namespace
        // the first is used.
        if (name.rfind("xmlns:", 0) == 0 && std::strcmp(attribute.value(), Namespace) == 0)
            return name.substr(6);
    }
    return {};
}

} // namespace OpenXml
