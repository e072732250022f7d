// A VBA project through real conversions with LibreOffice: ".pptm" to ".ppt" and back, each time
// through the step that runs after the engine's save, and the written ".ppt" read by LibreOffice
// itself, which keeps the project it finds there in a storage of its own when it saves a ".pptm".
#include "engine_fixture.h"

#include "deckcvt/convert/ztAfterSave.h"
#include "deckcvt/convert/ztPptDocument.h"
#include "deckcvt/convert/ztTargetCheck.h"
#include "deckcvt/convert/ztZipPackage.h"
#include "fixtures/vba_project.h"
#include "platform/ztCompoundFile.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// The VBA project LibreOffice found in the document it saved as the ".pptm" Path: its own
// storage keeps the record it read (8 bytes, the unpacked size, a zlib stream). Empty when it
// found none.
std::string ProjectLibreOfficeFound(const std::string& path)
{
    const TztZipPackage package(path);
    if (!package.Has("ppt/vbaProject.bin"))
        return {};
    const TztCompoundFile storage = TztCompoundFile::FromBytes(package.Read("ppt/vbaProject.bin", 1 << 24));
    const std::string kept = storage.Stream("_MS_VBA_Overhead/_MS_VBA_Overhead2", 1 << 24);
    if (kept.size() < 12)
        return {};
    uLongf size = static_cast<unsigned char>(kept[8]) | static_cast<unsigned char>(kept[9]) << 8 |
                  static_cast<unsigned char>(kept[10]) << 16 | static_cast<uLongf>(static_cast<unsigned char>(kept[11])) << 24;
    std::string project(size, '\0');
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(project.data()), &size,
                         reinterpret_cast<const Bytef*>(kept.data() + 12), kept.size() - 12),
              Z_OK);
    project.resize(size);
    return project;
}

} // namespace

TEST(EngineMacroTest, AProjectGoesFromPptmToPptAndBackAndLibreOfficeFindsItInThePpt)
{
    EngineTempDir temp;
    const std::string dir = temp.Path() + "/";
    const std::string sample = SampleModules().front().second;
    WriteFlatPresentation(dir + "deck.fodp", 2);
    WriteFile(dir + "macros.ppt", PptWithVba(VbaProjectBytes(SampleModules())));
    TztOfficeHostServer server(SuiteSettings());

    // A ".pptm" with the project: saved by the engine, the project carried from a ".ppt" that has it.
    Convert(server, dir + "deck.fodp", dir + "deck.pptm", 25);
    EXPECT_EQ(TztAfterSave().Run(dir + "macros.ppt", dir + "deck.pptm"), std::vector<std::string>());
    EXPECT_NO_THROW(CheckWrittenPresentation(dir + "deck.pptm", 25));
    EXPECT_EQ(ModuleSource(MacrosOf(dir + "deck.pptm").project, "Module1"), sample);

    // ".pptm" to ".ppt": without the step LibreOffice finds no project in what its engine wrote.
    Convert(server, dir + "deck.pptm", dir + "plain.ppt", 1);
    Convert(server, dir + "plain.ppt", dir + "judge-plain.pptm", 25);
    EXPECT_EQ(ProjectLibreOfficeFound(dir + "judge-plain.pptm"), "");
    // With the step, the ".ppt" holds the project, and LibreOffice reads it from there.
    Convert(server, dir + "deck.pptm", dir + "back.ppt", 1);
    EXPECT_EQ(TztAfterSave().Run(dir + "deck.pptm", dir + "back.ppt"), std::vector<std::string>());
    EXPECT_NO_THROW(CheckWrittenPresentation(dir + "back.ppt", 1));
    EXPECT_EQ(ModuleSource(TztPptDocument(dir + "back.ppt").VbaProject(), "Module1"), sample);
    Convert(server, dir + "back.ppt", dir + "judge.pptm", 25);
    EXPECT_EQ(ModuleSource(ProjectLibreOfficeFound(dir + "judge.pptm"), "Module1"), sample);

    // ".ppt" to ".pptm" again.
    Convert(server, dir + "back.ppt", dir + "again.pptm", 25);
    EXPECT_EQ(TztAfterSave().Run(dir + "back.ppt", dir + "again.pptm"), std::vector<std::string>());
    EXPECT_NO_THROW(CheckWrittenPresentation(dir + "again.pptm", 25));
    const PackageMacros again = MacrosOf(dir + "again.pptm");
    EXPECT_EQ(again.mainType, PptmMainType);
    EXPECT_EQ(ModuleSource(again.project, "Module1"), sample);
}
