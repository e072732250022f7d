/*
 * Hands prepared bytes to CheckWrittenPresentation as if an engine had just written them. The rows
 * of the table go one after another to the same path and are checked under the row's format
 * number, so the same bytes may pass under one format and fail under another. A row without a
 * reason must pass, and the others must throw std::runtime_error with the exact text. The second
 * test changes a byte but not the length, and asks only for the exception.
 */
#include "convert_fixture.h"

#include "deckcvt/convert/ztTargetCheck.h"
#include "fixtures/presentation_files.h"

#include <fstream>

namespace {

const char* const Damaged = "The office engine wrote a damaged file: ";

struct CheckCase {
    std::string name;
    std::string bytes;
    int32_t format;
    std::string reason; // empty: the file passes
};

// keep must not exceed the size: resize would then pad with zero bytes instead of cutting.
std::string Cut(std::string bytes, size_t keep)
{
    bytes.resize(keep);
    return bytes;
}

} // namespace

TEST_F(ConvertTest, WrittenPresentationsAreCheckedByStructure)
{
    const std::string pptx = WrittenPresentation(24, "deck");
    const std::string ppt = WrittenPresentation(1, "deck");
    // Whole as a package, so the check gets past completeness and fails on the empty relationship
    // list.
    const std::string relsOnly = ZipPackage({{"_rels/.rels", "<Relationships/>"}, {"[Content_Types].xml", "<Types/>"}});
    // The plain pptx passes as 24 and as 25, but the macro-enabled type is refused as 24, and as
    // 25 when no VBA project is inside. A compound file's header takes 512 bytes, so the cut at
    // 100 ends within it and the one at 1100 beyond it. A main part target "/ppt/p.xml" is
    // reported without its leading slash.
    const std::vector<CheckCase> cases = {
        {.name = "good pptx", .bytes = pptx, .format = 24, .reason = ""},
        {.name = "pptm without macros", .bytes = pptx, .format = 25, .reason = ""},
        {.name = "good ppt", .bytes = ppt, .format = 1, .reason = ""},
        {.name = "package cut by one byte", .bytes = Cut(pptx, pptx.size() - 1), .format = 24,
         .reason = "it is not a complete Open XML package"},
        {.name = "package cut in half", .bytes = Cut(pptx, pptx.size() / 2), .format = 24,
         .reason = "it is not a complete Open XML package"},
        {.name = "empty file", .bytes = "", .format = 24, .reason = "it is not a complete Open XML package"},
        {.name = "compound file cut in its directory", .bytes = Cut(ppt, 1100), .format = 1,
         .reason = "it is not a complete compound file"},
        {.name = "compound file cut in its header", .bytes = Cut(ppt, 100), .format = 1,
         .reason = "it is not a complete compound file"},
        {.name = "pptm marked macro-enabled without a project", .bytes = WrittenPresentation(25, "deck"), .format = 25,
         .reason = "it is marked macro-enabled but holds no VBA project"},
        {.name = "odd type saved as pptm", .bytes = OpenXmlPresentation("application/xml"), .format = 25,
         .reason = std::string("its main part has the content type \"application/xml\" instead of \"") +
                   PptmMainType + "\""},
        {.name = "pptm saved as pptx", .bytes = WrittenPresentation(25, "deck"), .format = 24,
         .reason = std::string("its main part has the content type \"") +
                   PptmMainType + "\" instead of \"" + PptxMainType + "\""},
        {.name = "ppt saved as pptx", .bytes = ppt, .format = 24, .reason = "it is not a complete Open XML package"},
        {.name = "pptx saved as ppt", .bytes = pptx, .format = 1, .reason = "it is not a complete compound file"},
        {.name = "compound file of another program", .bytes = CompoundFileWithStreams({"WordDocument"}), .format = 1,
         .reason = "it has no \"PowerPoint Document\" stream"},
        {.name = "package naming no main part", .bytes = relsOnly, .format = 24, .reason = "it names no main part"},
        {"main part missing",
         ZipPackage({{"_rels/.rels", "<Relationships><Relationship Type=\"http://schemas.openxmlformats.org/"
                                     "officeDocument/2006/relationships/officeDocument\" Target=\"/ppt/p.xml\"/>"
                                     "</Relationships>"},
                     {"[Content_Types].xml", "<Types/>"}}),
         24, "its main part \"ppt/p.xml\" is missing"},
        {.name = "main part of a generic type", .bytes = OpenXmlPresentation("application/xml"), .format = 24,
         .reason = std::string("its main part has the content type \"application/xml\" instead of \"") +
                   PptxMainType + "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File("check/file");
        // The unnamed stream closes at the end of the statement, so the bytes are on disk before
        // the check; trunc drops the previous row's content.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        if (c.reason.empty()) {
            EXPECT_NO_THROW(CheckWrittenPresentation(path, c.format));
            continue;
        }
        try {
            CheckWrittenPresentation(path, c.format);
            // Records the failure without throwing, so the remaining rows still run.
            ADD_FAILURE() << "passed";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), Damaged + c.reason + ".");
        }
    }
}

TEST_F(ConvertTest, PackagePartsMustMatchTheirChecksums)
{
    std::string pptx = WrittenPresentation(24, "deck");
    // Finding the text relies on the part being stored uncompressed in the package.
    const size_t types = pptx.find("<Types");
    ASSERT_NE(types, std::string::npos);
    // "<Types" becomes "<Xypes" in place, so the package's offsets and sizes still fit while the
    // recorded checksum no longer does.
    pptx[types + 1] = 'X'; // same size, other bytes
    const std::string path = File("check/file.pptx");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << pptx;
    EXPECT_THROW(CheckWrittenPresentation(path, 24), std::runtime_error);
}
