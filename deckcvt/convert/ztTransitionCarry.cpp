#include "deckcvt/convert/ztTransitionCarry.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/convert/ztOpenXmlParts.h"
#include "deckcvt/convert/ztPptRecords.h"
#include "platform/ztNames.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace {

using OpenXml::LocalName;

constexpr const char* PresentationNs = "http://schemas.openxmlformats.org/presentationml/2006/main";

// One transition in both formats: the ".ppt" effect type and direction, the Open XML element and
// its "dir" attribute.
struct TztTransitionForm {
    uint8_t Type;
    uint8_t Direction;
    const char* Element;
    const char* Dir; // null where the element has none
};

// The transitions the engine drops in library mode (its straight cover and uncover it keeps), and
// the zoom (box out and in), which it reads from a ".pptx" as a zoom of its own that it cannot
// write into a ".ppt" in any mode.
const TztTransitionForm Forms[] = {
    {1, 0, "random", nullptr}, {2, 0, "blinds", "vert"}, {2, 1, "blinds", "horz"}, {4, 4, "cover", "lu"},
    {4, 5, "cover", "ru"},     {4, 6, "cover", "ld"},    {4, 7, "cover", "rd"},    {7, 4, "pull", "lu"},
    {7, 5, "pull", "ru"},      {7, 6, "pull", "ld"},     {7, 7, "pull", "rd"},     {11, 0, "zoom", "out"},
    {11, 1, "zoom", "in"},
};

// A source slide's transition: its form (null when it is none of the above) and, from a ".ppt",
// how it runs, for a slide to which the engine wrote no transition at all.
struct TztSlideTransition {
    const TztTransitionForm* Form = nullptr;
    uint32_t Speed = 0;          // 0 slow, 1 medium, 2 fast
    bool AdvanceOnClick = true;
    std::optional<uint32_t> AdvanceAfter; // milliseconds
};

const TztTransitionForm* FormOfPpt(uint32_t Type, uint32_t Direction)
{
    for (const TztTransitionForm& form : Forms)
        if (form.Type == Type && form.Direction == Direction)
            return &form;
    return nullptr;
}

const TztTransitionForm* FormOfOpenXml(const pugi::xml_node& Effect)
{
    // Blinds run horizontally and a zoom outwards unless they say otherwise.
    const char* dir = Effect.attribute("dir").value();
    if (!*dir && std::strcmp(LocalName(Effect), "blinds") == 0)
        dir = "horz";
    if (!*dir && std::strcmp(LocalName(Effect), "zoom") == 0)
        dir = "out";
    for (const TztTransitionForm& form : Forms)
        if (std::strcmp(form.Element, LocalName(Effect)) == 0 && std::strcmp(form.Dir ? form.Dir : "", dir) == 0)
            return &form;
    return nullptr;
}

bool AnyForm(const std::vector<TztSlideTransition>& Slides)
{
    return std::any_of(Slides.begin(), Slides.end(), [](const TztSlideTransition& s) { return s.Form != nullptr; });
}

// The slide show settings atom of each slide of a ".ppt", in order; none for a slide without one.
// With ViaMaster, a slide without settings of its own has its master's, as the engine reads them.
std::vector<std::optional<TztPptRecord>> ShowAtoms(const TztPptRecords& Document, bool ViaMaster)
{
    std::vector<std::optional<TztPptRecord>> atoms;
    for (const TztPptRecord& slide : Document.SlideList(0)) {
        if (slide.Type != PptType::Slide)
            continue;
        std::optional<TztPptRecord> atom = Document.Child(slide, PptType::SlideShowSlideInfoAtom);
        if (!atom && ViaMaster)
            if (const std::optional<TztPptRecord> master = Document.MasterOf(slide))
                atom = Document.Child(*master, PptType::SlideShowSlideInfoAtom);
        atoms.push_back(atom);
    }
    return atoms;
}

std::vector<TztSlideTransition> PptTransitions(const std::string& Source)
{
    constexpr uint32_t ManualAdvance = 0x1, AutoAdvance = 0x400;
    const TztPptRecords document(Source);
    std::vector<TztSlideTransition> slides;
    for (const std::optional<TztPptRecord>& atom : ShowAtoms(document, true)) {
        TztSlideTransition& slide = slides.emplace_back();
        if (!atom)
            continue;
        slide.Form = FormOfPpt(document.Number(*atom, 9, 1), document.Number(*atom, 8, 1));
        slide.Speed = document.Number(*atom, 12, 1);
        const uint32_t flags = document.Number(*atom, 10, 2);
        slide.AdvanceOnClick = (flags & ManualAdvance) != 0;
        if (flags & AutoAdvance)
            slide.AdvanceAfter = document.Number(*atom, 0, 4);
    }
    return slides;
}

// The element of a transition that says its effect; null when it has none (a plain cut).
pugi::xml_node Effect(const pugi::xml_node& Transition)
{
    for (const pugi::xml_node child : Transition.children())
        if (child.type() == pugi::node_element && std::strcmp(LocalName(child), "sndAc") != 0 &&
            std::strcmp(LocalName(child), "extLst") != 0)
            return child;
    return {};
}

std::vector<pugi::xml_node> TransitionsOf(const pugi::xml_node& Slide)
{
    std::vector<pugi::xml_node> found;
    for (const pugi::xpath_node node : Slide.select_nodes(".//*[local-name()='transition']"))
        found.push_back(node.node());
    return found;
}

