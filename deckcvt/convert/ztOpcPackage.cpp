/*
 * Maps part names to ZIP entries through one libzip handle owned by the object; the XML and
 * relationship lookups are built on Read. Changes are only queued in libzip, their bytes held in
 * written_, until Save closes the archive, which writes the file, and reopens it read-only. A
 * writable object therefore serves one round of edits, and without Save the destructor drops them.
 */
#include "deckcvt/convert/ztOpcPackage.h"

#include <zip.h>

#include <sstream>
#include <stdexcept>

namespace {

constexpr const char* OfficeDocumentType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

std::string ZipErrorText(int Code)
{
    // The message belongs to the error object, so it is copied into a string before zip_error_fini
    // releases it.
    zip_error_t error;
    zip_error_init_with_code(&error, Code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

} // namespace

std::string ResolvePartName(const std::string& Base, const std::string& Target)
{
    std::vector<std::string> parts;
    std::string path = Target;
    if (!path.empty() && path.front() == '/') {
        path.erase(0, 1);
    } else {
        // A Base without a folder, such as "" for the package itself, leaves Target relative to
        // the root.
        const size_t slash = Base.rfind('/');
        if (slash != std::string::npos)
            path = Base.substr(0, slash + 1) + path;
    }
    std::istringstream in(path);
    for (std::string step; std::getline(in, step, '/');) {
        if (step.empty() || step == ".")
            continue;
        // From "ppt/slides/slide1.xml", "../slideLayouts/slideLayout2.xml" pushes "ppt" and
        // "slides", drops "slides" here and ends as "ppt/slideLayouts/slideLayout2.xml". A ".."
        // above the root is ignored.
        if (step == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(step);
    }
    std::string name;
    for (const auto& part : parts)
        name += (name.empty() ? "" : "/") + part;
    return name;
}

TztOpcPackage::TztOpcPackage(const std::string& Path, bool Writable) : path_(Path)
{
    int error = 0;
    // Without ZIP_CREATE a missing file is an error in both modes rather than a new archive.
    zip_ = zip_open(Path.c_str(), Writable ? 0 : ZIP_RDONLY, &error);
    if (!zip_)
        throw std::runtime_error("\"" + Path + "\" is not a readable package: " + ZipErrorText(error));
}

TztOpcPackage::~TztOpcPackage()
{
    // Discarding closes the archive without writing. It runs before the members are destroyed, so
    // queued sources never outlive their buffers in written_.
    if (zip_)
        zip_discard(zip_);
}

bool TztOpcPackage::Has(const std::string& Part) const
{
    return zip_name_locate(zip_, Part.c_str(), 0) >= 0;
}

std::vector<std::string> TztOpcPackage::Parts() const
{
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), 0))
            names.emplace_back(name);
    return names;
}

std::string TztOpcPackage::Read(const std::string& Part, size_t MaxSize) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip_, Part.c_str(), 0, &st) != 0)
        throw std::runtime_error("the package has no part \"" + Part + "\"");
    // The size is checked before the buffer is allocated, so an oversized entry costs no memory.
    if (st.size > MaxSize)
        throw std::runtime_error("the part \"" + Part + "\" is too large");
    zip_file_t* file = zip_fopen(zip_, Part.c_str(), 0);
    if (!file)
        throw std::runtime_error("the part \"" + Part + "\" cannot be read: " + zip_strerror(zip_));
    std::string bytes(static_cast<size_t>(st.size), '\0');
    const zip_int64_t got = bytes.empty() ? 0 : zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    // A short read and a failed one (-1) both differ from the expected size; an empty part passes
    // with 0.
    if (got != static_cast<zip_int64_t>(bytes.size()))
        throw std::runtime_error("the part \"" + Part + "\" is damaged");
    return bytes;
}

std::unique_ptr<pugi::xml_document> TztOpcPackage::ReadXml(const std::string& Part) const
{
    const std::string bytes = Read(Part);
    auto xml = std::make_unique<pugi::xml_document>();
    // The parser copies the buffer, so bytes may go when this returns. The declaration is kept as
    // a node so that WriteXml can save it again.
    const pugi::xml_parse_result parsed = xml->load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_declaration);
    if (!parsed)
        throw std::runtime_error("the part \"" + Part + "\" is not XML: " + parsed.description());
    return xml;
}

std::string TztOpcPackage::RelationshipPart(const std::string& Part)
{
    const size_t slash = Part.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : Part.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? Part : Part.substr(slash + 1);
    // An empty Part gives "_rels/.rels", the package's own relationships.
    return folder + "_rels/" + name + ".rels";
}

std::vector<TztRelationship> TztOpcPackage::Relationships(const std::string& Part) const
{
    std::vector<TztRelationship> found;
    const std::string rels = RelationshipPart(Part);
    if (!Has(rels))
        return found;
    const auto xml = ReadXml(rels);
    for (const pugi::xml_node rel : xml->document_element().children("Relationship")) {
        TztRelationship item;
        item.Id = rel.attribute("Id").value();
        item.Type = rel.attribute("Type").value();
        item.External = std::string(rel.attribute("TargetMode").value()) == "External";
        const std::string target = rel.attribute("Target").value();
        // An external target is a link, not a part name, so resolving it would mangle it.
        item.Target = item.External ? target : ResolvePartName(Part, target);
        found.push_back(std::move(item));
    }
    return found;
}

std::string TztOpcPackage::MainPart() const
{
    for (const auto& rel : Relationships(""))
        if (rel.Type == OfficeDocumentType && !rel.External)
            return rel.Target;
    return {};
}

void TztOpcPackage::Write(const std::string& Part, std::string Bytes)
{
    // libzip reads the buffer only when the archive is closed and is told not to free it (last
    // argument 0). Each string has its own allocation, so its bytes stay put while the vector
    // grows.
    written_.push_back(std::make_unique<std::string>(std::move(Bytes)));
    const std::string& kept = *written_.back();
    zip_source_t* source = zip_source_buffer(zip_, kept.data(), kept.size(), 0);
    if (!source || zip_file_add(zip_, Part.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        // zip_file_add takes over the source only on success; after a failure it must be freed
        // here.
        if (source)
            zip_source_free(source);
        throw std::runtime_error("the part \"" + Part + "\" cannot be written: " + zip_strerror(zip_));
    }
}

void TztOpcPackage::WriteXml(const std::string& Part, const pugi::xml_document& Xml)
{
    std::ostringstream out;
    Xml.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    Write(Part, out.str());
}

void TztOpcPackage::Save()
{
    // A failed close leaves the handle open, and the destructor still discards it.
    if (zip_close(zip_) != 0)
        throw std::runtime_error("\"" + path_ + "\" cannot be written: " + zip_strerror(zip_));
    // The closed handle is gone, so it is cleared before the reopening can throw; otherwise the
    // destructor would discard it again. The buffers may go only now that the close has read them.
    zip_ = nullptr;
    written_.clear();
    int error = 0;
    zip_ = zip_open(path_.c_str(), ZIP_RDONLY, &error); // keeps the object readable
    if (!zip_)
        throw std::runtime_error("\"" + path_ + "\" cannot be read again: " + ZipErrorText(error));
}
