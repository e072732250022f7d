#include "deckcvt/convert/ztHoverCarry.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/base/ztTextLines.h"
#include "deckcvt/convert/ztOpenXmlParts.h"
#include "deckcvt/convert/ztPptDocument.h"
#include "deckcvt/convert/ztPptObjectEdit.h"
#include "platform/ztNames.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>

namespace {

using OpenXml::LocalName;

constexpr const char* DrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* RelationshipsNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* HyperlinkRelation = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

// A mouse-over action as a ".ppt" holds it: a jump in the show, or a link to Target.
struct TztHover {
    uint8_t Jump = 0; // 1 next, 2 previous, 3 first, 4 last slide, 5 last slide viewed, 6 end of show; 0 a link
    std::string Target;
};

// A shape of a source slide: its mouse-over action (none when it has none), whether it has one that
// cannot be carried, and the shapes of a group.
struct TztSourceShape {
    std::optional<TztHover> Hover;
    bool Uncarried = false;
    bool Group = false;
    std::vector<TztSourceShape> Children;
};

struct TztTally {
    int Carried = 0;
    int Lost = 0;
};

// The ".ppt" actions carried: a jump in the show, a hyperlink; and a jump to a custom show.
constexpr uint32_t JumpAction = 3, HyperlinkAction = 4, CustomShowAction = 7;
const char* const Jumps[] = {"nextslide", "previousslide", "firstslide", "lastslide", "lastslideviewed", "endshow"};

bool IsShapeElement(const char* Name)
{
    for (const char* shape : {"sp", "pic", "grpSp", "graphicFrame", "cxnSp", "AlternateContent", "contentPart"})
        if (std::strcmp(Name, shape) == 0)
            return true;
    return false;
}

// The mouse-over element of a shape, in the non-visual properties it starts with.
pugi::xml_node HoverOf(const pugi::xml_node& Shape)
{
    for (const pugi::xml_node props : Shape.children())
        if (std::strncmp(LocalName(props), "nv", 2) == 0)
            for (const pugi::xml_node cNvPr : props.children())
                if (std::strcmp(LocalName(cNvPr), "cNvPr") == 0)
                    for (const pugi::xml_node link : cNvPr.children())
                        if (std::strcmp(LocalName(link), "hlinkHover") == 0)
                            return link;
    return {};
}

// Sets Shape's mouse-over action from its hlinkHover element Link: a jump, or a link whose
// relationship points outside the package; any other action is one that cannot be carried.
void ReadHover(const pugi::xml_node& Link, const std::map<std::string, OpenXml::TztRelationship>& Relations,
               TztSourceShape& Shape)
{
    const std::string action = Link.attribute("action").value();
    const std::string jump = "ppaction://hlinkshowjump?jump=";
    if (action == "ppaction://noaction")
        return;
    if (action.rfind(jump, 0) == 0) {
        for (uint8_t i = 0; i < std::size(Jumps); ++i)
            if (action.substr(jump.size()) == Jumps[i])
                Shape.Hover = TztHover{static_cast<uint8_t>(i + 1), {}};
    } else if (action.empty()) {
        const auto relation = Relations.find(OpenXml::PrefixedAttribute(Link, "id"));
        if (relation != Relations.end() && relation->second.External && !relation->second.Target.empty())
            Shape.Hover = TztHover{0, relation->second.Target};
    }
    Shape.Uncarried = !Shape.Hover;
}

// Groups nest no deeper than this in what is read; a deeper one is read as a shape.
constexpr int MaxLevel = 64;

std::vector<TztSourceShape> ReadShapes(const pugi::xml_node& Tree, const std::map<std::string, OpenXml::TztRelationship>& Relations,
                                       int Level = 0)
{
    std::vector<TztSourceShape> shapes;
    for (const pugi::xml_node node : Tree.children()) {
        if (!IsShapeElement(LocalName(node)))
            continue;
        TztSourceShape& shape = shapes.emplace_back();
        if (const pugi::xml_node hover = HoverOf(node))
            ReadHover(hover, Relations, shape);
        if (std::strcmp(LocalName(node), "grpSp") == 0 && Level < MaxLevel) {
            shape.Group = true;
            shape.Children = ReadShapes(node, Relations, Level + 1);
        }
    }
    return shapes;
}

int CountHovers(const std::vector<TztSourceShape>& Shapes)
{
    int count = 0;
    for (const TztSourceShape& shape : Shapes)
        count += (shape.Hover || shape.Uncarried ? 1 : 0) + CountHovers(shape.Children);
    return count;
}

// The jumps to a custom show a ".ppt"'s slides hold.
int PptCustomShowJumps(const TztPptRecords& Records)
{
    int jumps = 0;
    for (const TztPptRecord& slide : Records.SlideList(0))
        Records.Walk(slide, [&](const TztPptRecord& record) {
            jumps += record.Type == PptType::InteractiveInfoAtom && record.Length >= 16 &&
                             Records.Number(record, 8, 1) == CustomShowAction
                         ? 1
                         : 0;
        });
    return jumps;
}

// The jumps to a custom show of an Open XML slide.
int OpenXmlCustomShowJumps(const pugi::xml_document& Slide)
{
    int jumps = 0;
    for (const pugi::xpath_node link : Slide.select_nodes("//*[local-name()='hlinkClick' or local-name()='hlinkHover']"))
        jumps += std::string(link.node().attribute("action").value()).rfind("ppaction://customshow", 0) == 0 ? 1 : 0;
    return jumps;
}

struct TztSourceSlides {
    std::vector<std::vector<TztSourceShape>> Slides;
    int Hovers = 0;
    int CustomShowJumps = 0;
};

TztSourceSlides ReadOpenXmlSource(const std::string& Source)
{
    const TztZipPackage package(Source);
    if (!package.Valid())
        throw std::runtime_error("the source is not a complete ZIP package");
    TztSourceSlides source;
    for (const std::string& part : OpenXml::SlideParts(package, OpenXml::MainPart(package))) {
        std::map<std::string, OpenXml::TztRelationship> relations;
        for (const OpenXml::TztRelationship& relation : OpenXml::Relationships(package, part))
            relations.emplace(relation.Id, relation);
        const pugi::xml_document xml = OpenXml::ReadXml(package, part);
        const pugi::xml_node tree = xml.document_element().select_node(".//*[local-name()='spTree']").node();
        source.Slides.push_back(ReadShapes(tree, relations));
        source.Hovers += CountHovers(source.Slides.back());
        source.CustomShowJumps += OpenXmlCustomShowJumps(xml);
    }
    return source;
}

// The shapes of a ".ppt"'s group container Group (the slide's drawing or a group) with their
// mouse-over actions; Links are the targets of the document's hyperlink objects by their ids.
std::vector<TztSourceShape> ReadPptShapes(const TztPptRecords& Records, const TztPptRecord& Group,
                                          const std::map<uint32_t, std::string>& Links, int Level = 0)
{
    std::vector<TztPptRecord> written = Records.Children(Group);
    if (!written.empty())
        written.erase(written.begin()); // the group's own shape
    std::vector<TztSourceShape> shapes;
    for (const TztPptRecord& record : written) {
        TztSourceShape& shape = shapes.emplace_back();
        shape.Group = record.Type == PptType::SpgrContainer && Level < MaxLevel;
        const std::vector<TztPptRecord> inner = shape.Group ? Records.Children(record) : std::vector<TztPptRecord>();
        const std::optional<TztPptRecord> own = shape.Group ? (inner.empty() ? std::nullopt : std::optional(inner.front()))
                                                            : std::optional(record);
        const std::optional<TztPptRecord> data = own ? Records.Child(*own, PptType::ClientData) : std::nullopt;
        const std::optional<TztPptRecord> over = data ? Records.Child(*data, PptType::InteractiveInfo, 1) : std::nullopt;
        const std::vector<TztPptRecord> atoms = over ? Records.Children(*over) : std::vector<TztPptRecord>();
        if (!atoms.empty() && atoms[0].Length >= 16 && Records.Number(atoms[0], 8, 1) != 0) {
            const uint32_t action = Records.Number(atoms[0], 8, 1), jump = Records.Number(atoms[0], 10, 1);
            const auto link = Links.find(Records.Number(atoms[0], 4, 4));
            if (action == JumpAction && jump >= 1 && jump <= std::size(Jumps))
                shape.Hover = TztHover{static_cast<uint8_t>(jump), {}};
            else if (action == HyperlinkAction && link != Links.end() && !link->second.empty())
                shape.Hover = TztHover{0, link->second};
            shape.Uncarried = !shape.Hover;
        }
        if (shape.Group)
            shape.Children = ReadPptShapes(Records, record, Links, Level + 1);
    }
    return shapes;
}

// The drawing's group container of a ".ppt" slide; none when it has no drawing.
std::optional<TztPptRecord> ShapeTree(const TztPptRecords& Records, const TztPptRecord& Slide,
                                      std::vector<TztPptRecord>* Around = nullptr)
{
    const std::optional<TztPptRecord> drawing = Records.Child(Slide, PptType::PPDrawing);
    const std::optional<TztPptRecord> shapes = drawing ? Records.Child(*drawing, PptType::DgContainer) : std::nullopt;
    if (Around && shapes)
        *Around = {Slide, *drawing, *shapes};
    return shapes ? Records.Child(*shapes, PptType::SpgrContainer) : std::nullopt;
}

TztSourceSlides ReadPptSource(const std::string& Source)
{
    const TztPptRecords records(Source);
    const std::map<uint32_t, std::string> links = PptHyperlinkTargets(records);
    TztSourceSlides source;
    for (const TztPptRecord& slide : records.SlideList(0)) {
        if (slide.Type != PptType::Slide)
            continue;
        const std::optional<TztPptRecord> tree = ShapeTree(records, slide);
        source.Slides.push_back(tree ? ReadPptShapes(records, *tree, links) : std::vector<TztSourceShape>());
        source.Hovers += CountHovers(source.Slides.back());
    }
    source.CustomShowJumps = PptCustomShowJumps(records);
    return source;
}

// The 16 bytes of an InteractiveInfoAtom for Hover, whose link (if any) is the external object Link.
std::string HoverAtom(const TztHover& Hover, uint32_t Link)
{
    constexpr uint8_t UrlLink = 0x08, NoLink = 0xFF;
    // The link kinds of the jumps to the next, previous, first and last slide.
    const uint8_t jumpLinks[] = {0, 0x00, 0x01, 0x02, 0x03, NoLink, NoLink};
    std::string atom = PptBytes32(0) + PptBytes32(Hover.Jump ? 0 : Link) + std::string(8, '\0');
    atom[8] = static_cast<char>(Hover.Jump ? JumpAction : HyperlinkAction);
    atom[10] = static_cast<char>(Hover.Jump);
    atom[12] = static_cast<char>(Hover.Jump ? jumpLinks[Hover.Jump] : UrlLink);
    return PptRecordBytes(0, 0, PptType::InteractiveInfoAtom, atom);
}

// Carries the mouse-over actions of the source's shapes into one written slide, edited in Edit (a
// copy of the slide record); the links the document's list must gain are added to Links.
class TztSlideHovers {
public:
    TztSlideHovers(const TztPptRecords& Records, TztPptObjectEdit& Edit, uint32_t& LastLink, std::string& Links)
        : records_(Records), edit_(Edit), lastLink_(LastLink), links_(Links)
    {
    }

