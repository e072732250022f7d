// The mouse-over actions of a ".pptx"'s shapes carried into its ".ppt", and the row's sentences
// about those and the custom show jumps that are not kept. The files are the project's links deck
// (tests/fixtures/decks, made by scripts/make-samples): its ".ppt" has the slides and shapes the
// engine writes of its ".pptx", without mouse-over actions.
#include "convert_fixture.h"

#include "deckcvt/convert/ztFidelity.h"
#include "deckcvt/convert/ztHoverCarry.h"
#include "deckcvt/convert/ztPptRecords.h"
#include "deckcvt/convert/ztZipPackage.h"

#include <filesystem>
#include <fstream>

namespace {

const std::string Decks = ZT_SOURCE_DIR "/tests/fixtures/decks/";
const std::string CustomShowLost = "1 jump to a custom show was not kept: the office engine does not write them.";
const std::string HoversLost = "2 mouse-over actions were not kept: their shapes could not be matched in the converted "
                               "file, or the action is of a kind that is not carried over.";

// The mouse-over elements of a ".pptx"'s slides; for a link, its relationship's target.
std::vector<std::string> OpenXmlMouseOvers(const std::string& Path)
{
    const TztZipPackage package(Path);
    std::vector<std::string> found;
    for (int i = 1; package.Has("ppt/slides/slide" + std::to_string(i) + ".xml"); ++i) {
        const std::string slide = package.Read("ppt/slides/slide" + std::to_string(i) + ".xml");
        const std::string rels = package.Read("ppt/slides/_rels/slide" + std::to_string(i) + ".xml.rels");
        for (size_t at = slide.find("<a:hlinkHover"); at != std::string::npos; at = slide.find("<a:hlinkHover", at + 1)) {
            const std::string element = slide.substr(at, slide.find('>', at) - at + 1);
            const size_t id = element.find("r:id=\"") + 6;
            const std::string rid = element.substr(id, element.find('"', id) - id);
            const size_t target = rid.empty() ? std::string::npos : rels.find("Id=\"" + rid + "\"");
            found.push_back(target == std::string::npos
                                ? element
                                : rels.substr(rels.find("Target=", target), rels.find("/>", target) - rels.find("Target=", target)));
        }
    }
    return found;
}

// Path, a copy of the deck's ".pptx" without its mouse-over elements, as the engine writes it from
// a ".ppt".
void WriteWithoutMouseOvers(const std::string& Path)
{
    std::filesystem::copy_file(Decks + "links.pptx", Path, std::filesystem::copy_options::overwrite_existing);
    TztZipPackage package(Path, true);
    std::string slide = package.Read("ppt/slides/slide2.xml");
    for (size_t at = slide.find("<a:hlinkHover"); at != std::string::npos; at = slide.find("<a:hlinkHover"))
        slide.erase(at, slide.find("/>", at) + 2 - at);
    package.Replace("ppt/slides/slide2.xml", slide);
    package.Save();
}

// The mouse-over actions of a ".ppt"'s slides: "jump N", or "link TARGET" with the target of the
// external object the action names.
std::vector<std::string> MouseOvers(const std::string& Path)
{
    const TztPptRecords document(Path);
    std::map<uint32_t, std::string> targets = PptHyperlinkTargets(document);
    std::vector<std::string> found;
    for (const TztPptRecord& slide : document.SlideList(0))
        document.Walk(slide, [&](const TztPptRecord& record) {
            if (record.Type != PptType::InteractiveInfo || record.Instance != 1)
                return;
            const std::vector<TztPptRecord> atoms = document.Children(record);
            if (atoms.empty() || atoms[0].Type != PptType::InteractiveInfoAtom || document.Number(atoms[0], 8, 1) == 0)
                return;
            found.push_back(document.Number(atoms[0], 8, 1) == 3
                                ? "jump " + std::to_string(document.Number(atoms[0], 10, 1))
                                : "link " + targets[document.Number(atoms[0], 4, 4)]);
        });
    return found;
}

} // namespace

TEST_F(ConvertTest, MouseOverActionsOfAnOpenXmlSourceGoIntoThePpt)
{
    const std::string text = File("out/text.ppt");
    std::ofstream(text) << "not a presentation";
    const struct {
        const char* name;
        std::string written, source;
        std::vector<std::string> said;
        std::vector<std::string> mouseOvers; // after the carry, run twice
        int links;                           // the fidelity comparison's count afterwards
    } cases[] = {
        {"the engine's slides and shapes", Decks + "links.ppt", Decks + "links.pptx", {CustomShowLost},
         {"jump 1", "link https://example.org/hover"}, 18},
        {"slides that do not match", Decks + "transitions.ppt", Decks + "links.pptx", {HoversLost, CustomShowLost}, {}, 0},
        {"a source of the same format", Decks + "links.ppt", Decks + "links.ppt", {}, {}, 16},
        {"a written file that cannot be read", text, Decks + "links.pptx", {HoversLost, CustomShowLost}, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string written = File("out/deck.ppt");
        std::filesystem::copy_file(c.written, written, std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(CarryMouseOverActions(written, c.source), c.said);
        CarryMouseOverActions(written, c.source);
        if (c.links < 0)
            continue;
        EXPECT_EQ(MouseOvers(written), c.mouseOvers);
        EXPECT_EQ(CountPresentation(written)[fHyperlinks], c.links);
    }
}

TEST_F(ConvertTest, MouseOverActionsOfAPptSourceGoIntoTheOpenXmlSlides)
{
    // The ".ppt" source: the engine's ".ppt" of the deck with the mouse-over actions of its ".pptx".
    const std::string source = File("out/source.ppt");
    std::filesystem::copy_file(Decks + "links.ppt", source, std::filesystem::copy_options::overwrite_existing);
    CarryMouseOverActions(source, Decks + "links.pptx");
    ASSERT_EQ(MouseOvers(source).size(), 2u);
    const std::string written = File("out/deck.pptx");
    const std::vector<std::string> carried = {
        "<a:hlinkHover r:id=\"\" action=\"ppaction://hlinkshowjump?jump=nextslide\"/>",
        "Target=\"https://example.org/hover\" TargetMode=\"External\""};
    const struct {
        const char* name;
        std::string source;
        std::vector<std::string> said, mouseOvers;
        int links;
    } cases[] = {
        {"the engine's slides and shapes", source, {}, carried, 18},
        {"a source without mouse-over actions", Decks + "links.ppt", {}, {}, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWithoutMouseOvers(written);
        EXPECT_EQ(CarryMouseOverActions(written, c.source), c.said);
        CarryMouseOverActions(written, c.source);
        EXPECT_EQ(OpenXmlMouseOvers(written), c.mouseOvers);
        EXPECT_EQ(CountPresentation(written)[fHyperlinks], c.links);
    }
    // Slides that do not match the source's keep none of its mouse-over actions, and say so.
    std::filesystem::copy_file(Decks + "transitions.pptx", written, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(CarryMouseOverActions(written, source), std::vector<std::string>{HoversLost});
    EXPECT_EQ(OpenXmlMouseOvers(written), std::vector<std::string>{});
}
