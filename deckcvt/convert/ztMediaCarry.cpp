#include "deckcvt/convert/ztMediaCarry.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/base/ztTextLines.h"
#include "deckcvt/convert/ztHostPaths.h"
#include "deckcvt/convert/ztOpenXmlParts.h"
#include "deckcvt/convert/ztPptMedia.h"
#include "deckcvt/convert/ztTargetFile.h"
#include "platform/ztNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint64_t MaxMedia = 1024ull << 20;
constexpr int MaxNames = 1000;

// A medium of the source: where it is and what it is.
struct TztSourceMedium {
    size_t Slide = 0;
    bool Video = false;
    std::string Name;  // the file name of the part, or of the linked file
    std::string Part;  // the part holding it; empty for a link
    std::string Link;  // the linked file, as the source names it
    std::string Poster; // the part of the picture its frame shows; empty when none
    TztPptMedia Frame; // Slide and place only
};

using OpenXml::LocalName;

// The relationship id of a media element or picture ("r:link" or "r:embed", whatever the prefix).
std::string MediaReference(const pugi::xml_node& Element)
{
    const std::string link = OpenXml::PrefixedAttribute(Element, "link");
    return link.empty() ? OpenXml::PrefixedAttribute(Element, "embed") : link;
}

// The picture frame that holds the media element Element.
pugi::xml_node FrameOf(pugi::xml_node Element)
{
    while (Element && std::strcmp(LocalName(Element), "pic") != 0)
        Element = Element.parent();
    return Element;
}

// The frame of Shape, from EMU (914400 to the inch) to master units (576).
void PlaceOf(const pugi::xml_node& Shape, TztPptMedia& Frame)
{
    const pugi::xpath_node xfrm = Shape.select_node("*[local-name()='spPr']/*[local-name()='xfrm']");
    const pugi::xml_node off = xfrm.node().select_node("*[local-name()='off']").node();
    const pugi::xml_node ext = xfrm.node().select_node("*[local-name()='ext']").node();
    const auto units = [](const pugi::xml_attribute& emu) { return static_cast<int32_t>(emu.as_llong() * 576 / 914400); };
    Frame.Left = units(off.attribute("x"));
    Frame.Top = units(off.attribute("y"));
    Frame.Right = Frame.Left + units(ext.attribute("cx"));
    Frame.Bottom = Frame.Top + units(ext.attribute("cy"));
}

// Every sound and video on the slides of the package, in slide order.
std::vector<TztSourceMedium> SourceMedia(const TztZipPackage& Package)
{
    std::vector<TztSourceMedium> media;
    const std::vector<std::string> slides = OpenXml::SlideParts(Package, OpenXml::MainPart(Package));
    for (size_t slide = 0; slide < slides.size(); ++slide) {
        const auto xml = OpenXml::ReadXml(Package, slides[slide]);
        const std::vector<OpenXml::TztRelationship> rels = OpenXml::Relationships(Package, slides[slide]);
        for (const pugi::xpath_node found : xml.select_nodes(
                 "//*[local-name()='nvPr']/*[local-name()='audioFile' or local-name()='wavAudioFile' or "
                 "local-name()='videoFile' or local-name()='quickTimeFile']")) {
            const std::string id = MediaReference(found.node());
            const pugi::xml_node frame = FrameOf(found.node());
            const std::string poster = MediaReference(frame.select_node(".//*[local-name()='blip']").node());
            const auto rel = std::find_if(rels.begin(), rels.end(), [&](const auto& item) { return item.Id == id; });
            if (rel == rels.end())
                continue;
            TztSourceMedium medium;
            medium.Slide = slide;
            medium.Video = std::strstr(LocalName(found.node()), "udio") == nullptr;
            (rel->External ? medium.Link : medium.Part) = rel->Target;
            const std::string local = rel->External ? LinkedLocalPath(rel->Target) : rel->Target;
            medium.Name = ExtractFileName(local.empty() ? rel->Target : local);
            for (const OpenXml::TztRelationship& picture : rels)
                if (picture.Id == poster && !picture.External)
                    medium.Poster = picture.Target;
            medium.Frame.Slide = slide;
            PlaceOf(frame, medium.Frame);
            media.push_back(std::move(medium));
        }
    }
    return media;
}

