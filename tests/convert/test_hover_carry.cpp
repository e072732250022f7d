// The mouse-over actions of a ".pptx"'s shapes carried into its ".ppt", and the row's sentences
// about those and the custom show jumps that are not kept. The files are the project's links deck
// (tests/fixtures/decks, made by scripts/make-samples): its ".ppt" has the slides and shapes the
// engine writes of its ".pptx", without mouse-over actions.
#include "convert_fixture.h"

#include "deckcvt/convert/ztFidelity.h"
#include "deckcvt/convert/ztHoverCarry.h"
#include "deckcvt/convert/ztPptRecords.h"

#include <filesystem>
#include <fstream>

namespace {

const std::string Decks = ZT_SOURCE_DIR "/tests/fixtures/decks/";
const std::string CustomShowLost = "1 jump to a custom show was not kept: the office engine does not write them into a \".ppt\".";
const std::string HoversLost = "2 mouse-over actions were not kept: the shapes they belong to could not be told apart, or "
                               "the action is of a kind the \".ppt\" is not given.";

// The mouse-over actions of a ".ppt"'s slides: "jump N", or "link TARGET" with the target of the
// external object the action names.
std::vector<std::string> MouseOvers(const std::string& Path)
{
    const TztPptRecords document(Path);
    std::map<uint32_t, std::string> targets;
    if (const auto list = document.Child(document.DocumentRecord(), PptType::ExObjList))
        for (const TztPptRecord& object : document.Children(*list))
            if (const auto atom = document.Child(object, PptType::ExHyperlinkAtom))
                if (const auto target = document.Child(object, PptType::CString, 1))
                    targets[document.Number(*atom, 0, 4)] = document.Text(*target);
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
