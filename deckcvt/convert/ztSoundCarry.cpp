/*
 * Turns external media links that point into the host's folders into parts of the package.
 * CarryHostMedia walks the relationship parts, takes the bytes for each such link from the
 * source's sounds or else from the linked file, stores them under ppt/media/ and rewrites the
 * relationship, then the media elements of the part that owns it. One map from host path to media
 * part serves the whole run, so a file linked from several slides is stored once. Content types
 * are added last, when that map is complete, and then the package is saved.
 */
#include "deckcvt/convert/ztSoundCarry.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/convert/ztHostPaths.h"
#include "deckcvt/convert/ztOpenXmlParts.h"
#include "deckcvt/convert/ztPptRecords.h"
#include "platform/ztNames.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

// 1 GiB, the largest linked file ReadFile accepts. Sounds taken from the source's own collection
// do not pass through this limit.
constexpr size_t MaxMedia = 1024u << 20;

// Media and pictures are what the engine writes out of a document into its own folders.
bool IsCarried(const std::string& Type)
{
    // Only the last segment of the relationship type counts, so one ending in
    // "/relationships/audio" gives "audio" whatever namespace comes before it. Without a slash,
    // rfind returns npos, adding 1 wraps to 0, and the whole text is compared.
    const std::string kind = Type.substr(Type.rfind('/') + 1);
    return kind == "audio" || kind == "video" || kind == "media" || kind == "image";
}

std::string Lower(std::string Text)
{
    // tolower is undefined for negative values other than EOF, and a plain char above 127 may be
    // negative; hence the unsigned char parameter.
    std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char c) { return std::tolower(c); });
    return Text;
}

// Ext comes without its dot and in either case: "WAV" gives "audio/wav". An unlisted or empty
// extension gets the general binary type instead of failing.
std::string ContentTypeOf(const std::string& Ext)
{
    static const std::map<std::string, std::string> types = {
        {"wav", "audio/wav"},         {"mp3", "audio/mpeg"},       {"mid", "audio/midi"},
        {"midi", "audio/midi"},       {"wma", "audio/x-ms-wma"},   {"aif", "audio/aiff"},
        {"aiff", "audio/aiff"},       {"m4a", "audio/mp4"},        {"mp4", "video/mp4"},
        {"avi", "video/x-msvideo"},   {"wmv", "video/x-ms-wmv"},   {"mov", "video/quicktime"},
        {"mpg", "video/mpeg"},        {"mpeg", "video/mpeg"},      {"png", "image/png"},
        {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},      {"gif", "image/gif"},
        {"bmp", "image/bmp"},         {"tif", "image/tiff"},       {"tiff", "image/tiff"},
        {"emf", "image/x-emf"},       {"wmf", "image/x-wmf"},      {"svg", "image/svg+xml"}};
    const auto it = types.find(Lower(Ext));
    return it == types.end() ? "application/octet-stream" : it->second;
}

// The relationship target that leads from the part Source to the part Target.
std::string RelativeTarget(const std::string& Source, const std::string& Target)
{
    std::vector<std::string> from, to;
    const auto split = [](const std::string& path, std::vector<std::string>& steps) {
        std::istringstream in(path);
        for (std::string step; std::getline(in, step, '/');)
            steps.push_back(step);
    };
    split(Source, from);
    split(Target, to);
    from.pop_back(); // the source's own name
    size_t common = 0;
    // Stops one step short of Target's end, so its file name never counts as a shared folder. From
    // "ppt/slides/slide1.xml" to "ppt/media/a.wav" only "ppt" is shared: one "../" leaves
    // "slides", and the rest makes "../media/a.wav".
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common])
        ++common;
    std::string path;
    for (size_t i = common; i < from.size(); ++i)
        path += "../";
    for (size_t i = common; i < to.size(); ++i)
        path += to[i] + (i + 1 < to.size() ? "/" : "");
    return path;
}

// The part a relationship part belongs to ("ppt/slides/_rels/slide1.xml.rels" -> "ppt/slides/slide1.xml").
std::string SourceOfRelationships(const std::string& Rels)
{
    // 6 is the length of "_rels/" and 5 that of ".rels"; the caller has checked that both are
    // there. In the example above, folder is 11 and the text is 32 long, so 32 - 11 - 6 - 5 = 10
    // characters from position 17 give "slide1.xml".
    const size_t folder = Rels.rfind("_rels/");
    return Rels.substr(0, folder) + Rels.substr(folder + 6, Rels.size() - folder - 6 - 5);
}

