// Sounds and videos of a ".pptx" in its ".ppt": the written ".ppt" is the project's own ten-slide
// deck (tests/fixtures/decks/transitions.ppt, as the engine wrote it), the ".pptx" is made here with
// a WAV sound, an AVI video and links on its slides.
#include "convert_fixture.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/convert/ztAfterSave.h"
#include "deckcvt/convert/ztFidelity.h"
#include "deckcvt/convert/ztMediaCarry.h"
#include "deckcvt/convert/ztPptMedia.h"
#include "deckcvt/convert/ztPptRecords.h"
#include "deckcvt/convert/ztTargetCheck.h"
#include "fixtures/presentation_files.h"

#include <filesystem>
#include <fstream>

namespace {

// The tests only read this deck. Written() makes a copy under the test's root first, because
// carrying media changes the ".ppt" in place.
const std::string WrittenDeck = ZT_SOURCE_DIR "/tests/fixtures/decks/transitions.ppt";
// The root element is left open on purpose: each user appends its Relationship elements and then
// "</Relationships>".
const std::string Rels = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
const std::string RelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Starts with a space because it is put directly after an element name, as in "<p:sld".
const std::string Namespaces = " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                               "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Low byte first, the order RIFF files use for numbers: 8000 is 0x1F40 and becomes the bytes 40 1F
// 00 00. The brace list makes a string of exactly four characters, so zero bytes are kept.
std::string Little32(uint32_t Value)
{
    return std::string{static_cast<char>(Value & 0xFF), static_cast<char>(Value >> 8 & 0xFF),
                       static_cast<char>(Value >> 16 & 0xFF), static_cast<char>(Value >> 24)};
}

// A WAV file of Samples 8-bit mono samples at 8000 a second.
std::string Wav(uint32_t Samples)
{
    // The 16 bytes of the format chunk: PCM, one channel, 8000 samples a second, 8000 bytes a
    // second, one byte a sample, 8 bits. The explicit length 4 is needed, since a plain literal
    // would end at its first zero byte.
    const std::string format = std::string("\x01\x00\x01\x00", 4) + Little32(8000) + Little32(8000) + std::string("\x01\x00\x08\x00", 4);
    // Without its samples the body takes 36 bytes: 8 for "WAVEfmt ", 4 for the chunk size, 16 for
    // the format, and 8 for the "data" id and size. Wav(1600) thus has a RIFF size of 1636 and is
    // 1644 bytes long. The value 0x80 is silence in unsigned 8-bit sound.
    const std::string body = "WAVEfmt " + Little32(16) + format + "data" + Little32(Samples) + std::string(Samples, '\x80');
    return "RIFF" + Little32(static_cast<uint32_t>(body.size())) + body;
}

// A picture frame holding the medium of relationship Id, of element Element ("audioFile" ...),
// showing the picture of relationship Poster when given.
std::string MediaPicture(const std::string& Element, const std::string& Id, const std::string& Poster = "")
{
    // The medium is named by r:link and the poster by r:embed, both relationship ids of the slide
    // that holds the frame. Positions are in EMU, 914400 to an inch, so the frame lies 1 inch from
    // the left and 2 from the top, and is 2 inches wide and 1 high.
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"5\" name=\"m\"/><p:cNvPicPr/><p:nvPr><a:" + Element + " r:link=\"" + Id +
           "\"/></p:nvPr></p:nvPicPr>" +
           (Poster.empty() ? "" : "<p:blipFill><a:blip r:embed=\"" + Poster + "\"/></p:blipFill>") +
           "<p:spPr><a:xfrm><a:off x=\"914400\" y=\"1828800\"/><a:ext cx=\"1828800\" cy=\"914400\"/></a:xfrm></p:spPr></p:pic>";
}

// The start of a PNG picture, all a picture store looks at.
const std::string Png = std::string("\x89PNG\r\n\x1a\n", 8) + "poster picture";

// In a pair of rels, the second string is "name=bytes" and becomes the part ppt/media/name. It is
// empty when the relationship needs no new part, as for an external link or for a part that
// another slide has added already.
struct Slide {
    std::string shapes;                                   // inside the shape tree
    std::vector<std::pair<std::string, std::string>> rels; // relationship elements, and parts they need
};

// A ".pptx" of the given slides.
std::string Presentation(const std::vector<Slide>& Slides)
{
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"" + std::string(PptxMainType) + "\"/></Types>"},
        {"_rels/.rels", Rels + "<Relationship Id=\"rId1\" Type=\"" + RelType + "officeDocument\" Target=\"ppt/presentation.xml\"/></Relationships>"},
    };
    // Both strings grow in the same loop, so that "rId1" in the slide list and "rId1" in the
    // relationships mean the same slide. The presentation part is added after the loop, when they
    // are complete.
    std::string list, presentationRels = Rels;
    for (size_t i = 0; i < Slides.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        // Slide ids start at 256, the lowest the format allows: the first slide gets id 256,
        // "rId1" and slides/slide1.xml.
        list += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rId" + n + "\"/>";
        presentationRels += "<Relationship Id=\"rId" + n + "\" Type=\"" + RelType + "slide\" Target=\"slides/slide" + n + ".xml\"/>";
        parts.push_back({"ppt/slides/slide" + n + ".xml", "<?xml version=\"1.0\"?><p:sld" + Namespaces + "><p:cSld><p:spTree>" +
                                                              Slides[i].shapes + "</p:spTree></p:cSld></p:sld>"});
        // Relationship ids count within one slide's ".rels" part only, so two slides may use the
        // same id for different media.
        std::string rels = Rels;
        for (const auto& [rel, part] : Slides[i].rels) {
            rels += rel;
            // The split is at the first "=", so the bytes themselves may hold more of them.
            // "empty.avi=" adds a part of no bytes, while an empty string adds no part at all.
            if (!part.empty())
                parts.push_back({"ppt/media/" + part.substr(0, part.find('=')), part.substr(part.find('=') + 1)});
        }
        parts.push_back({"ppt/slides/_rels/slide" + n + ".xml.rels", rels + "</Relationships>"});
    }
    parts.push_back({"ppt/presentation.xml", "<?xml version=\"1.0\"?><p:presentation" + Namespaces + "><p:sldIdLst>" + list +
                                                 "</p:sldIdLst></p:presentation>"});
    parts.push_back({"ppt/_rels/presentation.xml.rels", presentationRels + "</Relationships>"});
    return ZipPackage(parts);
}

