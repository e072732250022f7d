// A ".pptx"'s fixed slide dates carried into its ".ppt". The written ".ppt" stands for the engine's:
// the project's deck (tests/fixtures/decks/blinds-random.ppt, twelve slides with footer settings of
// their own) with the date of every slide cleared; the ".pptx" is made here.
#include "convert_fixture.h"

#include "deckcvt/convert/ztDateCarry.h"
#include "deckcvt/convert/ztPptDocument.h"
#include "fixtures/presentation_files.h"

#include <fstream>

namespace {

const std::string Deck = ZT_SOURCE_DIR "/tests/fixtures/decks/blinds-random.ppt";

// Path, the deck with no slide showing a date.
void WriteWithoutDates(const std::string& Path)
{
    const TztPptRecords document(Deck);
    std::string stream = document.Stream();
    for (const TztPptRecord& slide : document.SlideList(0))
        if (const auto settings = document.Child(slide, PptType::HeadersFooters))
            if (const auto atom = document.Child(*settings, PptType::HeadersFootersAtom))
                stream[atom->Offset + 2] = static_cast<char>(stream[atom->Offset + 2] & ~TztPptHeadersFooters::HasDate);
    document.File().WriteCopy(Path, {{"PowerPoint Document", stream}, {"Current User", document.CurrentUser()}});
}

std::string DateSlide(const std::string& Paragraph)
{
    return "<p:cSld><p:spTree><p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"d\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"dt\" "
           "idx=\"10\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p>" +
           Paragraph + "</a:p></p:txBody></p:sp></p:spTree></p:cSld>";
}

} // namespace

TEST_F(ConvertTest, FixedDatesOfTheSlidesGoIntoThePpt)
{
    const std::string plain = "<p:cSld><p:spTree/></p:cSld>";
    std::vector<std::string> slides(12, plain);
    slides[0] = DateSlide("<a:r><a:t>Friday, </a:t></a:r><a:r><a:t>21 October 2011</a:t></a:r>");
    slides[1] = DateSlide("<a:fld id=\"{1}\" type=\"datetime1\"><a:t>10/21/2011</a:t></a:fld>");
    slides[2] = DateSlide("<a:r><a:t>21. Oktober 2011 – Größe</a:t></a:r>");
    const struct {
        const char* name;
        std::vector<std::string> slides;
        std::vector<std::string> lost;
        std::vector<std::string> dates; // per slide: the date shown, "-" for none
    } cases[] = {
        {"fixed dates, a date field, slides without",
         slides,
         {},
         {"Friday, 21 October 2011", "-", "21. Oktober 2011 – Größe", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
        {"slides that do not match",
         std::vector<std::string>(slides.begin(), slides.end() - 1),
         {"The fixed dates of the slides were not kept: the converted file has 12 slides, the source 11."},
         std::vector<std::string>(12, "-")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = File("in/deck.pptx"), written = File("out/deck.ppt");
        std::ofstream(source, std::ios::binary | std::ios::trunc) << PresentationOfSlides(c.slides);
        WriteWithoutDates(written);
        EXPECT_EQ(CarrySlideDates(written, source), c.lost);

        const TztPptDocument document(written); // its chain of edits is sound
        const TztPptRecords& records = document.Records();
        std::vector<std::string> dates;
        for (const TztPptRecord& slide : records.SlideList(0)) {
            const TztPptHeadersFooters shown = records.HeadersFootersOf(slide);
            dates.push_back(shown.Flags & TztPptHeadersFooters::HasDate ? shown.UserDate : "-");
            EXPECT_TRUE(shown.Flags & TztPptHeadersFooters::HasFooter) << "the footer stays";
        }
        EXPECT_EQ(dates, c.dates);
    }
}
