/*
 * Puts the dates, footers and slide numbers that a ".ppt" source shows onto the slides of the file
 * converted from it, as placeholder shapes. AddSlideFooters reads the settings of each source
 * slide through TztPptRecords, then pairs them by position with the package's slides. For each
 * kind in Places that a slide should show but lacks, it adds a shape tied to the placeholder of
 * the slide's layout or master. Parsed layouts and masters are kept in a map shared by all slides,
 * and the package is saved once at the end. What could not be placed, and runtime errors while the
 * package is edited, come back as sentences for the user.
 */
#include "deckcvt/convert/ztSlideFooters.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/convert/ztOpenXmlParts.h"
#include "deckcvt/convert/ztPptRecords.h"
#include "platform/ztNames.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

using OpenXml::LocalName;
using OpenXml::PrefixOf;

constexpr const char* PresentationNs = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr const char* DrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";

// Ties the two formats together for one kind: Flag is tested in the source's settings, Type is
// searched for and written in the slide's XML.
struct TztPlace {
    const char* Type;        // the placeholder type
    uint32_t Flag;           // the ".ppt" flag that shows it
    const char* Name;        // the shape's name
    const char* Said;        // how a sentence names it
};

// The order is that in which the shapes are added to a slide. FillText treats a type other than
// "sldNum" and "ftr" as the date, so a new row needs its own branch there.
const TztPlace Places[] = {
    {"dt", TztPptHeadersFooters::HasDate, "Date Placeholder", "dates"},
    {"ftr", TztPptHeadersFooters::HasFooter, "Footer Placeholder", "footers"},
    {"sldNum", TztPptHeadersFooters::HasSlideNumber, "Slide Number Placeholder", "slide numbers"},
};

// The ph element of the first shape below Root whose placeholder has Type.
pugi::xml_node Placeholder(const pugi::xml_node& Root, const char* Type)
{
    return Root.find_node([&](const pugi::xml_node& node) {
        return std::strcmp(LocalName(node), "ph") == 0 && std::strcmp(node.attribute("type").value(), Type) == 0;
    });
}

// Compares the end of the relationship's type, slash included: for "slideLayout" the last 12
// characters must be "/slideLayout". The size test before it keeps the subtraction from wrapping.
// The first match is returned, or an empty name when there is none.
std::string RelatedPart(const TztZipPackage& Package, const std::string& Part, const char* Kind)
{
    for (const OpenXml::TztRelationship& rel : OpenXml::Relationships(Package, Part))
        if (!rel.External && rel.Type.size() > std::strlen(Kind) &&
            rel.Type.compare(rel.Type.size() - std::strlen(Kind) - 1, std::string::npos, std::string("/") + Kind) == 0)
            return rel.Target;
    return {};
}

// The placeholder of Type the slide's layout (or else its master) has; a null node when neither has.
pugi::xml_node InheritedPlaceholder(const TztZipPackage& Package, const std::string& Slide, const char* Type,
                                    std::map<std::string, std::unique_ptr<pugi::xml_document>>& Parts)
{
    std::string part = RelatedPart(Package, Slide, "slideLayout");
    // Level 0 is the layout, level 1 its master, so a placeholder in the layout is preferred.
    for (int level = 0; level < 2 && !part.empty() && Package.Has(part); ++level) {
        // Many slides share a layout, so each part is parsed once and kept. The returned node
        // points into the kept document, so Parts must outlive it.
        auto& xml = Parts[part];
        if (!xml)
            xml = std::make_unique<pugi::xml_document>(OpenXml::ReadXml(Package, part));
        if (const pugi::xml_node ph = Placeholder(xml->document_element(), Type))
            return ph;
        part = RelatedPart(Package, part, "slideMaster");
    }
    return {};
}

// The machine's local date as month/day/year, whichever date format the slide asks for; it is only
// the text stored inside the field.
std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%m/%d/%Y", &local);
    return text;
}