// Reports failures as std::runtime_error; CarryHostMedia catches them per link and puts its own
// sentence in place of these short texts.
std::string ReadFile(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed seek makes tellg return -1, which must be caught before the size becomes a buffer
    // length. An empty file passes and gives an empty text.
    if (size < 0 || static_cast<uint64_t>(size) > MaxMedia)
        throw std::runtime_error("too large");
    in.seekg(0);
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), size);
    // A file that shrank after it was measured yields fewer bytes; without this check the part
    // would end in zero bytes.
    if (in.gcount() != size)
        throw std::runtime_error("unreadable");
    return bytes;
}

// A free part name in ppt/media/ for a file named Name.
std::string FreeMediaPart(const TztZipPackage& Package, const std::string& Name,
                          const std::map<std::string, std::string>& Taken)
{
    const std::string ext = ExtractFileExt(Name);
    const std::string stem = Name.substr(0, Name.size() - ext.size());
    // Numbers are tried until one is free: "chime.wav", then "chime-1.wav", "chime-2.wav". Host
    // files of the same name in different folders therefore get separate parts.
    for (int n = 0;; ++n) {
        const std::string part = "ppt/media/" + (n == 0 ? stem : stem + "-" + std::to_string(n)) + ext;
        const bool used = std::any_of(Taken.begin(), Taken.end(), [&](const auto& item) { return item.second == part; });
        if (!Package.Has(part) && !used)
            return part;
    }
}

void AddContentTypes(TztZipPackage& Package, const std::map<std::string, std::string>& Parts)
{
    auto types = OpenXml::ReadXml(Package, "[Content_Types].xml");
    pugi::xml_node root = types.document_element();
    // Each added entry is seen by the search for the next part, so two new ".wav" parts add one
    // Default between them. An extension the package already declares keeps its declared type.
    for (const auto& [path, part] : Parts) {
        const std::string ext = Lower(ExtractFileExt(part));
        bool known = false;
        for (const pugi::xml_node item : root.children()) {
            known = known || (std::string(item.name()) == "Default" && !ext.empty() &&
                              Lower(item.attribute("Extension").value()) == ext.substr(1)) ||
                    (std::string(item.name()) == "Override" && item.attribute("PartName").value() == "/" + part);
        }
        if (known)
            continue;
        // A Default entry is keyed by extension, so a part without one needs an Override that
        // names the part itself, with a leading slash.
        pugi::xml_node added = root.prepend_child(ext.empty() ? "Override" : "Default");
        if (ext.empty())
            added.append_attribute("PartName") = ("/" + part).c_str();
        else
            added.append_attribute("Extension") = ext.substr(1).c_str();
        added.append_attribute("ContentType") = ContentTypeOf(ext.empty() ? "" : ext.substr(1)).c_str();
    }
    OpenXml::WriteXml(Package, "[Content_Types].xml", types);
}

// The sounds a ".ppt" holds, by their lower-case file names (with and without the extension the
// collection gives); none for another kind of file or one that cannot be read.
std::map<std::string, std::string> SourceSounds(const std::string& Source)
{
    std::map<std::string, std::string> sounds;
    if (!SameText(ExtractFileExt(Source), ".ppt"))
        return sounds;
    // When reading fails partway, the sounds collected before the failure are kept and returned.
    try {
        const TztPptRecords document(Source);
        const auto collection = document.Child(document.DocumentRecord(), PptType::SoundCollection);
        if (!collection)
            return sounds;
        for (const TztPptRecord& sound : document.Children(*collection)) {
            // The last argument tells the two CString records of a sound apart: 0 for the name, 1
            // for the extension. A sound without a name or data is skipped; a missing extension
            // only costs it the second key.
            const auto name = document.Child(sound, PptType::CString, 0);
            const auto ext = document.Child(sound, PptType::CString, 1);
            const auto data = document.Child(sound, PptType::SoundData);
            if (!name || !data)
                continue;
            const std::string file = Lower(document.Text(*name));
            // emplace keeps the first entry of a key, so of two sounds with the same name the
            // earlier one wins. A name "Chime" with the extension text ".WAV" is found as "chime"
            // and as "chime.wav".
            sounds.emplace(file, document.Body(*data));
            if (ext)
                sounds.emplace(file + Lower(document.Text(*ext)), document.Body(*data));
        }
    } catch (const std::runtime_error&) {
        // The engine read the file; what this reader cannot, the linked files still give.
    }
    return sounds;
}

