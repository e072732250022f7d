// The blinds, random and diagonal cover and uncover transitions carried from the source onto the
// written file, both ways. The sources are the project's deck of them (tests/fixtures/decks,
// made by scripts/make-samples): twelve slides, the last one a wipe, which is left to the engine.
#include "convert_fixture.h"

#include "deckcvt/convert/ztFidelity.h"
#include "deckcvt/convert/ztPptDocument.h"
#include "deckcvt/convert/ztPptRecords.h"
#include "deckcvt/convert/ztTransitionCarry.h"
#include "deckcvt/convert/ztZipPackage.h"
#include "fixtures/presentation_files.h"

#include <fstream>
#include <map>

namespace {

const std::string Decks = ZT_SOURCE_DIR "/tests/fixtures/decks/";
const std::string Lost = "The blinds, random, cover, uncover and zoom slide transitions were not kept: ";

// The effect type and direction of each slide of a ".ppt".
std::vector<std::pair<uint32_t, uint32_t>> PptEffects(const std::string& Path)
{
    const TztPptRecords document(Path);
    std::vector<std::pair<uint32_t, uint32_t>> effects;
    for (const TztPptRecord& slide : document.SlideList(0))
        if (const auto atom = document.Child(slide, PptType::SlideShowSlideInfoAtom))
            effects.emplace_back(document.Number(*atom, 9, 1), document.Number(*atom, 8, 1));
    return effects;
}

// Path, a copy of the deck's ".ppt" whose slides show no effect, as the engine writes it.
void WriteWithoutEffects(const std::string& Path)
{
    const TztPptRecords document(Decks + "blinds-random.ppt");
    std::string stream = document.Stream();
    for (const TztPptRecord& slide : document.SlideList(0))
        if (const auto atom = document.Child(slide, PptType::SlideShowSlideInfoAtom))
            stream[atom->Offset + 9] = stream[atom->Offset + 8] = 0;
    document.File().WriteCopy(Path, {{"PowerPoint Document", stream}, {"Current User", document.CurrentUser()}});
}

// Path, the deck with its first slide's show settings (blinds, vertical) moved onto its master, as
// an appended edit: new versions of the slide without them and of the master with them.
void WriteTransitionOnMaster(const std::string& Path)
{
    TztPptDocument document(Decks + "blinds-random.ppt");
    const TztPptRecords& records = document.Records();
    const std::string& stream = records.Stream();
    const TztPptRecord slide = records.SlideList(0).front();
    const TztPptRecord master = *records.MasterOf(slide);
    const TztPptRecord atom = *records.Child(slide, PptType::SlideShowSlideInfoAtom);
    const auto withLength = [](std::string bytes) {
        PptPut32(bytes, 4, static_cast<uint32_t>(bytes.size() - TztPptRecord::HeaderSize));
        return bytes;
    };
    const size_t atomEnd = atom.Offset + atom.Length, slideEnd = slide.Offset + slide.Length;
    const std::string newSlide = withLength(stream.substr(slide.Start(), atom.Start() - slide.Start()) +
                                            stream.substr(atomEnd, slideEnd - atomEnd));
    const std::string newMaster = withLength(stream.substr(master.Start(), TztPptRecord::HeaderSize + master.Length) +
                                             stream.substr(atom.Start(), TztPptRecord::HeaderSize + atom.Length));
    std::map<uint32_t, std::string> edit;
    for (const uint16_t instance : {0, 1})
        for (const TztPptRecord& entry :
             records.Children(*records.Child(records.DocumentRecord(), PptType::SlideListWithText, instance)))
            if (entry.Type == PptType::SlidePersistAtom) {
                const uint32_t id = records.Number(entry, 0, 4);
                if (const auto found = records.Persist(id); found && found->Offset == slide.Offset)
                    edit[id] = newSlide;
                else if (found && found->Offset == master.Offset)
                    edit[id] = newMaster;
            }
    ASSERT_EQ(edit.size(), 2u);
    document.AppendEdit(edit);
    document.Save(Path);
}

size_t Occurrences(const std::string& Text, const std::string& Part)
{
    size_t count = 0;
    for (auto at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1))
        ++count;
    return count;
}

} // namespace

