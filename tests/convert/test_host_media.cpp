// Links into the office host's folders: a sound the engine left as a link to a file of its own is
// carried back into the package, and the written-file check refuses any link into the host's
// profile, temporary folder or program folder.
#include "convert_fixture.h"

#include "deckcvt/convert/ztOpenXmlParts.h"
#include "deckcvt/convert/ztSoundCarry.h"
#include "deckcvt/convert/ztTargetCheck.h"
#include "fixtures/presentation_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// The text opens with a space because it goes straight behind "<p:sld" in the slide below. Each
// prefix the slide's elements and attributes use must be declared here, or the slide is not
// well-formed XML with namespaces.
const char* const SlideNamespaces =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
    " xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
const char* const AudioType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/audio";

// A ".pptx" whose slide has one relationship to Target (external when External).
std::string PresentationLinking(const std::string& Target, bool External = true, const std::string& Type = AudioType)
{
    // The slide names rId1 twice, in the older audioFile element and in the newer p14:media
    // element, so one relationship has to serve both after a carry. Target goes into the XML as it
    // is, without escaping, so a case must not pass a quote or an ampersand. The content types
    // list only "rels" and "xml"; the type of a sound is left for the carry to add.
    return ZipPackage(
        {{"[Content_Types].xml",
          "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"" + std::string(PptxMainType) + "\"/></Types>"},
         {"_rels/.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "officeDocument\" Target=\"ppt/presentation.xml\"/></Relationships>"},
         {"ppt/presentation.xml", "<?xml version=\"1.0\"?><p:presentation/>"},
         {"ppt/slides/slide1.xml", std::string("<?xml version=\"1.0\"?><p:sld") + SlideNamespaces +
                                       "><a:audioFile r:link=\"rId1\"/><p14:media r:link=\"rId1\"/></p:sld>"},
         {"ppt/slides/_rels/slide1.xml.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + Type + "\" Target=\"" + Target + "\"" +
              (External ? " TargetMode=\"External\"" : "") + "/></Relationships>"}});
}

// Gives each test a cache folder and a temporary folder of its own below Root, by way of the
// environment, so the links in the cases can name folders that count as the host's without
// touching the real ones.
class HostMediaTest : public ConvertTest {
protected:
    void SetUp() override
    {
        ConvertTest::SetUp();
        // The old values must be read before the calls below overwrite them. Afterwards they could
        // no longer be given back to the tests that run later in the same process.
        Saved = {{"XDG_CACHE_HOME", Get("XDG_CACHE_HOME")}, {"TMPDIR", Get("TMPDIR")}, {"DECKCVT_LO_PROGRAM", Get("DECKCVT_LO_PROGRAM")}};
        std::filesystem::create_directories(Root + "cache");
        std::filesystem::create_directories(Root + "host-temp");
        setenv("XDG_CACHE_HOME", (Root + "cache").c_str(), 1);
        setenv("TMPDIR", (Root + "host-temp").c_str(), 1);
        // A program folder set on the machine running the tests must not decide the cases, as the
        // gallery under /usr/lib/libreoffice has to be refused without it.
        unsetenv("DECKCVT_LO_PROGRAM");
    }

    void TearDown() override
    {
        // A variable that was not set is removed again rather than set to an empty text, since a
        // program can tell the two apart. Both calls return a result that is dropped here, hence
        // the casts.
        for (const auto& [name, value] : Saved)
            value.first ? (void)setenv(name.c_str(), value.second.c_str(), 1) : (void)unsetenv(name.c_str());
        ConvertTest::TearDown();
    }

    static std::pair<bool, std::string> Get(const char* Name)
    {
        // The value is copied into a string at once, because the pointer getenv returns may no
        // longer hold after a later setenv of the same name.
        const char* value = std::getenv(Name);
        return {value != nullptr, value ? value : ""};
    }

    std::string Deck(const std::string& Bytes)
    {
        const std::string path = File("out/deck.pptx");
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the deck is complete when its path is returned. Every call writes the same path, and
        // trunc drops the deck of the case before.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << Bytes;
        return path;
    }

    // By variable name: whether it was set before the test, and its value, which is empty when it
    // was not.
    std::map<std::string, std::pair<bool, std::string>> Saved;
};

} // namespace