bool IsWav(const std::string& Name, const std::string& Bytes)
{
    return SameText(ExtractFileExt(Name), ".wav") && IsWavBytes(Bytes);
}

// The file at Path is a regular file holding exactly Bytes.
bool HoldsBytes(const std::string& Path, const std::string& Bytes)
{
    struct stat st {};
    if (lstat(Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != Bytes.size())
        return false;
    std::ifstream in(Path, std::ios::binary);
    std::string found(Bytes.size(), '\0');
    in.read(found.data(), static_cast<std::streamsize>(found.size()));
    return in.gcount() == static_cast<std::streamsize>(found.size()) && found == Bytes;
}

// The Number-th name for Name: "clip.avi", "clip-2.avi", "clip-3.avi" ...
std::string NumberedName(const std::string& Name, int Number)
{
    const std::string ext = ExtractFileExt(Name);
    return Number == 1 ? Name : Name.substr(0, Name.size() - ext.size()) + "-" + std::to_string(Number) + ext;
}

// The copies a job made: removed again, with the folder when the job made it, unless kept.
class TztMediaCopies {
public:
    explicit TztMediaCopies(std::string Folder) : folder_(std::move(Folder)) {}
    ~TztMediaCopies()
    {
        if (kept_)
            return;
        for (const std::string& file : files_)
            unlink(file.c_str());
        if (madeFolder_)
            rmdir(folder_.c_str()); // only while empty: another job may have put its copies there meanwhile
    }
    TztMediaCopies(const TztMediaCopies&) = delete;
    TztMediaCopies& operator=(const TztMediaCopies&) = delete;

    void MadeFolder() { madeFolder_ = true; }
    void Made(const std::string& File) { files_.push_back(File); }
    void Keep() { kept_ = true; }

private:
    std::string folder_;
    std::vector<std::string> files_;
    bool madeFolder_ = false;
    bool kept_ = false;
};

// Makes Folder (Target's media folder) unless it is there; throws when something else holds its name.
void MakeMediaFolder(const std::string& Folder, const std::string& Target, TztMediaCopies& Copies)
{
    struct stat st {};
    const std::string path = Folder.substr(0, Folder.size() - 1); // without its last "/"
    if (mkdir(path.c_str(), 0777) == 0) {
        Copies.MadeFolder();
        return;
    }
    if (errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return;
    const std::string reason = errno == EEXIST ? "something other than a folder has its name" : std::strerror(errno);
    throw std::runtime_error("The sounds and videos of \"" + ExtractFileName(Target) + "\" cannot be copied into \"" +
                             Folder + "\": " + reason + ".");
}

// Puts Bytes into Folder as Name, or as the first of its numbered names that is free or already
// holds the same bytes; returns the name used. Never replaces a file.
std::string PlaceMedium(const std::string& Folder, const std::string& Name, const std::string& Bytes,
                        TztMediaCopies& Copies)
{
    int number = 1;
    const auto next = [&]() -> std::string {
        for (; number <= MaxNames; ++number) {
            struct stat st {};
            const std::string path = Folder + NumberedName(Name, number);
            if (lstat(path.c_str(), &st) != 0 || HoldsBytes(path, Bytes))
                return path;
        }
        throw std::runtime_error("every name from \"" + NumberedName(Name, 1) + "\" to \"" +
                                 NumberedName(Name, MaxNames) + "\" is taken in \"" + Folder + "\"");
    };
    std::string path = next();
    if (HoldsBytes(path, Bytes))
        return ExtractFileName(path);
    TztTargetFile file(path);
    file.Fill(
        [&](const std::string& temp) {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
            if (!out.flush())
                throw std::runtime_error("\"" + temp + "\" cannot be written");
        },
        "\"" + path + "\" cannot be written");
    // Another program may take the name meanwhile: then the next one, or that file when it holds the same.
    std::string same;
    const std::string placed = file.Commit([&](const std::string& taken) {
        if (HoldsBytes(taken, Bytes)) {
            same = taken;
            return std::string();
        }
        ++number;
        return next();
    });
    if (placed.empty())
        return ExtractFileName(same);
    Copies.Made(placed);
    chmod(placed.c_str(), 0666 & ~ProcessUmask());
    return ExtractFileName(placed);
}

} // namespace

std::vector<std::string> CarryMediaIntoPpt(const std::string& Source, const std::string& Written, const std::string& Target)
{
    std::vector<std::string> notes;
    const TztZipPackage package(Source);
    std::vector<TztSourceMedium> media;
    if (!package.Valid())
        return notes;
    try {
        media = SourceMedia(package);
    } catch (const std::runtime_error&) {
        return notes; // the engine read the file its own way; its slides are not this reader's
    }
    if (media.empty())
        return notes;
    const std::string folder = ExtractFilePath(Target) + MediaFolderOf(Target);
    const std::vector<std::string> hostFolders = HostFolders();
    int linkedVideos = 0, linkedSounds = 0;
    std::vector<TztPptMedia> items;
    TztMediaCopies copies(folder); // removed again when the job fails here
    for (TztSourceMedium& medium : media) {
        TztPptMedia item = medium.Frame;
        item.Name = medium.Name;
        try {
            item.Poster = medium.Poster.empty() ? std::string() : package.Read(medium.Poster);
        } catch (const std::runtime_error&) {
            // A frame without its picture still plays its medium.
        }
        const char* kind = medium.Video ? "video" : "sound";
        const bool web = medium.Link.find("://") != std::string::npos && medium.Link.rfind("file:", 0) != 0;
        if (web) {
            item.Link = medium.Link;
        } else if (!medium.Link.empty()) {
            // A relative link names a file beside the source, written as a file URL's path is.
            const std::string link = LinkedLocalPath(medium.Link.front() == '/' || medium.Link.rfind("file:", 0) == 0
                                                         ? medium.Link
                                                         : "file:" + ExtractFilePath(Source) + medium.Link);
            if (link.empty() || LinksIntoHost(link, hostFolders)) {
                notes.push_back(std::string("The ") + kind + " \"" + medium.Name + "\" the source links to was not kept.");
                continue;
            }
            item.Link = link;
        } else {
            std::string bytes;
            try {
                bytes = package.Read(medium.Part, MaxMedia);
            } catch (const std::runtime_error& error) {
                throw std::runtime_error(std::string("The ") + kind + " \"" + medium.Name +
                                         "\" could not be carried into the .ppt file: " + error.what() + ".");
            }
            if (bytes.empty()) {
                notes.push_back(std::string("The ") + kind + " \"" + medium.Name + "\" was not kept: the source holds it empty.");
                continue;
            }
            if (IsWav(medium.Name, bytes)) {
                item.Sound = std::move(bytes);
            } else {
                if (linkedVideos + linkedSounds == 0)
                    MakeMediaFolder(folder, Target, copies);
                try {
                    item.Link = MediaFolderOf(Target) + PlaceMedium(folder, medium.Name, bytes, copies);
                } catch (const std::runtime_error& error) {
                    throw std::runtime_error(std::string("The ") + kind + " \"" + medium.Name +
                                             "\" could not be copied beside the converted file: " + error.what() + ".");
                }
                ++(medium.Video ? linkedVideos : linkedSounds);
            }
        }
        items.push_back(std::move(item));
    }
    try {
        TztPptDocument document(Written);
        AddPptMedia(document, items);
        document.Save(Written);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string("The sounds and videos could not be put into the .ppt file: ") +
                                 error.what() + ".");
    }
    copies.Keep();
    if (linkedVideos + linkedSounds > 0) {
        const std::string what = linkedVideos == 0 ? CountedText(linkedSounds, "sound", "sounds")
                               : linkedSounds == 0 ? CountedText(linkedVideos, "video", "videos")
                                                   : CountedText(linkedVideos, "video", "videos") + " and " +
                                                         CountedText(linkedSounds, "sound", "sounds");
        notes.insert(notes.begin(), what + (linkedVideos + linkedSounds == 1 ? " was" : " were") +
                                        " linked beside the target (in \"" + MediaFolderOf(Target) +
                                        "\"), not embedded.");
    }
    return notes;
}
