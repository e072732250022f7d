// One real packing per package kind: the built package folder with the real converter, 7-Zip
// archiver and self-extractor, started through the unattended command line; then the package
// itself is run with 7-Zip's extraction switches into a fresh folder.
#include "engine/engine_fixture.h"
#include "pack_fixture.h"
#include "platform/ztOfficeHost.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const std::string PackDir = ZT_BINARY_DIR "/pfpack/";

// Staging folders the packer left in a temporary folder. The converter's office engine keeps
// files of its own there, which are not the packer's to remove.
std::vector<std::string> StagingLeft(const std::string& folder)
{
    std::vector<std::string> left;
    for (const std::string& name : Entries(folder))
        if (name.rfind("pfpack-", 0) == 0)
            left.push_back(name);
    return left;
}

// Runs a program to its end (at most three minutes) without a display; returns its exit status.
int RunProgram(const std::string& program, const QStringList& args, const QProcessEnvironment& environment,
        std::string& output)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(program), args);
    if (!process.waitForStarted() || !process.waitForFinished(180000))
        return -1;
    output = process.readAll().toStdString();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

class RealPackingTest : public ::testing::Test {
protected:
    // The presentations to pack, made once from a flat OpenDocument presentation.
    static void SetUpTestSuite()
    {
        sources = new EngineTempDir;
        WriteFlatPresentation(sources->Path() + "/talk.fodp", 3);
        TztOfficeHostSettings settings = TztOfficeHostSettings::FromEnvironment();
        settings.HostPath = ZT_BINARY_DIR "/bin/officehost";
        settings.CacheRoot = std::string(EngineCacheHome) + "/slidewright";
        TztOfficeHostServer server(settings);
        auto app = server.CreateApplication();
        for (const auto& [name, format] : {std::pair{"talk.pptx", 24}, std::pair{"talk.ppt", 1}}) {
            auto deck = app->Open(sources->Path() + "/talk.fodp");
            deck->SaveAs(sources->Path() + "/" + name, format);
            deck->Close();
        }
    }
    static void TearDownTestSuite()
    {
        delete sources;
        sources = nullptr;
    }

    void SetUp() override
    {
        fs::create_directories(work.Path() + "/tmp");
        environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        environment.insert("TMPDIR", QString::fromStdString(work.Path() + "/tmp"));
        environment.insert("XDG_CACHE_HOME", EngineCacheHome);
    }

    int Pack(const std::string& source, const std::string& output, const char* kind)
    {
        return RunProgram(PackDir + "pfpack",
                   {"--source", QString::fromStdString(source), "--output", QString::fromStdString(output), "--kind",
                    kind},
                   environment, packOutput);
    }

    static EngineTempDir* sources;
    EngineTempDir work;
    QProcessEnvironment environment;
    std::string packOutput;
};

EngineTempDir* RealPackingTest::sources = nullptr;

TEST_F(RealPackingTest, PackageExtractsThePresentationAndThePayload)
{
    const struct {
        const char* kind;
        const char* source;
    } cases[] = {{"2007", "talk.pptx"}, {"2003", "talk.ppt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string outFolder = work.Path() + "/out " + c.kind;
        fs::create_directories(outFolder);
        const std::string output = outFolder + "/talk show.exe";
        std::ofstream(output) << "an older file that is not an archive";
        ASSERT_EQ(Pack(sources->Path() + "/" + c.source, output, c.kind), 0) << packOutput;
        EXPECT_NE(packOutput.find("Пакет готов: " + output), std::string::npos) << packOutput;
        EXPECT_TRUE(IsExecutable(output));
        EXPECT_TRUE(StagingLeft(work.Path() + "/tmp").empty());
        EXPECT_EQ(Entries(outFolder), std::vector<std::string>{"talk show.exe"});

        const std::string fresh = work.Path() + "/fresh " + c.kind;
        fs::create_directories(fresh);
        std::string extractOutput;
        ASSERT_EQ(RunProgram(output, {"-y", QString::fromStdString("-o" + fresh)}, environment, extractOutput), 0)
            << extractOutput;
        std::vector<std::string> expected = Entries(PackDir + "ppt" + c.kind);
        expected.push_back("view.ppt");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Entries(fresh), expected);
        EXPECT_TRUE(IsPowerPoint97File(fresh + "/view.ppt"));
        if (std::string(c.kind) == "2003")
            EXPECT_EQ(ReadWhole(fresh + "/view.ppt"), ReadWhole(sources->Path() + "/talk.ppt"));
        for (const std::string& entry : Entries(PackDir + "ppt" + c.kind))
            EXPECT_EQ(ReadWhole(fresh + "/" + entry), ReadWhole(PackDir + "ppt" + c.kind + "/" + entry)) << entry;
        EXPECT_TRUE(IsExecutable(fresh + "/show"));
    }
}