// A relationship of Type to Target; External for a link.
std::string Relationship(const std::string& Id, const std::string& Type, const std::string& Target, bool External = false)
{
    // Type is just the last piece of the relationship type, such as "audio" or "slide"; RelType
    // supplies the rest.
    return "<Relationship Id=\"" + Id + "\" Type=\"" + RelType + Type + "\" Target=\"" + Target + "\"" +
           (External ? " TargetMode=\"External\"" : "") + "/>";
}

const std::string Clip = "RIFF\x20\x00\x00\x00" "AVI LIST video frames";

// A sound on slide 1, a video on slide 3; each frame shows the same poster picture.
std::string SoundAndVideo()
{
    // Slide 2 stays empty so that a test can see a frame landing on the wrong slide. The poster's
    // bytes are given on slide 1 only: slide 3 points to the same part, and giving them again
    // would put two entries of one name into the package.
    return Presentation({{MediaPicture("audioFile", "rId7", "rId8"),
                          {{Relationship("rId7", "audio", "../media/ding.wav"), "ding.wav=" + Wav(1600)},
                           {Relationship("rId8", "image", "../media/poster.png"), "poster.png=" + Png}}},
                         {"", {}},
                         {MediaPicture("videoFile", "rId2", "rId3"),
                          {{Relationship("rId2", "video", "../media/clip.avi"), "clip.avi=" + Clip},
                           {Relationship("rId3", "image", "../media/poster.png"), ""}}}});
}

// The helpers read a ".ppt" back through the project's own compound file and record readers, so
// the tests compare records and streams and not the layout of the whole file.
class MediaCarryTest : public ConvertTest {
protected:
    // A copy of the written deck under another name beside Target, as the converter has it.
    std::string Written(const std::string& Target)
    {
        // The prefix makes the two names differ, which lets the tests prove that the media folder
        // is named after the target ("talk_media") and not after the file being changed.
        const std::string written = ExtractFilePath(Target) + "written-" + ExtractFileName(Target);
        std::filesystem::create_directories(ExtractFilePath(Target));
        std::filesystem::copy_file(WrittenDeck, written, std::filesystem::copy_options::overwrite_existing);
        return written;
    }

    // Takes the stream out of the compound file, because the container may place its sectors
    // differently once a stream grows, while the bytes of the stream itself can be compared before
    // and after.
    static std::string Stream(const std::string& Ppt)
    {
        return TztCompoundFile(Ppt).Stream("PowerPoint Document", 1 << 24);
    }