// Adds the text run or field of a placeholder to the paragraph Para.
void FillText(pugi::xml_node Para, const std::string& A, const TztPlace& Place, const TztPptHeadersFooters& Shown,
              int SlideNumber)
{
    // A field carries a type, by which a program can work out its value anew, along with the text
    // to show until then.
    const auto field = [&](const char* id, const std::string& type, const std::string& text) {
        pugi::xml_node fld = Para.append_child((A + ":fld").c_str());
        fld.append_attribute("id") = id;
        fld.append_attribute("type") = type.c_str();
        fld.append_child((A + ":t").c_str()).text().set(text.c_str());
    };
    const auto run = [&](const std::string& text) {
        Para.append_child((A + ":r").c_str()).append_child((A + ":t").c_str()).text().set(text.c_str());
    };
    if (std::strcmp(Place.Type, "sldNum") == 0) {
        field("{5C4B8C46-7F0F-4D36-A1E5-3C5B0E7A6F10}", "slidenum", std::to_string(SlideNumber));
    } else if (std::strcmp(Place.Type, "ftr") == 0) {
        if (!Shown.Footer.empty())
            run(Shown.Footer);
    } else if (Shown.Flags & TztPptHeadersFooters::HasTodayDate) {
        // The source counts formats from 0, the field types from 1: 0 becomes "datetime1" and 12
        // "datetime13". A number above 12 is held at 12.
        field("{0A3E7C2B-6D1F-4B8E-9C55-2F6D8A1B4E21}", "datetime" + std::to_string(std::min(Shown.DateFormat, 12u) + 1),
              Today());
    } else if (!Shown.UserDate.empty()) {
        run(Shown.UserDate);
    }
}

// Elements are appended in the order the Open XML schema demands (nvSpPr, spPr, txBody, and within
// the first cNvPr, cNvSpPr, nvPr), so these statements cannot be freely reordered.
void AddPlaceholder(pugi::xml_node Tree, const std::string& P, const std::string& A, const TztPlace& Place,
                    const pugi::xml_node& Inherited, int Id, const TztPptHeadersFooters& Shown, int SlideNumber)
{
    pugi::xml_node sp = Tree.append_child((P + ":sp").c_str());
    pugi::xml_node nv = sp.append_child((P + ":nvSpPr").c_str());
    pugi::xml_node cNvPr = nv.append_child((P + ":cNvPr").c_str());
    cNvPr.append_attribute("id") = Id;
    cNvPr.append_attribute("name") = (std::string(Place.Name) + " " + std::to_string(Id)).c_str();
    nv.append_child((P + ":cNvSpPr").c_str()).append_child((A + ":spLocks").c_str()).append_attribute("noGrp") = "1";
    pugi::xml_node ph = nv.append_child((P + ":nvPr").c_str()).append_child((P + ":ph").c_str());
    ph.append_attribute("type") = Place.Type;
    // The index and size tie the shape to its counterpart in the layout; an attribute that the
    // counterpart lacks is not written.
    for (const char* kept : {"sz", "idx"})
        if (const pugi::xml_attribute value = Inherited.attribute(kept))
            ph.append_attribute(kept) = value.value();
    // Left empty on purpose: without a position of its own the shape takes the place and look of
    // the inherited placeholder.
    sp.append_child((P + ":spPr").c_str());
    pugi::xml_node body = sp.append_child((P + ":txBody").c_str());
    body.append_child((A + ":bodyPr").c_str());
    body.append_child((A + ":lstStyle").c_str());
    // A text body needs at least one paragraph, so it is made even when FillText has nothing to
    // put in it.
    FillText(body.append_child((A + ":p").c_str()), A, Place, Shown, SlideNumber);
}

// Looks at every depth, shapes inside groups included, and whatever the namespace prefix. Gives 0
// when there is no shape, so the first free id is then 1.
int LargestShapeId(const pugi::xml_node& Root)
{
    int largest = 0;
    for (const pugi::xpath_node found : Root.select_nodes(".//*[local-name()='cNvPr']"))
        largest = std::max(largest, found.node().attribute("id").as_int());
    return largest;
}

} // namespace

