/*
 * Counts the same features in an Open XML package or a ".ppt" and returns them in one array type
 * indexed by TztFeature. CountPresentation chooses the reader by extension and puts the file's
 * name into its errors. CountOpenXml goes through the slide parts and lets CountSlide add to the
 * shared counts; CountPpt goes through the slide records, then the slide list's text, the notes
 * and the document's object list. Some features count once per slide, such as a transition or a
 * footer, others once per occurrence, such as links and pictures. A change to such a rule in one
 * reader needs its counterpart in the other, or equal presentations give different counts.
 */
#include "deckcvt/convert/ztFidelity.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/convert/ztOpenXmlParts.h"
#include "deckcvt/convert/ztPptRecords.h"
#include "platform/ztCompoundFile.h"
#include "platform/ztNames.h"


#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace {

// The order must be that of TztFeature, because FeatureName and FeatureByName turn a position into
// an enum value and back. A feature added to the enum but not here leaves a null pointer at the
// end, which FeatureByName would compare with a string.
const char* const FeatureNames[FeatureCount] = {"slides", "hidden", "notes",  "comments", "links",
                                                "trans",  "anim",   "footer", "number",   "date",
                                                "media",  "mlink",  "pict",   "ole",      "chart",
                                                "vba"};

// ---- Open XML ----

using OpenXml::LocalName;
using OpenXml::PrefixedAttribute;

// The last step of a relationship type ("slide", "notesSlide", "audio" ...).
std::string RelationKind(const OpenXml::TztRelationship& Relation)
{
    // A type ending in "/relationships/notesSlide" gives "notesSlide". Without a slash rfind
    // returns npos, and npos + 1 wraps to 0, so the whole type is kept.
    return Relation.Type.substr(Relation.Type.rfind('/') + 1);
}

// Every element below Root, depth first.
template <typename TVisit>
void EachElement(const pugi::xml_node& Root, TVisit Visit)
{
    // The walk uses parent and sibling links instead of recursion, so deep nesting costs no stack.
    // Root itself is not visited.
    for (pugi::xml_node node = Root.first_child(); node;) {
        if (node.type() == pugi::node_element)
            Visit(node);
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs from a finished branch to the nearest ancestor with a next sibling. The test
        // against Root keeps the walk from going on into Root's own siblings.
        while (node && node != Root && !node.next_sibling())
            node = node.parent();
        if (!node || node == Root)
            break;
        node = node.next_sibling();
    }
}

template <typename TTest>
int CountWhere(const pugi::xml_node& Root, TTest Test)
{
    int count = 0;
    EachElement(Root, [&](const pugi::xml_node& node) { count += Test(node) ? 1 : 0; });
    return count;
}

std::string ElementText(const pugi::xml_node& Node)
{
    std::string text;
    EachElement(Node, [&](const pugi::xml_node& node) {
        if (std::strcmp(LocalName(node), "t") == 0)
            text += node.text().get();
    });
    return text;
}

bool Blank(const std::string& Text)
{
    // Empty text counts as blank too, since the search finds nothing in it.
    return Text.find_first_not_of(" \t\r\n\v") == std::string::npos;
}

// The placeholder type of a shape ("ftr", "body" ...); empty when it is no placeholder.
std::string PlaceholderType(const pugi::xml_node& Shape)
{
    for (const pugi::xml_node props : Shape.children()) {
        // The properties element is named after its shape, such as nvSpPr or nvPicPr, so the
        // prefix finds it for each kind.
        if (std::strncmp(LocalName(props), "nv", 2) != 0)
            continue;
        for (const pugi::xml_node nvPr : props.children())
            if (std::strcmp(LocalName(nvPr), "nvPr") == 0)
                for (const pugi::xml_node ph : nvPr.children())
                    if (std::strcmp(LocalName(ph), "ph") == 0) {
                        // The type attribute is optional: a ph with only an idx is taken as
                        // "body", which lets CountSlide find notes text in it.
                        const std::string type = ph.attribute("type").value();
                        return type.empty() ? "body" : type;
                    }
    }
    return {};
}

bool IsShape(const pugi::xml_node& Node)
{
    return std::strcmp(LocalName(Node), "sp") == 0;
}

bool HasPlaceholder(const pugi::xml_node& Root, const char* Type)
{
    return CountWhere(Root, [&](const pugi::xml_node& node) { return IsShape(node) && PlaceholderType(node) == Type; }) > 0;
}

