/*
 * Builds small presentations in memory, with and without a VBA project, and follows the project
 * from a source into the converted file. The tests go from the inside out: first the project and
 * its modules, then the reference to it in a ".ppt" and the edit chain that leads there, then the
 * whole step after a save, and last the check that refuses a package marked macro-enabled without
 * a real project. Damaged input comes from the same builders, whose last argument takes out a
 * module's stream or makes the reference lead nowhere. In the tables an empty expected text means
 * that nothing may be wrong. Two separate tests cover relationship targets and the class
 * registration of libgsf.
 */
#include "convert_fixture.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/convert/ztAfterSave.h"
#include "deckcvt/convert/ztDeckcvt.h"
#include "deckcvt/convert/ztMacroCarry.h"
#include "deckcvt/convert/ztOpenXmlParts.h"
#include "deckcvt/convert/ztPptDocument.h"
#include "deckcvt/convert/ztPptRecords.h"
#include "deckcvt/convert/ztTargetCheck.h"
#include "deckcvt/convert/ztVbaProject.h"
#include "fixtures/presentation_files.h"
#include "fixtures/vba_project.h"

#include <fstream>
#include <glib-object.h>

namespace {

const char* const VbaRelation = "http://schemas.microsoft.com/office/2006/relationships/vbaProject";
// The beginning shared by the sentences about lost macros. As a plain pointer it cannot be added
// to a literal, so the cases wrap it in a std::string first.
const char* const NotKept = "The macros were not kept: ";

// An Open XML presentation of main type mainType; with project, a "ppt/vbaProject.bin" part
// holding it, its relationship and its content type.
std::string PackageWith(const std::string& mainType, const std::string& project)
{
    // The main type and the project are chosen separately, so a package can claim to be
    // macro-enabled while its project part holds something else. The "bin" extension has no
    // default type, so the project part needs an override of its own.
    const std::string types =
        "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"" + mainType + "\"/>" +
        (project.empty() ? "" : "<Override PartName=\"/ppt/vbaProject.bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>") +
        "</Types>";
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", types},
        {"_rels/.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" Target=\"ppt/presentation.xml\"/></Relationships>"},
        {"ppt/presentation.xml", "<?xml version=\"1.0\"?><p:presentation/>"}};
    // A part alone is not enough: the project is reached through a relationship of
    // presentation.xml. Its target is relative to that part's folder, so "vbaProject.bin" means
    // "ppt/vbaProject.bin", the name the next part is given.
    if (!project.empty()) {
        parts.push_back({"ppt/_rels/presentation.xml.rels",
                         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                         "relationships\"><Relationship Id=\"rId9\" Type=\"" + std::string(VbaRelation) +
                             "\" Target=\"vbaProject.bin\"/></Relationships>"});
        parts.push_back({"ppt/vbaProject.bin", project});
    }
    return ZipPackage(parts);
}

} // namespace

