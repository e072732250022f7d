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
    const std::string relsOnly = ZipPackage({{"_rels/.rels", "<Relationships/>"}, {"[Content_Types].xml", "<Types/>"}});
    const std::vector<CheckCase> cases = {
        {"good pptx", pptx, 24, ""},
        {"pptm without macros", pptx, 25, ""},
        {"good ppt", ppt, 1, ""},
        {"package cut by one byte", Cut(pptx, pptx.size() - 1), 24, "it is not a complete Open XML package"},
        {"package cut in half", Cut(pptx, pptx.size() / 2), 24, "it is not a complete Open XML package"},
        {"empty file", "", 24, "it is not a complete Open XML package"},
        {"compound file cut in its directory", Cut(ppt, 1100), 1, "it is not a complete compound file"},
        {"compound file cut in its header", Cut(ppt, 100), 1, "it is not a complete compound file"},
        {"pptm marked macro-enabled without a project", WrittenPresentation(25, "deck"), 25,
         "it is marked macro-enabled but holds no VBA project"},
        {"odd type saved as pptm", OpenXmlPresentation("application/xml"), 25,
         std::string("its main part has the content type \"application/xml\" instead of \"") + PptmMainType + "\""},
        {"pptm saved as pptx", WrittenPresentation(25, "deck"), 24,
         std::string("its main part has the content type \"") + PptmMainType + "\" instead of \"" + PptxMainType + "\""},
        {"ppt saved as pptx", ppt, 24, "it is not a complete Open XML package"},
        {"pptx saved as ppt", pptx, 1, "it is not a complete compound file"},
        {"compound file of another program", CompoundFileWithStreams({"WordDocument"}), 1,
         "it has no \"PowerPoint Document\" stream"},
        {"package naming no main part", relsOnly, 24, "it names no main part"},
        {"main part missing",
         ZipPackage({{"_rels/.rels", "<Relationships><Relationship Type=\"http://schemas.openxmlformats.org/"
                                     "officeDocument/2006/relationships/officeDocument\" Target=\"/ppt/p.xml\"/>"
                                     "</Relationships>"},
                     {"[Content_Types].xml", "<Types/>"}}),
         24, "its main part \"ppt/p.xml\" is missing"},
        {"main part of a generic type", OpenXmlPresentation("application/xml"), 24,
         std::string("its main part has the content type \"application/xml\" instead of \"") + PptxMainType + "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File("check/file");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        if (c.reason.empty()) {
            EXPECT_NO_THROW(CheckWrittenPresentation(path, c.format));
            continue;
        }
        try {
            CheckWrittenPresentation(path, c.format);
            ADD_FAILURE() << "passed";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), Damaged + c.reason + ".");
        }
    }
}

TEST_F(ConvertTest, PackagePartsMustMatchTheirChecksums)
{
    std::string pptx = WrittenPresentation(24, "deck");
    const size_t types = pptx.find("<Types");
    ASSERT_NE(types, std::string::npos);
    pptx[types + 1] = 'X'; // same size, other bytes
    const std::string path = File("check/file.pptx");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << pptx;
    EXPECT_THROW(CheckWrittenPresentation(path, 24), std::runtime_error);
}