    // The paths the ".ppt" links its movies to, and the bytes of its sounds, in order.
    static std::pair<std::vector<std::string>, std::vector<std::string>> MediaOf(const std::string& Ppt)
    {
        const TztPptRecords records(Ppt);
        std::vector<std::string> links, sounds;
        // A single walk fills both lists, which keeps each in the order of the records. Linked
        // sounds turn up among the links too: the ".mp3" of the link test is expected there, next
        // to a video.
        records.Walk(records.DocumentRecord(), [&](const TztPptRecord& record) {
            if (record.Type == PptType::ExVideo)
                links.push_back(records.Text(*records.Child(record, PptType::CString)));
            else if (record.Type == PptType::SoundData)
                sounds.push_back(records.Body(record));
        });
        return {links, sounds};
    }
};

// A file that cannot be opened reads as an empty string, so comparing it with non-empty content
// fails the test without a separate check for existence.
std::string ReadAll(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(MediaCarryTest, WavIsEmbeddedOtherMediaAreCopiedBesideTheTargetAndLinkedRelatively)
{
    const std::string target = Root + "out/talk.ppt";
    const std::string written = Written(target);
    // Stream and counts have to be taken before Run(), which changes the written file in place.
    const std::string before = Stream(written);
    const TztFidelityCounts counted = CountPresentation(written);

    // Goes through the whole after-save step, where the tests below call CarryMediaIntoPpt()
    // directly. The written file is the one changed; the target gives only the names for the media
    // folder and the links.
    const std::vector<std::string> notes = TztAfterSave().Run(File("in/talk.pptx", SoundAndVideo()), written, target);

    // Only the video is reported. The embedded sound needs no note, because nothing of it lies
    // outside the ".ppt".
    EXPECT_EQ(notes, std::vector<std::string>{"1 video was linked beside the target (in \"talk_media/\"), not embedded."});
    EXPECT_NO_THROW(CheckWrittenPresentation(written, 1));
    // An appended edit: every byte the engine wrote stays where it was.
    const std::string after = Stream(written);
    EXPECT_EQ(after.substr(0, before.size()), before);
    const TztFidelityCounts counts = CountPresentation(written);
    // The counts are compared as differences, since the deck may bring media and links of its own.
    // The number of slides must not move.
    EXPECT_EQ(counts[fMedia], counted[fMedia] + 1);
    EXPECT_EQ(counts[fMediaLinks], counted[fMediaLinks] + 1);
    EXPECT_EQ(counts[fHyperlinks], counted[fHyperlinks] + 2) << "each frame plays its medium when clicked";
    EXPECT_EQ(counts[fSlides], counted[fSlides]);
    // The sound is stored as the complete WAV file, header included. The link is relative to the
    // ".ppt", so the deck and its media folder can be moved together.
    EXPECT_EQ(MediaOf(written), std::make_pair(std::vector<std::string>{"talk_media/clip.avi"}, std::vector<std::string>{Wav(1600)}));
    EXPECT_EQ(ReadAll(Root + "out/talk_media/clip.avi"), Clip);
    EXPECT_TRUE(Leftovers().empty()) << "no temporary copy stays behind";

    // Both frames show the poster, stored once in the picture store and the "Pictures" stream.
    const std::string pictures = TztCompoundFile(written).Stream("Pictures", 1 << 24);
    EXPECT_NE(pictures.find(Png), std::string::npos);
    // First and last position are equal only if the picture occurs once. The check above is needed
    // as well, because both searches would also agree when they find nothing.
    EXPECT_EQ(pictures.find(Png), pictures.rfind(Png));

    // The frames are on their slides: one more shape on slide 1 and on slide 3, with its object.
    const TztPptRecords records(written);
    const std::vector<TztPptRecord> slides = records.SlideList(0);
    // An assertion and not an expectation, because slides are indexed below. The deck keeps its
    // ten slides although the source has three: frames go to the slide with the same position.
    ASSERT_EQ(slides.size(), 10u);
    // Counts the references to external objects anywhere below a slide's record. The exact numbers
    // expected below work because the deck's first three slides hold no such references
    // themselves.
    const auto references = [&](const TztPptRecord& slide) {
        int found = 0;
        records.Walk(slide, [&](const TztPptRecord& record) { found += record.Type == PptType::ExObjRefAtom ? 1 : 0; });
        return found;
    };
    EXPECT_EQ(references(slides[0]), 1);
    EXPECT_EQ(references(slides[1]), 0);
    EXPECT_EQ(references(slides[2]), 1);
}

TEST_F(MediaCarryTest, LinksOfTheSourceStayLinksAndNothingIsReadThroughThem)
{
    const std::string target = Root + "out/linked.ppt";
    const std::string written = Written(target);
    // Three kinds of link: a local file outside the test's folders, a web address, and a file
    // under the test's root. The first two are to be kept as links, the third dropped and
    // reported.
    const std::string source = File("in/linked.pptx", Presentation({{MediaPicture("videoFile", "rId1") + MediaPicture("audioFile", "rId2") +
                                                                          MediaPicture("videoFile", "rId3"),
                                                                      {{Relationship("rId1", "video", "file:///srv/talks/intro%20one.mp4", true), ""},
                                                                       {Relationship("rId2", "audio", "https://example.com/a.mp3", true), ""},
                                                                       {Relationship("rId3", "video", "file://" + Root + "host.mp4", true), ""}}}}));
    // The file really exists when the media are carried, so its link cannot be dropped merely for
    // leading nowhere.
    File("host.mp4", "bytes of a file in the host's temporary folder");

    const std::vector<std::string> notes = CarryMediaIntoPpt(source, written, target);

    EXPECT_EQ(notes, std::vector<std::string>{"The video \"host.mp4\" the source links to was not kept."});
    EXPECT_EQ(MediaOf(written).first, (std::vector<std::string>{"/srv/talks/intro one.mp4", "https://example.com/a.mp3"}));
    EXPECT_FALSE(std::filesystem::exists(Root + "out/linked_media")) << "a link copies nothing";
}

TEST_F(MediaCarryTest, AnEmptyMediumIsSaidAndNotCopied)
{
    const std::string target = Root + "out/empty.ppt";
    const std::string written = Written(target);
    // "empty.avi=" puts a part without bytes into the package, so the relationship is valid and
    // only the content is lacking.
    const std::string source = File("in/empty.pptx", Presentation({{MediaPicture("videoFile", "rId1"),
                                                                     {{Relationship("rId1", "video", "../media/empty.avi"), "empty.avi="}}}}));

    EXPECT_EQ(CarryMediaIntoPpt(source, written, target),
              std::vector<std::string>{"The video \"empty.avi\" was not kept: the source holds it empty."});
    // With nothing to copy, not even the folder may be created.
    EXPECT_FALSE(std::filesystem::exists(Root + "out/empty_media"));
}

TEST_F(MediaCarryTest, ACopyNeverReplacesAFile)
{
    // Each case fills "out/", converts, and then compares both the link and the files. Taking
    // "clip-2.avi" when other bytes hold the name keeps the other talk's clip, and reusing a file
    // with the same bytes keeps repeated conversions from piling up copies.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> before; // files in out/ before the conversion
        std::string link;                                        // what the .ppt links to; empty: the job fails
        std::vector<std::pair<std::string, std::string>> after;  // files in out/ afterwards
    } cases[] = {
        {"nothing there", {}, "talk_media/clip.avi", {{"talk_media/clip.avi", Clip}}},
        {"the same bytes there (a repeated conversion)", {{"talk_media/clip.avi", Clip}}, "talk_media/clip.avi",
         {{"talk_media/clip.avi", Clip}}},
        {"other bytes there", {{"talk_media/clip.avi", "another talk's clip"}}, "talk_media/clip-2.avi",
         {{"talk_media/clip.avi", "another talk's clip"}, {"talk_media/clip-2.avi", Clip}}},
        {"a file holds the folder's name", {{"talk_media", "a file"}}, "", {{"talk_media", "a file"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the copies of the previous case; otherwise its "clip.avi" would decide which name
        // this one gets.
        std::filesystem::remove_all(Root + "out");
        for (const auto& [name, bytes] : c.before)
            File("out/" + name, bytes);
        const std::string target = Root + "out/talk.ppt";
        const std::string written = Written(target);
        const std::string source = File("in/talk.pptx", SoundAndVideo());
        if (c.link.empty()) {
            // The inner handler checks the message and throws the exception on, since EXPECT_THROW
            // by itself checks only the type and must still see it.
            EXPECT_THROW(
                {
                    try {
                        CarryMediaIntoPpt(source, written, target);
                    } catch (const std::runtime_error& error) {
                        EXPECT_STREQ(error.what(), ("The sounds and videos of \"talk.ppt\" cannot be copied into \"" + Root +
                                                    "out/talk_media/\": something other than a folder has its name.")
                                                       .c_str());
                        throw;
                    }
                },
                std::runtime_error);
        } else {
            CarryMediaIntoPpt(source, written, target);
            EXPECT_EQ(MediaOf(written).first, std::vector<std::string>{c.link});
        }
        for (const auto& [name, bytes] : c.after)
            EXPECT_EQ(ReadAll(Root + "out/" + name), bytes) << name;
        // Counts the regular files apart from the written deck, so an extra copy or a forgotten
        // temporary file fails the case. With other bytes there the count is 2, "clip.avi" and
        // "clip-2.avi"; with a file in the folder's place it is 1, that file itself.
        size_t files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Root + "out"))
            files += entry.is_regular_file() && entry.path() != written ? 1 : 0;
        EXPECT_EQ(files, c.after.size());
    }
}

TEST_F(MediaCarryTest, AJobWhoseMediaCannotBeCarriedFailsAndTakesItsCopiesBack)
{
    const struct {
        const char* name;
        bool folderThere; // the media folder holds another talk's clip already
    } cases[] = {{"a new folder", false}, {"a folder that was there", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Root + "out");
        if (c.folderThere)
            File("out/talk_media/other.avi", "another talk's clip");
        // The media in the source are fine, so the failure has to come from the ".ppt" side of the
        // job.
        const std::string written = File("out/written-talk.ppt", WrittenPresentation(1, "engine")); // no records to add to
        // Caught by hand because only the start of the message is fixed: rfind(prefix, 0) can
        // match at position 0 only, so it works as a "starts with" test.
        try {
            CarryMediaIntoPpt(File("in/talk.pptx", SoundAndVideo()), written, Root + "out/talk.ppt");
            ADD_FAILURE() << "carried";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()).rfind("The sounds and videos could not be put into the .ppt file: ", 0), 0u)
                << error.what();
        }
        EXPECT_FALSE(std::filesystem::exists(Root + "out/talk_media/clip.avi"));
        // The folder goes away if the job made it, and stays if it was there before, together with
        // the clip it held.
        EXPECT_EQ(std::filesystem::exists(Root + "out/talk_media"), c.folderThere);
        if (c.folderThere)
            EXPECT_EQ(ReadAll(Root + "out/talk_media/other.avi"), "another talk's clip");
        EXPECT_TRUE(Leftovers().empty());
    }
}