std::string GraphicUri(const pugi::xml_node& Frame)
{
    std::string uri;
    EachElement(Frame, [&](const pugi::xml_node& node) {
        // The first graphicData in document order decides; one nested deeper does not replace it.
        if (uri.empty() && std::strcmp(LocalName(node), "graphicData") == 0)
            uri = node.attribute("uri").value();
    });
    return uri;
}

// A picture shape: not one that plays a sound or video, not the stand-in picture of an OLE object
// or of content another program may not read.
bool IsPicture(const pugi::xml_node& Node)
{
    if (std::strcmp(LocalName(Node), "pic") != 0)
        return false;
    for (pugi::xml_node up = Node.parent(); up; up = up.parent())
        if (std::strcmp(LocalName(up), "graphicFrame") == 0 || std::strcmp(LocalName(up), "Fallback") == 0)
            return false;
    // The media marks sit in the picture's nonvisual properties, below the pic element, so the
    // whole subtree is searched.
    return CountWhere(Node, [](const pugi::xml_node& node) {
               const char* name = LocalName(node);
               return std::strcmp(name, "videoFile") == 0 || std::strcmp(name, "audioFile") == 0 ||
                      std::strcmp(name, "wavAudioFile") == 0 || std::strcmp(name, "quickTimeFile") == 0 ||
                      std::strcmp(name, "media") == 0;
           }) == 0;
}

void CountSlide(const TztZipPackage& Package, const std::string& Part, TztFidelityCounts& Counts)
{
    const auto xml = OpenXml::ReadXml(Package, Part);
    const pugi::xml_node slide = xml.document_element();
    const std::string show = slide.attribute("show").value();
    // A missing attribute reads as an empty string and means the slide is shown; both spellings of
    // a false boolean hide it.
    if (show == "0" || show == "false")
        ++Counts[fHidden];
    // An empty transition, or one of speed only, is a plain cut: no transition at all.
    if (CountWhere(slide, [](const pugi::xml_node& node) {
            // A slide can hold its transition twice, as a Choice and as its Fallback; testing for
            // more than zero still counts the slide once. A timed advance alone is enough, as in
            // CountPpt.
            return std::strcmp(LocalName(node), "transition") == 0 &&
                   (node.find_child([](const pugi::xml_node& child) { return child.type() == pugi::node_element; }) ||
                    node.attribute("advTm"));
        }) > 0)
        ++Counts[fTransitions];
    // An effect's time node carries presetClass, while the root and the main sequence do not. A
    // slide with a bare timing tree is therefore not counted as animated.
    if (CountWhere(slide, [](const pugi::xml_node& node) {
            return std::strcmp(LocalName(node), "cTn") == 0 && node.attribute("presetClass");
        }) > 0)
        ++Counts[fAnimations];
    // A click or mouse-over of "Action: none" (a highlight or a sound only) is no link; a ".ppt"
    // stores it as an action of none too.
    Counts[fHyperlinks] += CountWhere(slide, [](const pugi::xml_node& node) {
        const char* name = LocalName(node);
        const std::string action = node.attribute("action").value();
        // A jump to the next slide has an empty relationship id and only an action, while a web
        // link has an id and often no action. Either one makes a link; an element with neither is
        // not counted.
        return (std::strcmp(name, "hlinkClick") == 0 || std::strcmp(name, "hlinkHover") == 0) &&
               action != "ppaction://noaction" && (!PrefixedAttribute(node, "id").empty() || !action.empty());
    });
    Counts[fFooters] += HasPlaceholder(slide, "ftr") ? 1 : 0;
    Counts[fNumbers] += HasPlaceholder(slide, "sldNum") ? 1 : 0;
    Counts[fDates] += HasPlaceholder(slide, "dt") ? 1 : 0;
    Counts[fPictures] += CountWhere(slide, IsPicture);
    EachElement(slide, [&](const pugi::xml_node& node) {
        if (std::strcmp(LocalName(node), "graphicFrame") != 0)
            return;
        const std::string uri = GraphicUri(node);
        // The kind is read from the last step of the URI. A table's URI matches neither test and
        // is counted nowhere.
        if (uri.find("/chart") != std::string::npos)
            ++Counts[fCharts];
        else if (uri.find("/ole") != std::string::npos)
            ++Counts[fOleObjects];
    });

    // A video is often related twice to the same part, once as "video" and once as "media"; the
    // set counts that target once. It is new for each slide, so a sound used on two slides counts
    // twice.
    std::set<std::string> media;
    for (const OpenXml::TztRelationship& rel : OpenXml::Relationships(Package, Part)) {
        const std::string kind = RelationKind(rel);
        // Only a part that is really in the package is read; an external or dangling target is
        // passed over and does not fail the count.
        if (kind == "notesSlide" && !rel.External && Package.Has(rel.Target)) {
            const auto notes = OpenXml::ReadXml(Package, rel.Target);
            bool text = false;
            EachElement(notes.document_element(), [&](const pugi::xml_node& node) {
                // A notes page can also hold the slide's image, a number or a date, so only text
                // in a body placeholder makes it count. Once true, text stays true.
                text = text || (IsShape(node) && PlaceholderType(node) == "body" && !Blank(ElementText(node)));
            });
            Counts[fNotes] += text ? 1 : 0;
        } else if (kind == "comments" && !rel.External && Package.Has(rel.Target)) {
            const auto comments = OpenXml::ReadXml(Package, rel.Target);
            for (const pugi::xml_node comment : comments.document_element().children())
                Counts[fComments] += std::strcmp(LocalName(comment), "cm") == 0 ? 1 : 0;
        } else if (kind == "audio" || kind == "video" || kind == "media") {
            if (media.insert(rel.Target).second)
                ++Counts[rel.External ? fMediaLinks : fMedia];
        }
    }
}

