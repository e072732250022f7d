#pragma once
// An Open XML package (".pptx", ".pptm") read and edited through libzip, its XML parts through
// pugixml: parts by name, a part's relationships with their targets resolved to part names, and
// parts replaced or added, written back in one step by Save.
#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

struct zip;

struct TztRelationship {
    std::string Id;
    std::string Type;   // the relationship type's full URI
    std::string Target; // a part name without the leading "/" for an internal target, else as written
    bool External = false;
};

class TztOpcPackage {
public:
    // Opens the package; Writable allows Replace and Save. Throws std::runtime_error with the reason
    // when the file is not a ZIP package.
    explicit TztOpcPackage(const std::string& Path, bool Writable = false);
    ~TztOpcPackage();
    TztOpcPackage(const TztOpcPackage&) = delete;
    TztOpcPackage& operator=(const TztOpcPackage&) = delete;

    bool Has(const std::string& Part) const;
    // Every part name, in the package's order.
    std::vector<std::string> Parts() const;
    // The part's bytes, at most MaxSize; throws std::runtime_error when it is missing, larger or unreadable.
    std::string Read(const std::string& Part, size_t MaxSize = DefaultMaxPart) const;
    // The part parsed as XML; throws std::runtime_error when it is missing or not XML.
    std::unique_ptr<pugi::xml_document> ReadXml(const std::string& Part) const;
    // The relationships of Part ("" for the package's own); none when it has no relationship part.
    std::vector<TztRelationship> Relationships(const std::string& Part) const;
    // The name of the relationship part of Part.
    static std::string RelationshipPart(const std::string& Part);
    // The main part named by the package's officeDocument relationship; empty when there is none.
    std::string MainPart() const;

    // Replaces or adds a part with Bytes; the package changes on Save.
    void Write(const std::string& Part, std::string Bytes);
    void WriteXml(const std::string& Part, const pugi::xml_document& Xml);
    // Writes the changes into the file; throws std::runtime_error when it cannot.
    void Save();

    static constexpr size_t DefaultMaxPart = 64u << 20;

private:
    zip* zip_ = nullptr;
    std::string path_;
    std::vector<std::unique_ptr<std::string>> written_; // kept alive until Save
};

// A part name relative to the folder of Base resolved ("../media/a.wav" from "ppt/slides/slide1.xml"
// gives "ppt/media/a.wav"); a target starting with "/" is taken from the package's root.
std::string ResolvePartName(const std::string& Base, const std::string& Target);