    // Shapes (the source shapes of the group container Group, reached through Around) onto the
    // group's shapes in order; those of a group whose shapes do not match stay uncarried.
    void Carry(const std::vector<TztSourceShape>& Shapes, std::vector<TztPptRecord> Around, const TztPptRecord& Group,
               TztTally& Tally)
    {
        std::vector<TztPptRecord> written = records_.Children(Group);
        if (!written.empty())
            written.erase(written.begin()); // the group's own shape
        if (written.size() != Shapes.size()) {
            Tally.Lost += CountHovers(Shapes);
            return;
        }
        Around.push_back(Group);
        for (size_t i = 0; i < Shapes.size(); ++i) {
            const TztSourceShape& shape = Shapes[i];
            const TztPptRecord& target = written[i];
            const bool group = target.Type == PptType::SpgrContainer;
            if (shape.Group != group) {
                Tally.Lost += CountHovers({shape});
                continue;
            }
            if (group) {
                Carry(shape.Children, Around, target, Tally);
                if (shape.Hover || shape.Uncarried) {
                    // A group's own action is on the shape that starts its container.
                    std::vector<TztPptRecord> inner = Around;
                    inner.push_back(target);
                    const std::vector<TztPptRecord> own = records_.Children(target);
                    Place(shape, inner, own.empty() ? std::nullopt : std::optional<TztPptRecord>(own.front()), Tally);
                }
            } else if (shape.Hover || shape.Uncarried) {
                Place(shape, Around, target, Tally);
            }
        }
    }

private:
    void Place(const TztSourceShape& Shape, std::vector<TztPptRecord> Around, const std::optional<TztPptRecord>& Target,
               TztTally& Tally)
    {
        if (!Shape.Hover || !Target || Target->Type != PptType::SpContainer) {
            ++Tally.Lost;
            return;
        }
        Around.push_back(*Target);
        const std::optional<TztPptRecord> data = records_.Child(*Target, PptType::ClientData);
        const std::optional<TztPptRecord> over = data ? records_.Child(*data, PptType::InteractiveInfo, 1) : std::nullopt;
        const std::vector<TztPptRecord> inOver = over ? records_.Children(*over) : std::vector<TztPptRecord>();
        if (!inOver.empty() && inOver.front().Length >= 16 && records_.Number(inOver.front(), 8, 1) != 0) {
            ++Tally.Carried; // the shape has a mouse-over action already
            return;
        }
        const std::string atom = HoverAtom(*Shape.Hover, Shape.Hover->Jump ? 0 : ++lastLink_);
        if (!Shape.Hover->Jump)
            links_ += PptRecordBytes(0xF, 0, PptType::ExHyperlink,
                                     PptRecordBytes(0, 0, PptType::ExHyperlinkAtom, PptBytes32(lastLink_)) +
                                         PptTextRecord(0, Shape.Hover->Target) + PptTextRecord(1, Shape.Hover->Target));
        ++Tally.Carried;
        if (!inOver.empty()) {
            // The engine's empty mouse-over action, of no action, gets the source's.
            Around.insert(Around.end(), {*data, *over});
            edit_.Replace(Around, inOver.front(), atom);
            return;
        }
        const std::string container = PptRecordBytes(0xF, 1, PptType::InteractiveInfo, atom);
        if (data) {
            // After the click action and what precedes it, before a placeholder and the rest.
            size_t at = data->Offset;
            for (const TztPptRecord& child : records_.Children(*data))
                if (child.Type == PptType::ExObjRefAtom || child.Type == PptType::AnimationInfo ||
                    (child.Type == PptType::InteractiveInfo && child.Instance == 0))
                    at = child.Offset + child.Length;
            Around.push_back(*data);
            edit_.Insert(Around, at, container);
            return;
        }
        // A shape without client data gets it before its text.
        const std::optional<TztPptRecord> text = records_.Child(*Target, PptType::ClientTextbox);
        edit_.Insert(Around, text ? text->Start() : Target->Offset + Target->Length,
                     PptRecordBytes(0xF, 0, PptType::ClientData, container));
    }