TztFidelityCounts CountOpenXml(const std::string& File)
{
    TztFidelityCounts counts{};
    const TztZipPackage package(File);
    if (!package.Valid())
        throw std::runtime_error("it is not a complete ZIP package");
    const std::string main = OpenXml::MainPart(package);
    // Throwing here keeps a broken package from passing as a presentation with no slides.
    if (main.empty() || !package.Has(main))
        throw std::runtime_error("it names no main part");
    // The macro project belongs to the main part, not to a slide, so it is looked up once for the
    // package.
    for (const OpenXml::TztRelationship& rel : OpenXml::Relationships(package, main))
        if (!rel.External && RelationKind(rel) == "vbaProject" && package.Has(rel.Target))
            counts[fVbaModules] += CountVbaModules(package.Read(rel.Target));
    for (const std::string& slide : OpenXml::SlideParts(package, main)) {
        ++counts[fSlides];
        CountSlide(package, slide, counts);
    }
    return counts;
}

// ---- PowerPoint 97-2003 ----

// The text of a TextCharsAtom (UTF-16) or TextBytesAtom (8-bit) has a visible character.
bool HasVisibleText(const TztPptRecords& Document, const TztPptRecord& Atom)
{
    const size_t step = Atom.Type == PptType::TextCharsAtom ? 2 : 1;
    // The bound drops an incomplete last character: a UTF-16 atom of 5 bytes is read at 0 and 2,
    // and the fifth byte is ignored.
    for (size_t at = 0; at + step <= Atom.Length; at += step) {
        const uint32_t c = Document.Number(Atom, at, step);
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != 0x0B)
            return true;
    }
    return false;
}

// A UTF-16 CString's text, its characters below 128 only (enough for a ProgID).
std::string AsciiString(const TztPptRecords& Document, const TztPptRecord& Atom)
{
    std::string text;
    for (size_t at = 0; at + 2 <= Atom.Length; at += 2)
        text += static_cast<char>(Document.Number(Atom, at, 2) & 0x7F);
    return text;
}

int PptVbaModules(const TztPptRecords& Document)
{
    int modules = 0;
    Document.Walk(Document.DocumentRecord(), [&](const TztPptRecord& record) {
        if (record.Type != PptType::VbaInfoAtom)
            return;
        // The atom holds no project itself, only the persist id of the storage record that does.
        // An id that leads nowhere, or to another record type, adds nothing.
        const std::optional<TztPptRecord> storage = Document.Persist(Document.Number(record, 0, 4));
        if (!storage || storage->Type != PptType::ExOleObjStg)
            return;
        try {
            modules += CountVbaModules(Document.StorageData(*storage));
        } catch (const std::runtime_error&) {
            // A project that cannot be unpacked has no module anyone could run.
        }
    });
    return modules;
}