std::vector<TztSlideTransition> OpenXmlTransitions(const std::string& Source)
{
    const TztZipPackage package(Source);
    if (!package.Valid())
        throw std::runtime_error("the source is not a complete ZIP package");
    std::vector<TztSlideTransition> slides;
    for (const std::string& part : OpenXml::SlideParts(package, OpenXml::MainPart(package))) {
        TztSlideTransition& slide = slides.emplace_back();
        const pugi::xml_document xml = OpenXml::ReadXml(package, part);
        const std::vector<pugi::xml_node> transitions = TransitionsOf(xml.document_element());
        if (!transitions.empty())
            if (const pugi::xml_node effect = Effect(transitions.front()))
                slide.Form = FormOfOpenXml(effect);
    }
    return slides;
}

void AddEffect(pugi::xml_node Transition, const std::string& P, const TztTransitionForm& Form)
{
    pugi::xml_node effect = Transition.prepend_child((P + ":" + Form.Element).c_str());
    if (Form.Dir)
        effect.append_attribute("dir") = Form.Dir;
}

// A whole transition element in its place among the slide's children (after its shapes and
// colour mapping, before its timing).
void AddTransition(pugi::xml_node Slide, const std::string& P, const TztSlideTransition& Source)
{
    static const char* const speeds[] = {"slow", "med", "fast"};
    pugi::xml_node after;
    for (const pugi::xml_node child : Slide.children())
        if (std::strcmp(LocalName(child), "cSld") == 0 || std::strcmp(LocalName(child), "clrMapOvr") == 0)
            after = child;
    pugi::xml_node transition = after ? Slide.insert_child_after((P + ":transition").c_str(), after)
                                      : Slide.prepend_child((P + ":transition").c_str());
    transition.append_attribute("spd") = speeds[std::min<uint32_t>(Source.Speed, 2)];
    if (!Source.AdvanceOnClick)
        transition.append_attribute("advClick") = "0";
    if (Source.AdvanceAfter)
        transition.append_attribute("advTm") = *Source.AdvanceAfter;
    AddEffect(transition, P, *Source.Form);
}

// Gives each slide of the written package the effect its source slide has and it lacks.
void CarryIntoOpenXml(const std::string& File, const std::vector<TztSlideTransition>& Source)
{
    TztZipPackage package(File, true);
    if (!package.Valid())
        throw std::runtime_error("it is not a complete ZIP package");
    const std::vector<std::string> slides = OpenXml::SlideParts(package, OpenXml::MainPart(package));
    if (slides.size() != Source.size())
        throw std::runtime_error("the converted file has " + std::to_string(slides.size()) + " slides, the source " +
                                 std::to_string(Source.size()));
    bool changed = false;
    for (size_t i = 0; i < slides.size(); ++i) {
        if (!Source[i].Form)
            continue;
        pugi::xml_document xml = OpenXml::ReadXml(package, slides[i]);
        const pugi::xml_node root = xml.document_element();
        const std::string p = OpenXml::PrefixOf(root, PresentationNs);
        if (p.empty())
            throw std::runtime_error("its slide \"" + slides[i] + "\" is not a slide");
        const std::vector<pugi::xml_node> transitions = TransitionsOf(root);
        bool edited = false;
        // The engine writes a transition twice when it has a newer form too (as the choice and
        // its fallback); each gets the effect.
        for (const pugi::xml_node transition : transitions)
            if (!Effect(transition)) {
                AddEffect(transition, p, *Source[i].Form);
                edited = true;
            }
        if (transitions.empty()) {
            AddTransition(root, p, Source[i]);
            edited = true;
        }
        if (edited) {
            OpenXml::WriteXml(package, slides[i], xml);
            changed = true;
        }
    }
    if (changed)
        package.Save();
}

// Sets the effect of each slide of the written ".ppt" that shows none where its source slide has
// one: the effect's two bytes of the slide's show settings change in place, so no offset moves.
void CarryIntoPpt(const std::string& File, const std::vector<TztSlideTransition>& Source)
{
    TztPptRecords document(File);
    const std::vector<std::optional<TztPptRecord>> atoms = ShowAtoms(document, false);
    if (atoms.size() != Source.size())
        throw std::runtime_error("the converted file has " + std::to_string(atoms.size()) + " slides, the source " +
                                 std::to_string(Source.size()));
    std::string stream = document.Stream();
    bool changed = false;
    for (size_t i = 0; i < atoms.size(); ++i) {
        if (!Source[i].Form || !atoms[i] || atoms[i]->Length < 10 || document.Number(*atoms[i], 9, 1) != 0)
            continue;
        stream[atoms[i]->Offset + 8] = static_cast<char>(Source[i].Form->Direction);
        stream[atoms[i]->Offset + 9] = static_cast<char>(Source[i].Form->Type);
        changed = true;
    }
    if (changed)
        document.File().WriteCopy(File, {{"PowerPoint Document", stream}, {"Current User", document.CurrentUser()}});
}

} // namespace

std::vector<std::string> CarryTransitions(const std::string& File, const std::string& Source)
{
    const bool intoPpt = SameText(ExtractFileExt(File), ".ppt");
    if (intoPpt == SameText(ExtractFileExt(Source), ".ppt"))
        return {};
    std::vector<TztSlideTransition> source;
    try {
        source = intoPpt ? OpenXmlTransitions(Source) : PptTransitions(Source);
    } catch (const std::runtime_error&) {
        return {}; // a source this reader cannot read (PowerPoint 95) keeps what the engine made of it
    }
    if (!AnyForm(source))
        return {};
    // Each edit is saved whole or not at all, so a failure leaves the engine's file as it was.
    try {
        if (intoPpt)
            CarryIntoPpt(File, source);
        else
            CarryIntoOpenXml(File, source);
    } catch (const std::runtime_error& error) {
        return {std::string("The blinds, random, cover, uncover and zoom slide transitions were not kept: ") +
                error.what() + "."};
    }
    return {};
}