    const TztPptRecords& records_;
    TztPptObjectEdit& edit_;
    uint32_t& lastLink_;
    std::string& links_;
};

// Carries Source's mouse-over actions into the document; returns how many were carried and lost.
TztTally CarryIntoPpt(TztPptDocument& Document, const TztSourceSlides& Source)
{
    const TztPptRecords& records = Document.Records();
    std::vector<uint32_t> slides;
    for (const uint32_t id : records.SlideIds(0))
        if (const std::optional<TztPptRecord> slide = records.Persist(id); slide && slide->Type == PptType::Slide)
            slides.push_back(id);
    TztTally tally;
    if (slides.size() != Source.Slides.size()) {
        tally.Lost = Source.Hovers;
        return tally;
    }
    std::map<uint32_t, std::string> changed;
    uint32_t lastLink = ExObjectSeed(records);
    const uint32_t firstLink = lastLink;
    std::string links;
    for (size_t i = 0; i < slides.size(); ++i) {
        if (CountHovers(Source.Slides[i]) == 0)
            continue;
        const TztPptRecord slide = *records.Persist(slides[i]);
        std::vector<TztPptRecord> around;
        const std::optional<TztPptRecord> tree = ShapeTree(records, slide, &around);
        if (!tree) {
            tally.Lost += CountHovers(Source.Slides[i]);
            continue;
        }
        TztPptObjectEdit edit(records, slide);
        const int before = tally.Carried;
        TztSlideHovers(records, edit, lastLink, links).Carry(Source.Slides[i], around, *tree, tally);
        if (tally.Carried != before)
            changed[slides[i]] = edit.Bytes();
    }
    if (changed.empty())
        return tally;
    if (lastLink != firstLink) {
        TztPptObjectEdit document(records, records.DocumentRecord());
        AddExObjects(records, document, links, lastLink);
        changed[records.Number(records.LastEdit(), 16, 4)] = document.Bytes();
    }
    Document.AppendEdit(changed);
    return tally;
}

// Gives the shape elements below Tree (a slide's shape tree or a group) the mouse-over actions of
// Shapes in order; a new link's relationship goes into Rels.
void CarryIntoShapes(const std::vector<TztSourceShape>& Shapes, const pugi::xml_node& Tree, pugi::xml_node Rels,
                     TztTally& Tally)
{
    std::vector<pugi::xml_node> written;
    for (const pugi::xml_node node : Tree.children())
        if (IsShapeElement(LocalName(node)))
            written.push_back(node);
    if (written.size() != Shapes.size()) {
        Tally.Lost += CountHovers(Shapes);
        return;
    }
    const pugi::xml_node slide =
        Tree.root().find_child([](const pugi::xml_node& node) { return node.type() == pugi::node_element; });
    const std::string a = OpenXml::PrefixOf(slide, DrawingNs);
    const std::string r = OpenXml::PrefixOf(slide, RelationshipsNs);
    for (size_t i = 0; i < Shapes.size(); ++i) {
        const TztSourceShape& shape = Shapes[i];
        if (shape.Group != (std::strcmp(LocalName(written[i]), "grpSp") == 0)) {
            Tally.Lost += CountHovers({shape});
            continue;
        }
        if (shape.Group)
            CarryIntoShapes(shape.Children, written[i], Rels, Tally);
        if (!shape.Hover && !shape.Uncarried)
            continue;
        pugi::xml_node cNvPr = written[i].select_node("*[starts-with(local-name(), 'nv')]/*[local-name()='cNvPr']").node();
        if (!shape.Hover || !cNvPr || a.empty() || r.empty()) {
            ++Tally.Lost;
            continue;
        }
        ++Tally.Carried;
        if (HoverOf(written[i]))
            continue; // the engine kept it
        const pugi::xml_node extensions = cNvPr.find_child([](const pugi::xml_node& child) {
            return std::strcmp(LocalName(child), "extLst") == 0;
        });
        pugi::xml_node hover = extensions ? cNvPr.insert_child_before((a + ":hlinkHover").c_str(), extensions)
                                          : cNvPr.append_child((a + ":hlinkHover").c_str());
        if (shape.Hover->Jump) {
            hover.append_attribute((r + ":id").c_str()) = "";
            hover.append_attribute("action") = ("ppaction://hlinkshowjump?jump=" + std::string(Jumps[shape.Hover->Jump - 1])).c_str();
            continue;
        }
        std::string id;
        for (size_t n = 1; id.empty() || Rels.find_child_by_attribute("Relationship", "Id", id.c_str()); ++n)
            id = "rIdHover" + std::to_string(n);
        pugi::xml_node relation = Rels.append_child("Relationship");
        relation.append_attribute("Id") = id.c_str();
        relation.append_attribute("Type") = HyperlinkRelation;
        relation.append_attribute("Target") = shape.Hover->Target.c_str();
        relation.append_attribute("TargetMode") = "External";
        hover.append_attribute((r + ":id").c_str()) = id.c_str();
    }
}

// Carries Source's mouse-over actions into the written package File; returns how many were carried
// and lost, and sets CustomShowJumps to those the package's slides hold.
TztTally CarryIntoOpenXml(const std::string& File, const TztSourceSlides& Source, int& CustomShowJumps)
{
    TztZipPackage package(File, true);
    if (!package.Valid())
        throw std::runtime_error("it is not a complete ZIP package");
    const std::vector<std::string> slides = OpenXml::SlideParts(package, OpenXml::MainPart(package));
    TztTally tally;
    if (slides.size() != Source.Slides.size())
        tally.Lost = Source.Hovers;
    bool changed = false;
    for (size_t i = 0; i < slides.size(); ++i) {
        pugi::xml_document xml = OpenXml::ReadXml(package, slides[i]);
        CustomShowJumps += OpenXmlCustomShowJumps(xml);
        if (slides.size() != Source.Slides.size() || CountHovers(Source.Slides[i]) == 0)
            continue;
        pugi::xml_document rels = OpenXml::ReadRelationships(package, slides[i]);
        const pugi::xml_node tree = xml.document_element().select_node(".//*[local-name()='spTree']").node();
        const int before = tally.Carried;
        CarryIntoShapes(Source.Slides[i], tree, rels.document_element(), tally);
        if (tally.Carried != before) {
            OpenXml::WriteXml(package, slides[i], xml);
            OpenXml::WriteXml(package, OpenXml::RelationshipsPart(slides[i]), rels);
            changed = true;
        }
    }
    if (changed)
        package.Save();
    return tally;
}

} // namespace