void CountPptObjects(const TztPptRecords& Document, TztFidelityCounts& Counts)
{
    const std::optional<TztPptRecord> list = Document.Child(Document.DocumentRecord(), PptType::ExObjList);
    if (!list)
        return;
    // Objects are listed once for the whole document, so these counts do not come from the slide
    // walk in CountPpt.
    for (const TztPptRecord& object : Document.Children(*list)) {
        switch (object.Type) {
        // Only this type keeps its sound within the file. The movie, MIDI, CD and linked wave
        // types below refer to something outside it and count as links.
        case PptType::ExWavAudioEmbedded:
            ++Counts[fMedia];
            break;
        case PptType::ExAviMovie:
        case PptType::ExMciMovie:
        case PptType::ExMidiAudio:
        case PptType::ExCdAudio:
        case PptType::ExWavAudioLink:
            ++Counts[fMediaLinks];
            break;
        case PptType::ExOleEmbed:
        case PptType::ExOleLink:
        case PptType::ExOleControl: {
            const std::optional<TztPptRecord> progId = Document.Child(object, PptType::CString, 2);
            const std::string id = progId ? AsciiString(Document, *progId) : std::string();
            // rfind with position 0 is a prefix test, so the version at the end does not matter:
            // "Excel.Chart.8" is a chart, "Excel.Sheet.8" an OLE object. An object without a
            // ProgID counts as an OLE object.
            ++Counts[id.rfind("MSGraph.Chart", 0) == 0 || id.rfind("Excel.Chart", 0) == 0 ? fCharts : fOleObjects];
            break;
        }
        default:
            break;
        }
    }
}

// A shape (SpContainer) that shows a picture of the picture store, and is no OLE object nor a
// sound's or video's frame.
bool IsPptPicture(const TztPptRecords& Document, const TztPptRecord& Shape)
{
    const std::optional<TztPptRecord> sp = Document.Child(Shape, PptType::Sp);
    const std::optional<TztPptRecord> opt = Document.Child(Shape, PptType::Opt);
    const std::optional<TztPptRecord> data = Document.Child(Shape, PptType::ClientData);
    // The shape's flags follow its 4-byte id, hence offset 4. A sound's or video's frame refers to
    // the object list from its client data, which tells it from a plain picture even though it has
    // an image of its own.
    if (!sp || !opt || (Document.Number(*sp, 4, 4) & PptShape::OleFlag) || (data && Document.Child(*data, PptType::ExObjRefAtom)))
        return false;
    return Document.Property(*opt, PptShape::Picture).value_or(0) != 0;
}

// How deep time nodes nest below Record. A slide's timing always has its root and main sequence;
// an effect adds at least its click group below them.
constexpr int EffectDepth = 3;
int TimeNodeDepth(const TztPptRecords& Document, const TztPptRecord& Record, int Level = 0)
{
    int deepest = 0;
    // Level grows with each record level, not only with time nodes, and bounds the recursion when
    // a damaged file nests records very deeply.
    if (Level > 64)
        return deepest;
    for (const TztPptRecord& child : Document.Children(Record)) {
        const int below = TimeNodeDepth(Document, child, Level + 1);
        // Only a time node container adds to the depth; other records pass on what lies below
        // them. A click group in a main sequence in a root gives 1, 2 and then 3, which reaches
        // EffectDepth.
        deepest = std::max(deepest, child.Type == PptType::ExtTimeNodeContainer ? below + 1 : below);
    }
    return deepest;
}