TEST_F(RealPackingTest, MediaLinkedBesideTheConvertedPresentationAreInThePackage)
{
    // The deck's video is linked beside its ".ppt" by the conversion; the package must hold it.
    const std::string output = work.Path() + "/media show.exe";
    ASSERT_EQ(Pack(ZT_SOURCE_DIR "/tests/fixtures/decks/media.pptx", output, "2007"), 0) << packOutput;
    const std::string fresh = work.Path() + "/fresh media";
    fs::create_directories(fresh);
    std::string extractOutput;
    ASSERT_EQ(RunProgram(output, {"-y", QString::fromStdString("-o" + fresh)}, environment, extractOutput), 0)
        << extractOutput;
    EXPECT_TRUE(IsPowerPoint97File(fresh + "/view.ppt"));
    EXPECT_EQ(Entries(fresh + "/view_media"), std::vector<std::string>{"clip.avi"});
    EXPECT_TRUE(StagingLeft(work.Path() + "/tmp").empty());
}

TEST_F(RealPackingTest, LauncherShowsTheExtractedPresentation)
{
    // Stand-in viewers on a PATH of their own record how the launcher starts them; an office
    // suite counts only with a window-system plugin beside it.
    const struct {
        const char* name;
        bool office, plugin, desktop;
        std::string startedWith; // the program and its arguments before the presentation; empty: none
        int status;
    } cases[] = {
        {.name = "office suite that can show", .office = true, .plugin = true, .desktop = true,
         .startedWith = "soffice --nologo --norestore --show ", .status = 0},
        {.name = "server office suite", .office = true, .plugin = false, .desktop = true, .startedWith = "xdg-open ",
         .status = 0},
        {.name = "nothing to show with", .office = true, .plugin = false, .desktop = false, .startedWith = "",
         .status = 1},
    };
    const std::string folder = work.Path() + "/shown here";
    fs::create_directories(folder);
    fs::copy_file(PackDir + "ppt2007/show", folder + "/show");
    std::ofstream(folder + "/view.ppt") << "deck";
    const std::string record = work.Path() + "/started";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bin = work.Path() + "/bin " + c.name;
        fs::create_directories(bin);
        for (const char* tool : {"dirname", "readlink", "ls"})
            fs::create_symlink(fs::path("/usr/bin") / tool, bin + "/" + tool);
        const auto standIn = [&](const std::string& name) {
            std::ofstream(bin + "/" + name) << "#!/bin/sh\necho \"" << name << " $*\" > '" << record << "'\n";
            fs::permissions(bin + "/" + name, fs::perms::owner_all);
        };
        if (c.office)
            standIn("soffice");
        if (c.plugin)
            std::ofstream(bin + "/libvclplug_gen.so");
        if (c.desktop)
            standIn("xdg-open");
        fs::remove(record);
        environment.insert("PATH", QString::fromStdString(bin));
        std::string output;
        EXPECT_EQ(RunProgram(folder + "/show", {}, environment, output), c.status) << output;
        EXPECT_EQ(ReadWhole(record), c.startedWith.empty() ? "" : c.startedWith + folder + "/view.ppt\n");
        if (c.status != 0)
            EXPECT_NE(output.find("установите LibreOffice Impress"), std::string::npos) << output;
    }
}

TEST_F(RealPackingTest, CopiedPackageFolderRunsItsOwnConverter)
{
    // A copy keeps links as links, as "cp -r" does.
    const std::string copy = work.Path() + "/copied package";
    fs::copy(PackDir, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const char* name : {"deckcvt.dll", "officehost"}) {
        const fs::path file = copy + "/cvtdir/" + name;
        ASSERT_TRUE(fs::exists(file)) << name;
        const std::string real = fs::canonical(file).string();
        EXPECT_EQ(real.rfind(copy + "/", 0), 0u) << name << " is " << real;
    }
    const std::string output = work.Path() + "/from the copy.exe";
    std::string out;
    EXPECT_EQ(RunProgram(copy + "/pfpack", {"--source", QString::fromStdString(sources->Path() + "/talk.pptx"),
                                            "--output", QString::fromStdString(output), "--kind", "2007"},
                         environment, out),
              0)
        << out;
    EXPECT_TRUE(IsExecutable(output));
}

TEST_F(RealPackingTest, ConverterFailureBuildsNothing)
{
    const std::string source = work.Path() + "/broken.pptx";
    std::ofstream(source) << "not a presentation";
    const std::string output = work.Path() + "/broken.exe";
    EXPECT_EQ(Pack(source, output, "2007"), 1);
    EXPECT_NE(packOutput.find("Конвертер не смог преобразовать презентацию: [Failure] => "), std::string::npos)
        << packOutput;
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(StagingLeft(work.Path() + "/tmp").empty());
}

} // namespace