std::vector<std::string> CarryMouseOverActions(const std::string& Written, const std::string& Source)
{
    const bool intoPpt = SameText(ExtractFileExt(Written), ".ppt");
    if (intoPpt == SameText(ExtractFileExt(Source), ".ppt"))
        return {};
    TztSourceSlides source;
    try {
        source = intoPpt ? ReadOpenXmlSource(Source) : ReadPptSource(Source);
    } catch (const std::runtime_error&) {
        return {}; // a source this reader cannot read keeps what the engine made of it
    }
    if (source.Hovers == 0 && source.CustomShowJumps == 0)
        return {};
    TztTally tally{0, source.Hovers};
    int customShows = source.CustomShowJumps;
    // The edit is saved whole or not at all, so a failure leaves the engine's file as it was.
    try {
        int written = 0;
        if (intoPpt) {
            TztPptDocument document(Written);
            written = PptCustomShowJumps(document.Records());
            if (source.Hovers > 0) {
                tally = CarryIntoPpt(document, source);
                if (tally.Carried > 0)
                    document.Save(Written);
            }
        } else {
            tally = CarryIntoOpenXml(Written, source, written);
        }
        customShows = std::max(0, customShows - written);
    } catch (const std::runtime_error&) {
        tally = TztTally{0, source.Hovers};
    }
    std::vector<std::string> said;
    if (tally.Lost > 0)
        said.push_back(CountedText(tally.Lost, "mouse-over action was", "mouse-over actions were") +
                       " not kept: their shapes could not be matched in the converted file, or the action is "
                       "of a kind that is not carried over.");
    if (customShows > 0)
        said.push_back(CountedText(customShows, "jump to a custom show was", "jumps to a custom show were") +
                       " not kept: the office engine does not write them.");
    return said;
}