TEST_F(HostMediaTest, LinksIntoTheHostsFoldersAreRefused)
{
    const std::string profileSound = "file://" + Root + "cache/slidewright/office-profile-1/user/gallery/a.wav";
    // The targets test how folders are compared. "%74" is the escape of "t", so "host-%74emp" is
    // "host-temp", and "host-temp/../host-temp" leads to the same folder once the detour is
    // resolved. "host-temporary" shares only its first letters with it, so a plain comparison of
    // beginnings would wrongly refuse it. The last target is internal and names a part this
    // package does not hold, which this check lets pass.
    const struct {
        const char* name;
        std::string target;
        bool external;
        bool refused;
    } cases[] = {
        {"sound in a host's profile", profileSound, true, true},
        {"file in the temporary folder", "file://" + Root + "host-temp/x.wav", true, true},
        {"temporary folder spelt with escapes", "file://" + Root + "host-%74emp/x.wav", true, true},
        {"temporary folder by a detour", "file://" + Root + "host-temp/../host-temp/x.wav", true, true},
        {"plain path into the profile", Root + "cache/slidewright/p/x.wav", true, true},
        {"LibreOffice's own gallery", "file:///usr/lib/libreoffice/share/gallery/sounds/apert.wav", true, true},
        {"a user's own file", "file://" + Root + "talks/x.wav", true, false},
        {"a folder whose name only begins like the temporary folder", "file://" + Root + "host-temporary/x.wav", true, false},
        {"a web address", "https://example.com/x.wav", true, false},
        {"a part of the package", "../media/x.wav", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string deck = Deck(PresentationLinking(c.target, c.external));
        if (!c.refused) {
            EXPECT_NO_THROW(CheckWrittenPresentation(deck, 24));
            continue;
        }
        // Caught by hand rather than with EXPECT_THROW, because the sentence matters too: it
        // quotes the target as the relationship spells it, so the escaped case still shows
        // "host-%74emp".
        try {
            CheckWrittenPresentation(deck, 24);
            ADD_FAILURE() << "passed";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "The converted file links to \"" + c.target +
                                        "\" in the office engine's own folders, so it was not kept.");
        }
    }
}

TEST_F(HostMediaTest, SoundLinkedIntoTheProfileBecomesAPartOfThePackage)
{
    // The file's name holds a space and the link spells it "%20", so the carry has to decode the
    // link to find the file. The new part takes the decoded name.
    const std::string sound = File("cache/slidewright/office-profile-1/user/gallery/ring in.wav", "RIFF sound bytes");
    const std::string deck = Deck(PresentationLinking("file://" + Root + "cache/slidewright/office-profile-1/user/gallery/ring%20in.wav"));

    EXPECT_TRUE(CarryHostMedia(deck, File("in/source.pptx")).empty());
    EXPECT_NO_THROW(CheckWrittenPresentation(deck, 24));
    const TztZipPackage package(deck);
    EXPECT_EQ(package.Read("ppt/media/ring in.wav"), "RIFF sound bytes");
    const std::vector<OpenXml::TztRelationship> rels = OpenXml::Relationships(package, "ppt/slides/slide1.xml");
    // Stops the test here when the count is wrong, since the next lines read rels[0].
    ASSERT_EQ(rels.size(), 1u);
    EXPECT_FALSE(rels[0].External);
    // Relationships gives the target as a part name from the package's root, not relative to the
    // slide.
    EXPECT_EQ(rels[0].Target, "ppt/media/ring in.wav");
    EXPECT_NE(package.Read("[Content_Types].xml").find("<Default Extension=\"wav\" ContentType=\"audio/wav\"/>"),
              std::string::npos);
    // The newer media element names embedded media as such; the older one has only its link.
    const std::string slide = package.Read("ppt/slides/slide1.xml");
    EXPECT_NE(slide.find("<a:audioFile r:link=\"rId1\"/><p14:media r:embed=\"rId1\"/>"), std::string::npos) << slide;
}

TEST_F(HostMediaTest, SoundTheHostNoLongerHasStaysALinkAndIsSaid)
{
    const std::string link = "file://" + Root + "cache/slidewright/office-profile-1/user/gallery/gone.wav";
    const std::string deck = Deck(PresentationLinking(link));

    // No file was made at the link's path, so the carry can only report it. It does not throw: it
    // returns one sentence naming the file without its folders and leaves the slide's link as it
    // was. The refusal comes from the check that follows.
    const std::vector<std::string> lost = CarryHostMedia(deck, File("in/source.pptx"));
    EXPECT_EQ(lost, std::vector<std::string>{"The sound or picture \"gone.wav\" could not be kept: the office engine no longer had it."});
    EXPECT_THROW(CheckWrittenPresentation(deck, 24), std::runtime_error);
    EXPECT_NE(TztZipPackage(deck).Read("ppt/slides/slide1.xml").find("<p14:media r:link=\"rId1\"/>"), std::string::npos);
}
