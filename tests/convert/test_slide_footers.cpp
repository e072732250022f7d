// A ".ppt"'s footers and dates on the slides of its ".pptx": the source is a real ".ppt" whose two
// slides show a footer and a date (tests/fixtures/corpus/good/WithLinks.ppt); the ".pptx" is made
// here, with a layout that has places for them or none.
#include "convert_fixture.h"

#include "deckcvt/convert/ztFidelity.h"
#include "deckcvt/convert/ztOpenXmlParts.h"
#include "deckcvt/convert/ztSlideFooters.h"
#include "fixtures/presentation_files.h"

#include <fstream>

namespace {

const std::string Source = ZT_SOURCE_DIR "/tests/fixtures/corpus/good/WithLinks.ppt";
std::string Shape(int Id, const std::string& Type, int Idx)
{
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(Id) + "\" name=\"s\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"" + Type +
           "\" idx=\"" + std::to_string(Idx) + "\"/></p:nvPr></p:nvSpPr><p:spPr/></p:sp>";
}

// A ".pptx" of Slides slides, each with a title, on one layout holding LayoutShapes.
std::string Presentation(int Slides, const std::string& LayoutShapes)
{
    return PresentationOfSlides(std::vector<std::string>(Slides, "<p:cSld><p:spTree>" + Shape(2, "title", 0) +
                                                                     "</p:spTree></p:cSld>"),
                                LayoutShapes);
}

} // namespace

TEST_F(ConvertTest, FootersAndDatesTheSourceShowsGoOntoEverySlide)
{
    ASSERT_EQ(CountPresentation(Source)[fFooters], 2);
    const struct {
        const char* name;
        int slides;
        std::string layout;
        int footers, dates;
        std::vector<std::string> lost;
    } cases[] = {
        {.name = "layout with places", .slides = 2,
         .layout = Shape(3, "dt", 10) + Shape(4, "ftr", 11) + Shape(5, "sldNum", 12), .footers = 2, .dates = 2},
        {.name = "layout without a date", .slides = 2, .layout = Shape(4, "ftr", 11), .footers = 2, .dates = 0,
         .lost = {"The dates of 2 slides were not kept: their layout has no place for them."}},
        {.name = "slides that do not match", .slides = 3, .layout = Shape(3, "dt", 10) + Shape(4, "ftr", 11),
         .footers = 0, .dates = 0,
         .lost = {"Footers, slide numbers and dates were not put on the slides: the converted file has 3 slides, the source 2."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string deck = File("out/deck.pptx");
        std::ofstream(deck, std::ios::binary | std::ios::trunc) << Presentation(c.slides, c.layout);
        EXPECT_EQ(AddSlideFooters(deck, Source), c.lost);
        const TztFidelityCounts counts = CountPresentation(deck);
        EXPECT_EQ(counts[fFooters], c.footers);
        EXPECT_EQ(counts[fDates], c.dates);
        EXPECT_EQ(counts[fNumbers], 0); // the source shows no numbers
        if (c.footers == 0)
            continue;
        const std::string slide = TztZipPackage(deck).Read("ppt/slides/slide2.xml");
        EXPECT_NE(slide.find("<p:ph type=\"ftr\" idx=\"11\"/>"), std::string::npos) << slide;
        EXPECT_NE(slide.find("<p:cNvPr id=\"3\""), std::string::npos) << "a fresh shape id";
    }
}