TztFidelityCounts CountPpt(const std::string& File)
{
    TztFidelityCounts counts{};
    const TztPptRecords document(File);
    const TztPptRecord& root = document.DocumentRecord();
    constexpr uint32_t Hidden = 0x4, AutoAdvance = 0x400;

    for (const TztPptRecord& slide : document.SlideList(0)) {
        if (slide.Type != PptType::Slide)
            continue;
        ++counts[fSlides];
        // The hidden flag is taken from the slide's own atom only. The master's atom stands in
        // just for the transition below, so a flag set on a master does not hide its slides.
        std::optional<TztPptRecord> show = document.Child(slide, PptType::SlideShowSlideInfoAtom);
        if (show)
            counts[fHidden] += (document.Number(*show, 10, 2) & Hidden) ? 1 : 0;
        else if (const std::optional<TztPptRecord> master = document.MasterOf(slide))
            show = document.Child(*master, PptType::SlideShowSlideInfoAtom); // a slide runs as its master says
        if (show) {
            const uint32_t flags = document.Number(*show, 10, 2);
            // A cut (type 0) is no transition unless it goes through black (direction 1).
            const uint32_t type = document.Number(*show, 9, 1), direction = document.Number(*show, 8, 1);
            const bool effect = type != 0 || direction == 1;
            // The conditional applies to the whole chain of ORs, so a slide adds at most 1. Bytes
            // 4 to 7 refer to a transition sound. Type 0, direction 0 and no sound with flags
            // 0x400 count for the timed advance; flags 0x4 alone do not.
            counts[fTransitions] += effect || document.Number(*show, 4, 4) != 0 || (flags & AutoAdvance) ? 1 : 0;
        }
        const uint32_t shown = document.HeadersFootersOf(slide).Flags;
        counts[fFooters] += (shown & TztPptHeadersFooters::HasFooter) ? 1 : 0;
        counts[fNumbers] += (shown & TztPptHeadersFooters::HasSlideNumber) ? 1 : 0;
        counts[fDates] += (shown & TztPptHeadersFooters::HasDate) ? 1 : 0;
        // Effects are stored as a tree of time nodes, as older AnimationInfoAtom records, or as
        // both. One flag covers the two forms, so such a slide still counts once.
        bool animated = TimeNodeDepth(document, slide) >= EffectDepth;
        document.Walk(slide, [&](const TztPptRecord& record) {
            if (record.Type == PptType::AnimationInfoAtom)
                animated = true;
            else if (record.Type == PptType::Comment10)
                ++counts[fComments];
            else if (record.Type == PptType::SpContainer && IsPptPicture(document, record))
                ++counts[fPictures];
            else if (record.Type == PptType::InteractiveInfoAtom && document.Number(record, 8, 1) != 0)
                ++counts[fHyperlinks];
        });
        counts[fAnimations] += animated ? 1 : 0;
    }
    // Hyperlinks in placeholder text are kept with the text in the document's slide list.
    if (const std::optional<TztPptRecord> text = document.Child(root, PptType::SlideListWithText, 0))
        document.Walk(*text, [&](const TztPptRecord& record) {
            // Byte 8 is the action, and 0 means none, as for the links on shapes above. The slide
            // records lie outside this list, so no link is counted by both walks.
            if (record.Type == PptType::InteractiveInfoAtom && document.Number(record, 8, 1) != 0)
                ++counts[fHyperlinks];
        });
    constexpr uint32_t NotesText = 2;
    for (const TztPptRecord& notes : document.SlideList(2)) {
        // The start value matches no text type, so text that comes before a header is not taken
        // for notes.
        uint32_t textType = UINT32_MAX;
        bool text = false;
        // A text atom does not tell its own type; the TextHeaderAtom before it does. textType
        // therefore carries over from record to record until the next header, and the walk has to
        // follow file order.
        document.Walk(notes, [&](const TztPptRecord& record) {
            if (record.Type == PptType::TextHeaderAtom)
                textType = document.Number(record, 0, 4);
            else if ((record.Type == PptType::TextCharsAtom || record.Type == PptType::TextBytesAtom) &&
                     textType == NotesText)
                text = text || HasVisibleText(document, record);
        });
        counts[fNotes] += text ? 1 : 0;
    }
    CountPptObjects(document, counts);
    counts[fVbaModules] = PptVbaModules(document);
    return counts;
}

} // namespace

const char* FeatureName(TztFeature Feature)
{
    // FeatureCount and values outside the enum give an empty name, so the array is not read past
    // its end.
    return Feature >= 0 && Feature < FeatureCount ? FeatureNames[Feature] : "";
}

TztFeature FeatureByName(const std::string& Name)
{
    for (int i = 0; i < FeatureCount; ++i)
        if (Name == FeatureNames[i])
            return static_cast<TztFeature>(i);
    // FeatureCount stands for an unknown name. It is one past the last valid index, so a caller
    // has to test for it before indexing the counts.
    return FeatureCount;
}

// ProjectStorage is a whole compound file in memory, which both readers can supply: the package's
// vbaProject part, or the unpacked storage of a ".ppt". With "dir", "_VBA_PROJECT", "__SRP_0" and
// "Module1" under VBA the result is 1. The HasStream test leaves out nested storages.
int CountVbaModules(const std::string& ProjectStorage)
{
    const TztCompoundFile storage = TztCompoundFile::FromBytes(ProjectStorage);
    int modules = 0;
    // The VBA storage holds the project's own streams and one stream per module.
    for (const std::string& name : storage.Children("VBA"))
        if (name != "dir" && name.rfind("_VBA_PROJECT", 0) != 0 && name.rfind("__SRP_", 0) != 0 &&
            storage.HasStream("VBA/" + name))
            ++modules;
    return modules;
}

TztFidelityCounts CountPresentation(const std::string& File)
{
    try {
        // Any extension but ".ppt" goes to the Open XML reader, where a file of another format
        // fails the ZIP check.
        return SameText(ExtractFileExt(File), ".ppt") ? CountPpt(File) : CountOpenXml(File);
    } catch (const std::runtime_error& error) {
        // The readers' messages are clauses without a capital or full stop so that they fit in
        // here: Cannot count what "a.pptx" holds: it names no main part.
        throw std::runtime_error("Cannot count what \"" + File + "\" holds: " + error.what() + ".");
    }
}