TEST_F(MediaCarryTest, SourcesWithoutMediaLeaveTheWrittenFileAsItWas)
{
    const std::string target = Root + "out/plain.ppt";
    const std::string written = Written(target);
    const std::string before = ReadAll(written);
    // One source is a package with an empty slide, the other no package at all. Neither is an
    // error here: both give no notes. The same written file serves for both, as the first must not
    // have changed it.
    for (const std::string& source : {File("in/plain.pptx", Presentation({{"", {}}})), File("in/not-a-package.pptx", "text")}) {
        EXPECT_TRUE(CarryMediaIntoPpt(source, written, target).empty());
        // Compares the complete file and not just its stream, so even rewriting the container with
        // equal content would be noticed.
        EXPECT_EQ(ReadAll(written), before);
    }
    EXPECT_FALSE(std::filesystem::exists(Root + "out/plain_media"));
}

TEST(PptMediaTest, WavDurationComesFromItsHeader)
{
    std::string noData = Wav(8000);
    // The new id has the same length, so all sizes and offsets stay right and only the search for
    // a "data" chunk fails.
    noData.replace(noData.find("data"), 4, "junk");
    std::string noRate = Wav(8000);
    // The byte rate lies 16 bytes after the start of "fmt ": 4 for the id, 4 for the size, 2 for
    // the format, 2 for the channels and 4 for the sample rate. As the divisor of the duration it
    // must not be used when zero.
    noRate.replace(noRate.find("fmt ") + 16, 4, Little32(0));
    // The duration is data bytes divided by bytes a second: 1600 / 8000 is 200 milliseconds. Where
    // it cannot be worked out, 0 is expected. The file cut to 30 bytes ends in the middle of the
    // byte rate, which covers bytes 28 to 31.
    const struct {
        const char* name;
        std::string bytes;
        uint32_t milliseconds;
    } cases[] = {
        {"a second", Wav(8000), 1000},
        {"a fifth of a second", Wav(1600), 200},
        {"no data chunk", noData, 0},
        {"no byte rate", noRate, 0},
        {"not a WAV file", "RIFF\x04\x00\x00\x00" "AVI ", 0},
        {"cut short", Wav(8000).substr(0, 30), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WavDuration(c.bytes), c.milliseconds);
    }
}
