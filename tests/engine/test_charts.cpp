// Charts of a ".pptx" through a real conversion to ".ppt" with LibreOffice: the engine writes each
// as an OLE object of its own chart class; the step after the save makes it the picture shape that
// shows the chart's picture, which LibreOffice opens again and shows as a picture.
#include "engine_fixture.h"

#include "deckcvt/convert/ztAfterSave.h"
#include "deckcvt/convert/ztFidelity.h"
#include "deckcvt/convert/ztPptRecords.h"
#include "deckcvt/convert/ztTargetCheck.h"
#include "deckcvt/convert/ztZipPackage.h"

#include <gtest/gtest.h>

namespace {

// The OLE objects the document lists and the shapes that refer to an external object, together.
int OleReferences(const std::string& Ppt)
{
    const TztPptRecords records(Ppt);
    int found = 0;
    records.Walk(records.DocumentRecord(), [&](const TztPptRecord& record) { found += record.Type == PptType::ExOleEmbed; });
    for (const TztPptRecord& slide : records.SlideList(0))
        records.Walk(slide, [&](const TztPptRecord& record) { found += record.Type == PptType::ExObjRefAtom; });
    return found;
}

} // namespace

TEST(EngineChartsTest, ChartsOfAPptxBecomePicturesOfThemInItsPptThatLibreOfficeShowsAgain)
{
    EngineTempDir temp;
    const std::string dir = temp.Path() + "/";
    TztOfficeHostServer server(SuiteSettings());
    for (const std::string name : {"bar-chart", "pie-chart"}) {
        SCOPED_TRACE(name);
        const std::string source = ZT_SOURCE_DIR "/tests/fixtures/corpus/good/" + name + ".pptx";
        const std::string ppt = dir + name + ".ppt";
        Convert(server, source, ppt, 1);
        const TztFidelityCounts plain = CountPresentation(ppt);
        EXPECT_EQ(plain[fOleObjects], 1); // the engine's own chart object, which only it can edit
        EXPECT_EQ(plain[fPictures], 0);
        EXPECT_EQ(OleReferences(ppt), 2);

        EXPECT_EQ(TztAfterSave().Run(source, ppt),
                  std::vector<std::string>{"1 chart was kept as a picture of the chart, not as a chart that can be edited."});
        EXPECT_NO_THROW(CheckWrittenPresentation(ppt, 1));
        const TztFidelityCounts counts = CountPresentation(ppt);
        EXPECT_EQ(counts[fSlides], 1);
        EXPECT_EQ(counts[fPictures], 1);
        EXPECT_EQ(counts[fOleObjects] + counts[fCharts], 0);
        EXPECT_EQ(OleReferences(ppt), 0); // neither the list's entry nor the shape's reference is left

        // A second run finds no chart object left and changes nothing.
        EXPECT_EQ(TztAfterSave().Run(source, ppt).size(), 1u);
        EXPECT_EQ(CountPresentation(ppt), counts);

        // LibreOffice reads the edited file again and shows the chart as a picture.
        Convert(server, ppt, dir + name + "-judge.pptx", 24);
        EXPECT_EQ(CountPresentation(dir + name + "-judge.pptx")[fPictures], 1);
        const TztZipPackage judge(dir + name + "-judge.pptx");
        EXPECT_NE(judge.Read("ppt/slides/slide1.xml").find("<p:pic>"), std::string::npos);
    }
}