TEST_F(ConvertTest, TransitionsTheEngineDroppedComeBackOntoTheOpenXmlSlides)
{
    const std::string empty = "<p:cSld><p:spTree/></p:cSld>";
    const std::string both = empty + "<mc:AlternateContent><mc:Choice Requires=\"p14\"><p:transition spd=\"fast\" "
                                     "p14:dur=\"500\"/></mc:Choice><mc:Fallback><p:transition spd=\"fast\"/>"
                                     "</mc:Fallback></mc:AlternateContent>";
    const std::string kept = empty + "<p:transition><p:fade/></p:transition>";
    const struct {
        const char* name;
        std::vector<std::string> slides;
        std::vector<std::string> lost;
        // per slide: a piece of its XML after the carry, and how often it occurs there
        std::vector<std::tuple<int, std::string, size_t>> expected;
    } cases[] = {
        {"no transition written",
         std::vector<std::string>(12, empty),
         {},
         {{1, "<p:transition spd=\"slow\"><p:blinds dir=\"vert\"/></p:transition>", 1},
          {2, "<p:blinds dir=\"horz\"/>", 1},
          {3, "<p:transition spd=\"slow\" advTm=\"5120\"><p:random/></p:transition>", 1},
          {4, "<p:cover dir=\"ld\"/>", 1},
          {7, "<p:transition spd=\"slow\" advTm=\"5120\"><p:cover dir=\"ru\"/></p:transition>", 1},
          {8, "<p:pull dir=\"ld\"/>", 1},
          {11, "<p:pull dir=\"ru\"/>", 1},
          {12, "transition", 0}}},
        {"a choice and its fallback without an effect",
         std::vector<std::string>(12, both),
         {},
         {{1, "<p:transition spd=\"fast\" p14:dur=\"500\"><p:blinds dir=\"vert\"/></p:transition>", 1},
          {1, "<p:blinds dir=\"vert\"/>", 2},
          {5, "<p:cover dir=\"lu\"/>", 2},
          {12, "<p:transition spd=\"fast\"/>", 1}}},
        {"effects the engine kept", std::vector<std::string>(12, kept), {}, {{1, "<p:fade/>", 1}, {1, "blinds", 0}}},
        {"slides that do not match",
         std::vector<std::string>(11, empty),
         {Lost + "the converted file has 11 slides, the source 12."},
         {{1, "transition", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string deck = File("out/deck.pptx");
        std::ofstream(deck, std::ios::binary | std::ios::trunc) << PresentationOfSlides(c.slides);
        EXPECT_EQ(CarryTransitions(deck, Decks + "blinds-random.ppt"), c.lost);
        const TztZipPackage package(deck);
        for (const auto& [slide, piece, count] : c.expected) {
            const std::string xml = package.Read("ppt/slides/slide" + std::to_string(slide) + ".xml");
            EXPECT_EQ(Occurrences(xml, piece), count) << "slide " << slide << ": " << xml;
        }
    }
}

TEST_F(ConvertTest, TransitionsTheEngineDroppedComeBackIntoThePpt)
{
    const auto expected = PptEffects(Decks + "blinds-random.ppt");
    ASSERT_EQ(expected.size(), 12u);
    ASSERT_EQ(expected[0], std::make_pair(2u, 0u)) << "blinds, vertical";

    const std::string written = File("out/deck.ppt");
    WriteWithoutEffects(written);
    ASSERT_EQ(PptEffects(written)[0], std::make_pair(0u, 0u));
    EXPECT_EQ(CarryTransitions(written, Decks + "blinds-random.pptx"), std::vector<std::string>());
    auto carried = PptEffects(written);
    EXPECT_EQ(carried.back(), std::make_pair(0u, 0u)) << "the wipe is the engine's to write";
    carried.back() = expected.back();
    EXPECT_EQ(carried, expected);

    // A file that has them is left as it is.
    const std::string before = Read(written);
    EXPECT_EQ(CarryTransitions(written, Decks + "blinds-random.pptx"), std::vector<std::string>());
    EXPECT_EQ(Read(written), before);
}

TEST_F(ConvertTest, ASlideWithoutTransitionSettingsTakesItsMasters)
{
    const std::string source = File("in/deck.ppt");
    ASSERT_NO_FATAL_FAILURE(WriteTransitionOnMaster(source));
    ASSERT_EQ(PptEffects(source).size(), 11u) << "the first slide has no show settings of its own";
    EXPECT_EQ(CountPresentation(source)[fTransitions], 12) << "the comparison counts what the engine shows";
    const std::string deck = File("out/deck.pptx");
    std::ofstream(deck, std::ios::binary | std::ios::trunc)
        << PresentationOfSlides(std::vector<std::string>(12, "<p:cSld><p:spTree/></p:cSld>"));
    EXPECT_EQ(CarryTransitions(deck, source), std::vector<std::string>());
    const std::string xml = TztZipPackage(deck).Read("ppt/slides/slide1.xml");
    EXPECT_NE(xml.find("<p:transition spd=\"slow\"><p:blinds dir=\"vert\"/></p:transition>"), std::string::npos) << xml;
}
