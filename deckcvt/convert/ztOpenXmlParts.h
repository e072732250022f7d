#pragma once
// The parts of an Open XML package that say what the package holds: the content types, the
// relationships and the main part, read and edited as XML documents.
#include "deckcvt/convert/ztZipPackage.h"

#include <pugixml.hpp>
#include <string>
#include <vector>

namespace OpenXml {

struct TztRelationship {
    std::string Id;
    std::string Type;   // the relationship type's full URI
    std::string Target; // the part name (without a leading "/") for an internal target, else as written
    bool External = false;
};

inline constexpr const char* ContentTypesPart = "[Content_Types].xml";
inline constexpr const char* OfficeDocumentRelation =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char* PresentationType =
    "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
inline constexpr const char* MacroPresentationType = "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml";
inline constexpr const char* VbaProjectRelation = "http://schemas.microsoft.com/office/2006/relationships/vbaProject";
inline constexpr const char* VbaProjectType = "application/vnd.ms-office.vbaProject";

// An element's name without its namespace prefix.
const char* LocalName(const pugi::xml_node& Node);
// The value of Node's attribute Name in a namespace ("r:id" for "id"), whatever its prefix; empty
// when it has none.
std::string PrefixedAttribute(const pugi::xml_node& Node, const char* Name);

// The part Name parsed as XML, its declaration kept; throws std::runtime_error when it is
// missing, large or not well-formed.
pugi::xml_document ReadXml(const TztZipPackage& Package, const std::string& Name);
// Stores Document as the part Name.
void WriteXml(TztZipPackage& Package, const std::string& Name, const pugi::xml_document& Document);

// The package's main part name (without a leading "/") from its root relationships; throws
// std::runtime_error when it names none.
std::string MainPart(const TztZipPackage& Package);
// The relationships part of Part ("ppt/presentation.xml" gives "ppt/_rels/presentation.xml.rels").
std::string RelationshipsPart(const std::string& Part);
// The relationships of Part as a document; an empty list when Part has none.
pugi::xml_document ReadRelationships(const TztZipPackage& Package, const std::string& Part);
// The relationships of Part ("" for the package's own), their internal targets resolved to part
// names; none when Part has no relationships part.
std::vector<TztRelationship> Relationships(const TztZipPackage& Package, const std::string& Part);
// The part name (without a leading "/") that Target, a relationship target of Part, names.
std::string ResolveTarget(const std::string& Part, const std::string& Target);
// The relationship of type Type in Rels; empty when there is none.
pugi::xml_node FindRelationship(const pugi::xml_document& Rels, const char* Type);
// The slide parts of the presentation whose main part is Main, in its slide list's order; those
// missing from the package are left out.
std::vector<std::string> SlideParts(const TztZipPackage& Package, const std::string& Main);
// The part holding the VBA project of the package's main part; empty when there is none.
std::string VbaProjectPart(const TztZipPackage& Package);

// The prefix Root declares for Namespace ("p" for "xmlns:p"); empty when it declares none.
std::string PrefixOf(const pugi::xml_node& Root, const char* Namespace);

// The content type Types gives the part Part (without a leading "/"); empty when none.
std::string ContentType(const pugi::xml_document& Types, const std::string& Part);
// Gives Part its own content type Type in Types, or none when Type is empty.
void SetContentType(pugi::xml_document& Types, const std::string& Part, const std::string& Type);

} // namespace OpenXml
