// Sounds and videos of a ".pptx" through a real conversion to ".ppt" with LibreOffice: the
// project's media deck (a WAV sound on slide 1, an AVI video on slide 2) saved by the engine under
// a temporary name beside the target, the step that runs after the save, and the finished ".ppt"
// moved with its media folder and opened by LibreOffice again.
#include "engine_fixture.h"

#include "deckcvt/convert/ztAfterSave.h"
#include "deckcvt/convert/ztFidelity.h"
#include "deckcvt/convert/ztPptRecords.h"
#include "deckcvt/convert/ztTargetCheck.h"
#include "deckcvt/convert/ztZipPackage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

const std::string MediaDeck = ZT_SOURCE_DIR "/tests/fixtures/decks/media.pptx";

// The path the ".ppt" links its one movie to.
std::string MovieLink(const std::string& Ppt)
{
    const TztPptRecords records(Ppt);
    std::string link;
    records.Walk(records.DocumentRecord(), [&](const TztPptRecord& record) {
        if (record.Type == PptType::ExVideo)
            link = records.Text(*records.Child(record, PptType::CString));
    });
    return link;
}

} // namespace

TEST(EngineMediaTest, MediaOfAPptxStayWithItsPptWhereverBothGoAndLibreOfficeOpensItAgain)
{
    EngineTempDir temp;
    const std::string dir = temp.Path() + "/";
    std::filesystem::create_directories(dir + "out");
    TztOfficeHostServer server(SuiteSettings());

    // The engine alone writes neither the media nor a link to them.
    Convert(server, MediaDeck, dir + "plain.ppt", 1);
    const TztFidelityCounts plain = CountPresentation(dir + "plain.ppt");
    EXPECT_EQ(plain[fMedia] + plain[fMediaLinks], 0);

    // As a job does it: the engine's file under a temporary name beside the target, then the step.
    const std::string written = dir + "out/.~job-talk.ppt";
    Convert(server, MediaDeck, written, 1);
    EXPECT_EQ(TztAfterSave().Run(MediaDeck, written, dir + "out/talk.ppt"),
              std::vector<std::string>{"1 video was linked beside the target (in \"talk_media/\"), not embedded."});
    EXPECT_NO_THROW(CheckWrittenPresentation(written, 1));
    std::filesystem::rename(written, dir + "out/talk.ppt");
    std::filesystem::rename(dir + "out", dir + "moved");

    const std::string ppt = dir + "moved/talk.ppt";
    const TztFidelityCounts counts = CountPresentation(ppt);
    EXPECT_EQ(counts[fSlides], 2);
    EXPECT_EQ(counts[fMedia], 1);      // the WAV sound, embedded
    EXPECT_EQ(counts[fMediaLinks], 1); // the video, linked
    ASSERT_EQ(MovieLink(ppt), "talk_media/clip.avi");
    std::ifstream copy(dir + "moved/" + MovieLink(ppt), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), TztZipPackage(MediaDeck).Read("ppt/media/clip.avi"));

    // LibreOffice reads the edited file again (as the written-file check with Verify does) with its
    // slides, finds the sound (it writes it out to its profile and links to it), and shows the
    // video's frame by its poster picture (the relative link to the video it does not follow).
    Convert(server, ppt, dir + "judge.pptx", 24);
    const TztFidelityCounts judged = CountPresentation(dir + "judge.pptx");
    EXPECT_EQ(judged[fSlides], 2);
    EXPECT_EQ(judged[fMediaLinks], 1);
    const TztZipPackage judge(dir + "judge.pptx");
    EXPECT_NE(judge.Read("ppt/slides/slide2.xml").find("<p:pic>"), std::string::npos);
}
