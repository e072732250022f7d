// Links to files of a ".ppt" in its ".pptx": the engine writes their targets relative to the
// source's folder behind "file:///"; the step after the save gives them the source's target again.
// The source is the project's links deck (tests/fixtures/decks), whose file links name
// /srv/share/docs/readme.txt.
#include "convert_fixture.h"

#include "deckcvt/convert/ztFileLinks.h"
#include "deckcvt/convert/ztZipPackage.h"

#include <filesystem>

namespace {

const std::string Decks = ZT_SOURCE_DIR "/tests/fixtures/decks/";

// The target of every relationship of the first slide of the package Path.
std::vector<std::string> SlideTargets(const std::string& Path)
{
    const std::string rels = TztZipPackage(Path).Read("ppt/slides/_rels/slide1.xml.rels");
    std::vector<std::string> targets;
    for (size_t at = rels.find("Target=\""); at != std::string::npos; at = rels.find("Target=\"", at + 1))
        targets.push_back(rels.substr(at + 8, rels.find('"', at + 8) - at - 8));
    return targets;
}

} // namespace

TEST_F(ConvertTest, FileLinksTheEngineMadeRelativeLeadToTheirFilesAgain)
{
    const std::string source = File("in/deck.ppt");
    std::filesystem::copy_file(Decks + "links.ppt", source, std::filesystem::copy_options::overwrite_existing);
    const std::string relative =
        std::filesystem::path("/srv/share/docs/readme.txt").lexically_relative(std::filesystem::path(source).parent_path()).generic_string();
    const struct {
        const char* name;
        std::string fileTarget, source, expected;
    } cases[] = {
        {"relative to the source's folder", "file:///" + relative, source, "file:///srv/share/docs/readme.txt"},
        {"the source's own target", "file:///srv/share/docs/readme.txt", source, "file:///srv/share/docs/readme.txt"},
        {"a file the source does not link to", "file:///../elsewhere.txt", source, "file:///../elsewhere.txt"},
        {"a source of the same format", "file:///" + relative, Decks + "links.pptx", "file:///" + relative},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string written = File("out/deck.pptx");
        std::filesystem::copy_file(Decks + "links.pptx", written, std::filesystem::copy_options::overwrite_existing);
        {
            TztZipPackage package(written, true);
            std::string rels = package.Read("ppt/slides/_rels/slide1.xml.rels");
            const std::string old = "file:///srv/share/docs/readme.txt";
            rels.replace(rels.find(old), old.size(), c.fileTarget);
            package.Replace("ppt/slides/_rels/slide1.xml.rels", rels);
            package.Save();
        }
        MendFileLinks(written, c.source);
        EXPECT_EQ(SlideTargets(written), (std::vector<std::string>{"https://example.org/run", "mailto:someone@example.org",
                                                                   c.expected, "slide3.xml",
                                                                   "../slideLayouts/slideLayout2.xml",
                                                                   "../notesSlides/notesSlide1.xml"}));
    }
}