// An empty result means there is nothing to report: the source is no ".ppt", could not be read,
// shows none of the three, or had them all put in place.
std::vector<std::string> AddSlideFooters(const std::string& File, const std::string& Source)
{
    std::vector<std::string> lost;
    if (!SameText(ExtractFileExt(Source), ".ppt"))
        return lost;
    std::vector<TztPptHeadersFooters> shown;
    try {
        const TztPptRecords document(Source);
        for (const TztPptRecord& slide : document.SlideList(0))
            if (slide.Type == PptType::Slide)
                shown.push_back(document.HeadersFootersOf(slide));
    } catch (const std::runtime_error&) {
        return lost; // a file this reader cannot read (PowerPoint 95) shows what the engine made of it
    }
    // Checked before the package is opened, so a presentation that shows none of the three leaves
    // the file untouched.
    if (std::none_of(shown.begin(), shown.end(), [](const auto& s) {
            return (s.Flags & (TztPptHeadersFooters::HasDate | TztPptHeadersFooters::HasFooter |
                               TztPptHeadersFooters::HasSlideNumber)) != 0;
        }))
        return lost;

    // The package changes only when it is saved, so a failure leaves the engine's file as it was.
    try {
        TztZipPackage package(File, true);
        if (!package.Valid())
            throw std::runtime_error("it is not a complete ZIP package");
        const std::vector<std::string> slides = OpenXml::SlideParts(package, OpenXml::MainPart(package));
        // The slides are matched by position alone; with unequal counts, footers could land on the
        // wrong slides, so none are added.
        if (slides.size() != shown.size()) {
            lost.push_back("Footers, slide numbers and dates were not put on the slides: the converted file has " +
                           std::to_string(slides.size()) + " slides, the source " + std::to_string(shown.size()) + ".");
            return lost;
        }

        std::map<std::string, std::unique_ptr<pugi::xml_document>> inherited;
        std::map<std::string, int> unplaced; // what could not be placed -> on how many slides
        bool changed = false;
        for (size_t i = 0; i < slides.size(); ++i) {
            auto xml = OpenXml::ReadXml(package, slides[i]);
            const pugi::xml_node root = xml.document_element();
            const std::string p = PrefixOf(root, PresentationNs), a = PrefixOf(root, DrawingNs);
            const pugi::xml_node tree = root.find_node([](const pugi::xml_node& node) {
                return std::strcmp(LocalName(node), "spTree") == 0;
            });
            bool edited = false;
            for (const TztPlace& place : Places) {
                // A placeholder already on the slide is kept as it is, which avoids showing the
                // same thing twice.
                if (!(shown[i].Flags & place.Flag) || Placeholder(root, place.Type))
                    continue;
                const pugi::xml_node from = InheritedPlaceholder(package, slides[i], place.Type, inherited);
                // Without an inherited placeholder the shape would have no position, and without
                // the shape tree or either prefix it could not be written. Each case counts once
                // per slide and kind.
                if (!from || !tree || p.empty() || a.empty()) {
                    ++unplaced[place.Said];
                    continue;
                }
                // The largest id is looked up anew for every shape because the one just added has
                // taken a number: after 7 come 8 and then 9. Slide numbers count from 1 in the
                // order of the slides.
                AddPlaceholder(tree, p, a, place, from, LargestShapeId(root) + 1, shown[i], static_cast<int>(i) + 1);
                edited = true;
            }
            if (edited) {
                OpenXml::WriteXml(package, slides[i], xml);
                changed = true;
            }
        }
        // One sentence for each kind, not for each slide, such as "The footers of 3 slides were
        // not kept".
        for (const auto& [what, count] : unplaced)
            lost.push_back("The " + what + " of " + std::to_string(count) + (count == 1 ? " slide" : " slides") +
                           " were not kept: their layout has no place for them.");
        if (changed)
            package.Save();
    } catch (const std::runtime_error& error) {
        lost.push_back(std::string("Footers, slide numbers and dates were not put on the slides: ") + error.what() + ".");
    }
    return lost;
}