TEST_F(ConvertTest, VbaProjectsAreCheckedByTheirDirectoryAndModules)
{
    const VbaModules two = {{"Module1", "Sub A()\r\nEnd Sub\r\n"}, {"Helpers", std::string(3000, 'x') + "\r\n"}};
    struct Case {
        std::string name, bytes, problem; // empty problem: a real project
    };
    // The faulty cases each stop at a different step of the reading: the bytes are no compound
    // file, the file has no "VBA/dir", that stream does not decompress, it names no module, or a
    // module it names has no stream. A compressed VBA stream begins with the byte 1, so the one
    // beginning with 2 is refused.
    const std::vector<Case> cases = {
        {"two modules", VbaProjectBytes(two), ""},
        {"a module without its stream", VbaProjectBytes(two, true), "its module \"Module1\" has no stream"},
        {"no modules", VbaProjectBytes({}), "its \"VBA/dir\" stream names no module"},
        {"a dir that does not decompress", TztCompoundFile::Build({{"VBA/dir", "\x02 not compressed"}}),
         "its \"VBA/dir\" stream does not decompress"},
        {"no compound file", "PK not a project", "it is not a compound file"},
        {"a compound file without a VBA project", CompoundFileWithStreams({"Other"}), "it has no \"VBA/dir\" stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Damaged bytes must not make the constructor throw. The fault is kept as text for
        // Problem(), which callers put into their own sentences.
        const TztVbaProject project(c.bytes);
        EXPECT_EQ(project.Problem(), c.problem);
        if (c.problem.empty()) {
            // With the sizes equal, finding each name with at() shows that the two sets of modules
            // are the same. The sources must come back byte for byte, line ends included.
            ASSERT_EQ(project.Modules().size(), two.size());
            for (const auto& [name, source] : two)
                EXPECT_EQ(project.Modules().at(name), source);
        }
    }
}

TEST_F(ConvertTest, PptVbaReferenceIsReadAndSetWithoutMovingAnything)
{
    const std::string project = VbaProjectBytes(SampleModules());
    const std::string with = File("ppt/with.ppt", PptWithVba(project));
    const std::string without = File("ppt/without.ppt", PptWithVba(""));
    const std::string broken = File("ppt/broken.ppt", PptWithVba(project, true));
    EXPECT_EQ(TztPptDocument(with).VbaProject(), project);
    // No macros gives an empty project, while a reference that leads nowhere throws. Callers need
    // the difference: the first loses nothing, the second has to be reported.
    EXPECT_EQ(TztPptDocument(without).VbaProject(), "");
    EXPECT_THROW(TztPptDocument(broken).VbaProject(), std::runtime_error);
    EXPECT_THROW(TztPptDocument(File("ppt/other.ppt", CompoundFileWithStreams({"Other"}))), std::runtime_error);

    // Set on a document without macros: the old stream stays a prefix of the new one, apart
    // from the reference patched in place, and the project reads back (compressed now).
    const std::string before = TztCompoundFile(without).Stream("PowerPoint Document", 1 << 20);
    TztPptDocument document(without);
    // The document was read from the same path it is saved to, so the read below opens a new one
    // to test what reached the disk rather than what is in memory.
    document.SetVbaProject(project);
    document.Save(without);
    EXPECT_EQ(TztPptDocument(without).VbaProject(), project);
    const std::string after = TztCompoundFile(without).Stream("PowerPoint Document", 1 << 20);
    // Also guards the loop below, which reads the new stream at every position of the old one.
    ASSERT_GT(after.size(), before.size());
    size_t differing = 0;
    // Only the old length is compared, as whatever was added lies behind it. The bounds that
    // follow mean that something must have changed, or the reference would still say there is no
    // project, but no more than three fields of four bytes, 12 in all.
    for (size_t i = 0; i < before.size(); ++i)
        differing += before[i] != after[i] ? 1 : 0;
    EXPECT_GT(differing, 0u);
    EXPECT_LE(differing, 12u); // the reference atom's three fields at most
    EXPECT_NO_THROW(CheckWrittenPresentation(without, 1));
}

TEST_F(ConvertTest, DamagedEditChainStopsTheMacroPathWhileTheRecordTreeReadsOn)
{
    const TztCompoundFile sound = TztCompoundFile::FromBytes(PptWithVba(VbaProjectBytes(SampleModules())));
    const std::string stream = sound.Stream("PowerPoint Document", 1 << 20);
    const std::string currentUser = sound.Stream("Current User", 1 << 20);
    // Reads four bytes, lowest first: 78 56 34 12 gives 0x12345678. The cast to unsigned char is
    // needed because a byte such as F0 could otherwise be negative and fill all the higher bits
    // when widened.
    const auto little = [](const std::string& bytes, size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        return value;
    };
    // The "Current User" record holds the position of the newest edit at byte 16. That edit holds
    // the position of the edit before it at byte 16 and of its persist directory at byte 20. All
    // are positions in the document stream and count from the start of the record, its 8-byte
    // header included.
    const uint32_t edit = little(currentUser, 16);
    const uint32_t directory = little(stream, edit + 20);
    struct Case {
        const char* name;
        size_t at;      // where in the document stream a field is changed
        uint32_t value; // to what
        const char* refusal;
    };
    // The first case makes the newest edit name itself as the one before it, so following the
    // chain would never end. The second changes the first word of the persist directory, whose low
    // 20 bits are the first identifier and whose high 12 bits are the number of entries: 1 | 5 <<
    // 20 is 0x00500001, five entries from identifier 1, which would need 20 bytes of positions.
    const Case cases[] = {
        {.name = "the edit leads back to itself", .at = edit + 16, .value = edit,
         .refusal = "its edits lead round in a loop"},
        {.name = "the persist directory counts more entries than it holds", .at = directory + 8,
         .value = 1u | 5u << 20, .refusal = "its persist directory runs past its end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string changed = stream;
        // Writes the value lowest byte first, the reverse of the reading above. Each case changes
        // a fresh copy of the sound stream, so the two faults never meet.
        for (size_t i = 0; i < 4; ++i)
            changed[c.at + i] = static_cast<char>((c.value >> (8 * i)) & 0xFF);
        const std::string path = File("ppt/chain.ppt", TztCompoundFile::Build({{"Current User", currentUser},
                                                                                {"PowerPoint Document", changed}}));
        // The constructor itself has to refuse the file, before anyone can ask for its project or
        // set a new one.
        try {
            TztPptDocument document(path);
            ADD_FAILURE() << "a damaged edit chain was taken for a sound one";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.refusal);
        }
        // The record reader takes the same file without throwing. It keeps the same text as its
        // chain fault and still finds the document record, so work that only needs the records can
        // go on.
        const TztPptRecords records(path);
        EXPECT_EQ(records.ChainFault(), c.refusal);
        EXPECT_EQ(records.DocumentRecord().Type, PptType::Document);
    }
}

TEST_F(ConvertTest, MacrosAreCarriedBothWaysAndAPackageIsMarkedMacroEnabledOnlyWithARealProject)
{
    const std::string project = VbaProjectBytes(SampleModules());
    const std::string damaged = VbaProjectBytes(SampleModules(), true);
    const std::string engineStorage = CompoundFileWithStreams({"_MS_VBA_Overhead"}); // what the engine writes
    // The checks below look up "Module1", so SampleModules must keep that module first.
    const std::string sample = SampleModules().front().second;
    // A case that leaves out its notes expects the step to say nothing. The fields have to be
    // named in the order they are declared here, as C++ requires of designated initializers.
    struct Case {
        std::string name, source, sourceBytes, written, writtenBytes;
        std::vector<std::string> notes;
        std::string mainType; // for a package: its main type afterwards
        bool projectKept;
    };
    // The written bytes stand for what the engine left before the step runs. When no real project
    // can be carried into a ".pptm", the engine's own storage must go and the main type must fall
    // back to that of a plain presentation, although the file keeps its extension. A source
    // without macros loses nothing, so those cases have no note.
    const std::vector<Case> cases = {
        {.name = "ppt with macros to pptm", .source = "a.ppt", .sourceBytes = PptWithVba(project), .written = "a.pptm",
         .writtenBytes = PackageWith(PptmMainType, engineStorage), .mainType = PptmMainType, .projectKept = true},
        {.name = "ppt with macros to pptm the engine did not mark", .source = "b.ppt",
         .sourceBytes = PptWithVba(project), .written = "b.pptm", .writtenBytes = OpenXmlPresentation(PptmMainType),
         .mainType = PptmMainType, .projectKept = true},
        {.name = "ppt without macros to pptm", .source = "c.ppt", .sourceBytes = PptWithVba(""), .written = "c.pptm",
         .writtenBytes = PackageWith(PptmMainType, engineStorage), .mainType = PptxMainType, .projectKept = false},
        {.name = "ppt with a damaged project to pptm", .source = "d.ppt", .sourceBytes = PptWithVba(damaged),
         .written = "d.pptm", .writtenBytes = PackageWith(PptmMainType, engineStorage),
         .notes = {std::string(NotKept) + "the source's VBA project is damaged (its module \"Module1\" has no stream)."},
         .mainType = PptxMainType, .projectKept = false},
        {.name = "ppt whose reference leads nowhere to pptm", .source = "e.ppt",
         .sourceBytes = PptWithVba(project, true), .written = "e.pptm",
         .writtenBytes = OpenXmlPresentation(PptmMainType),
         .notes = {std::string(NotKept) + "the source's VBA project cannot be found (its VBA reference is not in its persist "
                   "directory)."},
         .mainType = PptxMainType, .projectKept = false},
        {.name = "ppt with macros to pptx", .source = "f.ppt", .sourceBytes = PptWithVba(project), .written = "f.pptx",
         .writtenBytes = OpenXmlPresentation(PptxMainType),
         .notes = {std::string(NotKept) + "a .pptx file cannot hold them (the option MacroEnabled makes a .pptm)."},
         .mainType = PptxMainType, .projectKept = false},
        {.name = "pptm with macros to ppt", .source = "g.pptm", .sourceBytes = PackageWith(PptmMainType, project),
         .written = "g.ppt", .writtenBytes = PptWithVba(""), .mainType = "", .projectKept = true},
        {.name = "pptm with a damaged project to ppt", .source = "h.pptm",
         .sourceBytes = PackageWith(PptmMainType, damaged), .written = "h.ppt", .writtenBytes = PptWithVba(""),
         .notes = {std::string(NotKept) + "the source's VBA project is damaged (its module \"Module1\" has no stream)."},
         .mainType = "", .projectKept = false},
        {.name = "pptm with macros to a ppt without a VBA reference", .source = "i.pptm",
         .sourceBytes = PackageWith(PptmMainType, project), .written = "i.ppt",
         .writtenBytes = WrittenPresentation(1, "engine"),
         .notes = {std::string(NotKept) + "the written file could not take the project (its \"Current User\" stream is not a "
                   "current user record)."},
         .mainType = "", .projectKept = false},
        {.name = "pptx to ppt", .source = "j.pptx", .sourceBytes = OpenXmlPresentation(PptxMainType),
         .written = "j.ppt", .writtenBytes = PptWithVba(""), .mainType = "", .projectKept = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = File("carry/" + c.source, c.sourceBytes);
        const std::string written = File("carry/out/" + c.written, c.writtenBytes);
        // Run changes the written file in place and returns the sentences for the user, so
        // everything below reads the file again from disk.
        EXPECT_EQ(TztAfterSave().Run(source, written), c.notes);
        const int format = TztDeckcvt::SaveFormat(written);
        // Lost macros must not cost the user the presentation: the file has to pass the check also
        // in the cases where the project was not kept.
        EXPECT_NO_THROW(CheckWrittenPresentation(written, format));
        if (format == 1) {
            std::string kept;
            try {
                // One case writes a ".ppt" whose "Current User" stream cannot be read as a record.
                // Reading its project throws, which counts here as holding none.
                kept = TztPptDocument(written).VbaProject();
            } catch (const std::runtime_error&) {
            }
            EXPECT_EQ(kept.empty() ? "" : ModuleSource(kept, "Module1"), c.projectKept ? sample : "");
            continue;
        }
        const PackageMacros macros = MacrosOf(written);
        EXPECT_EQ(macros.mainType, c.mainType);
        EXPECT_EQ(macros.project.empty() ? "" : ModuleSource(macros.project, "Module1"), c.projectKept ? sample : "");
        // The part itself must be gone when no project was kept, not just its mark. A leftover
        // engine storage would otherwise stay in a package that no longer claims to have macros.
        EXPECT_EQ(macros.part.empty(), !c.projectKept);
    }
}

TEST_F(ConvertTest, APackageMarkedMacroEnabledWithoutARealProjectFailsTheCheck)
{
    const std::string damaged = VbaProjectBytes(SampleModules(), true);
    struct Case {
        std::string name, bytes, reason; // empty: passes
    };
    // The main type decides, not the file's name: each case is written as "m.pptm", and the one
    // with the plain presentation type passes without a project. Where a project part exists but
    // is not a real one, the reason ends with the text TztVbaProject gives for it.
    const std::vector<Case> cases = {
        {"real project", PackageWith(PptmMainType, VbaProjectBytes(SampleModules())), ""},
        {"no macros, presentation type", OpenXmlPresentation(PptxMainType), ""},
        {"no project", OpenXmlPresentation(PptmMainType), "it is marked macro-enabled but holds no VBA project"},
        {"the engine's own storage", PackageWith(PptmMainType, CompoundFileWithStreams({"_MS_VBA_Overhead"})),
         "it is marked macro-enabled but its VBA project is not one: it has no \"VBA/dir\" stream"},
        {"damaged project", PackageWith(PptmMainType, damaged),
         "it is marked macro-enabled but its VBA project is not one: its module \"Module1\" has no stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File("check/m.pptm", c.bytes);
        if (c.reason.empty()) {
            EXPECT_NO_THROW(CheckWrittenPresentation(path, 25));
            continue;
        }
        try {
            CheckWrittenPresentation(path, 25);
            ADD_FAILURE() << "passed";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "The office engine wrote a damaged file: " + c.reason + ".");
        }
    }
}


TEST(OpenXmlPartsTest, RelationshipTargetsAreResolvedAgainstTheirPart)
{
    // A target is relative to the folder of its part, unless it begins with a slash and so counts
    // from the root. For "./../../x.bin" from "ppt/slides/slide1.xml", the dot stays in
    // "ppt/slides", the two steps up lead to "ppt" and then to the root, and "x.bin" is left.
    const struct {
        const char *part, *target, *resolved;
    } cases[] = {
        {"ppt/presentation.xml", "vbaProject.bin", "ppt/vbaProject.bin"},
        {"ppt/presentation.xml", "/ppt/vbaProject.bin", "ppt/vbaProject.bin"},
        {"ppt/slides/slide1.xml", "../media/image1.png", "ppt/media/image1.png"},
        {"ppt/slides/slide1.xml", "./../../x.bin", "x.bin"},
        {"presentation.xml", "../../outside.bin", "outside.bin"}, // never above the package's root
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenXml::ResolveTarget(c.part, c.target), c.resolved) << c.part << " + " << c.target;
    // The relationships of a part lie in a "_rels" folder beside it. For a part at the root the
    // name must not begin with a slash.
    EXPECT_EQ(OpenXml::RelationshipsPart("ppt/presentation.xml"), "ppt/_rels/presentation.xml.rels");
    EXPECT_EQ(OpenXml::RelationshipsPart("presentation.xml"), "_rels/presentation.xml.rels");
}

// libgsf registers a class on its first use without a lock, so two workers using one for the
// first time at once can both register it and the second fails. Each test runs in a process of
// its own: here the first reading of a file must have registered every class a worker's reading
// or writing needs, on this one thread.
TEST(CompoundFileTest, FirstUseRegistersEveryLibraryClassAWorkerNeeds)
{
    // Given as names because g_type_from_name looks a class up without registering it and returns
    // 0 for one not yet known. Asking for the type directly would register it and spoil the test.
    const char* const classes[] = {"GsfInputStdio",   "GsfInputMemory",   "GsfInputProxy",   "GsfInfileMSOle",
                                   "GsfOutfileMSOle", "GsfOutputStdio",   "GsfOutputMemory"};
    // Fails when an earlier test in the same process has already used the library, since the
    // checks below would then prove nothing.
    for (const char* name : classes)
        ASSERT_EQ(g_type_from_name(name), 0u) << name << " was registered before the test";
    // FromBytes reads from memory, yet the classes for files on disk and for output must be known
    // afterwards as well. A worker may need those first, at the same time as another.
    EXPECT_TRUE(TztCompoundFile::FromBytes(CompoundFileWithStreams({"PowerPoint Document"})).Valid());
    for (const char* name : classes)
        EXPECT_NE(g_type_from_name(name), 0u) << name;
}