// A media element of Part (p14:media) that named one of Ids as a link now names it as embedded
// media: "r:link" becomes "r:embed". The older a:audioFile and a:videoFile keep "r:link", the only
// reference they have.
void EmbedMediaReferences(TztZipPackage& Package, const std::string& Part, const std::set<std::string>& Ids)
{
    if (!Package.Has(Part))
        return;
    auto xml = OpenXml::ReadXml(Package, Part);
    bool edited = false;
    // Matching by local name finds the element whatever prefix the part binds to its namespace.
    for (const pugi::xpath_node found : xml.select_nodes("//*[local-name()='media']")) {
        pugi::xml_node media = found.node();
        for (pugi::xml_attribute attribute : media.attributes()) {
            const std::string name = attribute.name();
            const size_t colon = name.find(':');
            if (colon == std::string::npos || name.substr(colon + 1) != "link" || !Ids.count(attribute.value()))
                continue;
            // The id is copied before the attribute is removed, because value() points into the
            // attribute's own storage.
            const std::string id = attribute.value();
            media.remove_attribute(attribute);
            media.append_attribute((name.substr(0, colon) + ":embed").c_str()) = id.c_str();
            edited = true;
            // The loop must end here: the attribute its iterator stood on is gone.
            break;
        }
    }
    if (edited)
        OpenXml::WriteXml(Package, Part, xml);
}

} // namespace

std::vector<std::string> CarryHostMedia(const std::string& File, const std::string& Source)
{
    const std::map<std::string, std::string> sounds = SourceSounds(Source);
    std::vector<std::string> lost;
    // The package changes only when it is saved, so a failure leaves the engine's file as it was
    // (and its links for the target check to refuse).
    try {
        TztZipPackage package(File, true);
        if (!package.Valid())
            throw std::runtime_error("it is not a complete ZIP package");
        const std::vector<std::string> folders = HostFolders();
        std::map<std::string, std::string> carried; // host file -> media part
        bool changed = false;
        for (const std::string& rels : package.Parts()) {
            // The length test comes first: on a shorter name size() - 5 would wrap and compare
            // would throw std::out_of_range, a logic_error that the handlers below do not catch.
            if (rels.size() < 5 || rels.compare(rels.size() - 5, 5, ".rels") != 0 || rels.find("_rels/") == std::string::npos)
                continue;
            auto xml = OpenXml::ReadXml(package, rels);
            bool edited = false;
            // Relationship ids are unique only within one relationship part, so this set starts
            // anew for each.
            std::set<std::string> embedded; // ids of the relationships made internal
            for (pugi::xml_node rel : xml.document_element().children("Relationship")) {
                const std::string target = rel.attribute("Target").value();
                if (std::string(rel.attribute("TargetMode").value()) != "External" || !IsCarried(rel.attribute("Type").value()) ||
                    !LinksIntoHost(target, folders))
                    continue;
                const std::string path = LinkedLocalPath(target);
                auto known = carried.find(path);
                if (known == carried.end()) {
                    try {
                        const std::string part = FreeMediaPart(package, ExtractFileName(path), carried);
                        // The source's sound is preferred even when the linked file exists, as
                        // that file may hold another document's sound of the same name.
                        const auto sound = sounds.find(Lower(ExtractFileName(path)));
                        package.Replace(part, sound != sounds.end() ? sound->second : ReadFile(path));
                        known = carried.emplace(path, part).first;
                    } catch (const std::runtime_error&) {
                        // Only this link is given up: it stays external, and the loop goes on with
                        // the others.
                        lost.push_back("The sound or picture \"" + ExtractFileName(path) +
                                       "\" could not be kept: the office engine no longer had it.");
                        continue;
                    }
                }
                rel.attribute("Target") = RelativeTarget(SourceOfRelationships(rels), known->second).c_str();
                // Without TargetMode a relationship is internal, which is the default. Left as
                // "External", the new relative path would not be taken as a part of the package.
                rel.remove_attribute("TargetMode");
                embedded.insert(rel.attribute("Id").value());
                edited = true;
            }
            if (edited) {
                OpenXml::WriteXml(package, rels, xml);
                EmbedMediaReferences(package, SourceOfRelationships(rels), embedded);
                changed = true;
            }
        }
        // With nothing carried the package is not saved, so the file stays as the engine wrote it.
        if (!changed)
            return lost;
        AddContentTypes(package, carried);
        package.Save();
    } catch (const std::runtime_error& error) {
        lost.push_back(std::string("The sounds the office engine linked to its own folders could not be put into "
                                   "the file: ") + error.what() + ".");
    }
    return lost;
}
