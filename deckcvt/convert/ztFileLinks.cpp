/*
 * Repairs file links in a saved Open XML package by using the ".ppt" it came from as the
 * reference. The source's file targets are collected first; then each relationship part is read,
 * and a target is rewritten only when resolving it against the source's folder yields one of those
 * collected. The package is saved once, at the end, and only if a part changed.
 */
#include "deckcvt/convert/ztFileLinks.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/convert/ztOpenXmlParts.h"
#include "deckcvt/convert/ztPptRecords.h"
#include "platform/ztNames.h"

#include <filesystem>
#include <set>
#include <stdexcept>

namespace {

constexpr const char* FileScheme = "file://";

// The source's link targets that are files, as "file://" URLs.
std::set<std::string> SourceFileLinks(const std::string& Source)
{
    std::set<std::string> files;
    for (const auto& [id, target] : PptHyperlinkTargets(TztPptRecords(Source)))
        if (target.rfind(FileScheme, 0) == 0)
            files.insert(target);
    return files;
}

} // namespace

void MendFileLinks(const std::string& Written, const std::string& Source)
{
    if (!SameText(ExtractFileExt(Source), ".ppt") || SameText(ExtractFileExt(Written), ".ppt"))
        return;
    try {
        const std::set<std::string> files = SourceFileLinks(Source);
        if (files.empty())
            return;
        // Made absolute because the collected targets are compared as whole strings; a relative
        // folder would produce paths that match none of them.
        const std::filesystem::path folder = std::filesystem::absolute(Source).parent_path();
        TztZipPackage package(Written, true);
        if (!package.Valid())
            return;
        bool changed = false;
        for (const std::string& part : package.Parts()) {
            if (part.size() < 5 || part.compare(part.size() - 5, 5, ".rels") != 0)
                continue;
            pugi::xml_document rels = OpenXml::ReadXml(package, part);
            bool mended = false;
            for (pugi::xml_node relation : rels.document_element().children("Relationship")) {
                const std::string target = relation.attribute("Target").value();
                const std::string prefix = std::string(FileScheme) + "/";
                // A target the source holds in this very form is already right and must not be
                // resolved a second time.
                if (target.rfind(prefix, 0) != 0 || files.count(target))
                    continue;
                const std::string meant =
                    FileScheme + (folder / target.substr(prefix.size())).lexically_normal().generic_string();
                // Without an exact match the link stays as it is, since nothing shows what it was
                // in the source.
                if (files.count(meant)) {
                    relation.attribute("Target") = meant.c_str();
                    mended = true;
                }
            }
            if (mended) {
                OpenXml::WriteXml(package, part, rels);
                changed = true;
            }
        }
        if (changed)
            package.Save();
    } catch (const std::runtime_error&) {
        // Left as the engine wrote it; the written-file check judges it.
    }
}
