// The packing pipeline with stand-in converter and archiver: what each program receives, what
// goes into the package, and what is left behind.
#include "pack_fixture.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using Kind = TztPackageKind;

struct PackCase {
    const char* name;
    Kind kind;
    const char* source;   // file name below the sources
    int level;
    const char* output;   // below the output folder
    const char* tempName; // temporary folder below the test's folder
    bool converts;        // the converter runs first
};

const PackCase PackCases[] = {
    {.name = "default settings", .kind = Kind::Ppt2003, .source = "a.ppt", .level = 4, .output = "a.exe",
     .tempName = "tmp", .converts = false},
    {.name = "2003 package copies a .pptx unchanged", .kind = Kind::Ppt2003, .source = "b.pptx", .level = 4,
     .output = "b.exe", .tempName = "tmp", .converts = false},
    {.name = "2007 package converts a .pptx first", .kind = Kind::Ppt2007, .source = "b.pptx", .level = 4,
     .output = "b.exe", .tempName = "tmp", .converts = true},
    {.name = "2007 package converts a .PPTX too", .kind = Kind::Ppt2007, .source = "B.PPTX", .level = 4,
     .output = "b.exe", .tempName = "tmp", .converts = true},
    {.name = "2007 package packs a .ppt as it is", .kind = Kind::Ppt2007, .source = "c.PPT", .level = 4,
     .output = "c.exe", .tempName = "tmp", .converts = false},
    {.name = "output with blanks, 2003", .kind = Kind::Ppt2003, .source = "a.ppt", .level = 4,
     .output = "My Shows/x.exe", .tempName = "tmp", .converts = false},
    {.name = "output with blanks, 2007", .kind = Kind::Ppt2007, .source = "b.pptx", .level = 4,
     .output = "My Shows/x.exe", .tempName = "tmp", .converts = true},
    {.name = "level 0", .kind = Kind::Ppt2003, .source = "a.ppt", .level = 0, .output = "a.exe", .tempName = "tmp",
     .converts = false},
    {.name = "level 10", .kind = Kind::Ppt2007, .source = "b.pptx", .level = 10, .output = "b.exe", .tempName = "tmp",
     .converts = true},
    {.name = "temporary folder with blanks", .kind = Kind::Ppt2007, .source = "b.pptx", .level = 4, .output = "b.exe",
     .tempName = "Documents and Settings/u/Local Settings/Temp", .converts = true},
    {.name = "output without an extension", .kind = Kind::Ppt2003, .source = "a.ppt", .level = 4, .output = "show",
     .tempName = "tmp", .converts = false},
};

TEST_F(PackTest, BuildsThePackageFromTheStagedPresentation)
{
    for (const PackCase& c : PackCases) {
        SCOPED_TRACE(c.name);
        fs::remove(root + "converter.args");
        fs::remove_all(outDir);
        const std::string bytes = std::string("presentation ") + c.name;
        const std::string output = outDir + c.output;
        fs::create_directories(fs::path(output).parent_path());
        TztPackSettings settings{c.kind, MakeSource(c.source, bytes), output, c.level};
        ASSERT_TRUE(Pack(settings, c.tempName)) << message.toStdString();
        EXPECT_TRUE(message.startsWith("Пакет готов: " + QString::fromStdString(output))) << message.toStdString();

        const std::vector<std::string> args = ArchiverArgs();
        ASSERT_EQ(args.size(), 6u);
        EXPECT_EQ(args[0], "a");
        EXPECT_EQ(args[1], "-sfx7zs.sfx");
        EXPECT_EQ(fs::path(args[2]).parent_path().parent_path(), fs::path(output).parent_path())
            << "built beside the output: " << args[2];
        EXPECT_EQ(args[3], packDir + PayloadFolder(c.kind) + "/*");
        const std::string staging = fs::path(args[4]).parent_path().string();
        EXPECT_EQ(fs::path(args[4]).filename(), "view.ppt");
        EXPECT_EQ(fs::path(staging).parent_path(), fs::path(root + c.tempName)) << "a private folder in TEMP";
        EXPECT_EQ(args[5], "-mx" + std::to_string(c.level));
        EXPECT_EQ(ArchivedView(), c.converts ? "converted:" + bytes : bytes);

        if (c.converts)
            EXPECT_EQ(ConverterArgs(), std::vector<std::string>{"/P:Source=" + staging +
                                                                "/view.pptx;RunAndClose=true;PureConsole=true"});
        else
            EXPECT_TRUE(ConverterArgs().empty()) << "no conversion";

        EXPECT_EQ(ReadWhole(output), "SFX package of " + args[3]);
        EXPECT_TRUE(IsExecutable(output));
        EXPECT_TRUE(Entries(root + c.tempName).empty()) << "the staging folder is removed";
        EXPECT_EQ(Entries(fs::path(output).parent_path().string()), std::vector<std::string>{fs::path(output).filename()})
            << "nothing but the package beside it";
    }
}

TEST_F(PackTest, StagedCopyKeepsTheSourceDate)
{
    const std::string source = MakeSource("a.ppt", "deck");
    const auto date = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(source, date);
    TztPackPipeline pipeline(Places());
    fs::file_time_type staged{};
    QObject::connect(&pipeline, &TztPackPipeline::StatusChanged, [&](const QString&) {
        for (const auto& entry : fs::recursive_directory_iterator(root + "tmp"))
            if (entry.path().filename() == "view.ppt")
                staged = fs::last_write_time(entry.path());
    });
    ASSERT_TRUE(Pack(pipeline, {Kind::Ppt2003, source, outDir + "a.exe", 4}));
    EXPECT_EQ(staged, date);
}

TEST_F(PackTest, AnExistingOutputIsReplacedWhole)
{
    const std::string output = outDir + "a.exe";
    std::ofstream(output) << "an older, much longer package that must not survive in part";
    ASSERT_TRUE(Pack({Kind::Ppt2003, MakeSource("a.ppt", "deck"), output, 4})) << message.toStdString();
    EXPECT_EQ(ReadWhole(output), "SFX package of " + packDir + "ppt2003/*");
}

TEST_F(PackTest, TemporaryFolderWithSeparatorsStagesUnderTmp)
{
    ASSERT_TRUE(Pack({Kind::Ppt2007, MakeSource("b.pptx", "deck"), outDir + "b.exe", 4}, "tmp;a,b"))
        << message.toStdString();
    const std::vector<std::string> args = ConverterArgs();
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0].rfind("/P:Source=/tmp/pfpack-", 0), 0u) << args[0];
    EXPECT_FALSE(fs::exists(fs::path(ArchiverArgs()[4]).parent_path())) << "removed afterwards";
}

struct RefusedCase {
    const char* name;
    Kind kind;
    const char* source; // empty: none chosen; "missing": a file that does not exist
    QString message;    // the message begins with this
};

TEST_F(PackTest, RefusedPackingsSayWhyAndStartNothing)
{
    const RefusedCase cases[] = {
        {.name = "no source, 2003", .kind = Kind::Ppt2003, .source = "",
         .message = "Не выбран исходный файл презентации!"},
        {.name = "no source, 2007", .kind = Kind::Ppt2007, .source = "",
         .message = "Не выбран исходный файл презентации!"},
        {.name = "other extension, 2007", .kind = Kind::Ppt2007, .source = "talk.odp",
         .message = "Пакет PowerPoint 2007 собирается из файла *.ppt или *.pptx, а выбран файл «talk.odp»."},
        {.name = "unreadable source", .kind = Kind::Ppt2003, .source = "missing",
         .message = "Не удалось скопировать файл «" + QString::fromStdString(root) + "src/missing.ppt»"},
        {.name = "unreadable source, 2007", .kind = Kind::Ppt2007, .source = "missing",
         .message = "Не удалось скопировать файл «" + QString::fromStdString(root) + "src/missing.ppt»"},
        {.name = "output is the source", .kind = Kind::Ppt2003, .source = "x.exe",
         .message = "Результирующий файл «" + QString::fromStdString(root) +
                    "src/x.exe» — это сам исходный файл презентации."},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = c.source;
        if (source == "missing")
            source = root + "src/missing.ppt";
        else if (!source.empty())
            source = MakeSource(source, "deck");
        const std::string output = std::string(c.source) == "x.exe" ? source : outDir + "x.exe";
        EXPECT_FALSE(Pack({c.kind, source, output, 4}));
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        EXPECT_TRUE(ConverterArgs().empty());
        EXPECT_TRUE(ArchiverArgs().empty());
        EXPECT_TRUE(Entries(root + "tmp").empty());
        EXPECT_TRUE(Entries(outDir).empty());
        if (!source.empty() && std::string(c.source) != "missing")
            EXPECT_EQ(ReadWhole(source), "deck") << "the source stays as it was";
    }
}

struct FailedCase {
    const char* name;
    TztStandIn converter, archiver;
    QString message;
    bool archiverStarted;
};

TEST_F(PackTest, FailedProgramsLeaveNoPackageAndTheOldOneIntact)
{
    const FailedCase cases[] = {
        {.name = "converter fails", .converter = TztStandIn::Fails, .archiver = TztStandIn::Works,
         .message = "Конвертер не смог преобразовать презентацию: [Failure] => ", .archiverStarted = false},
        {.name = "converter writes nothing", .converter = TztStandIn::Silent, .archiver = TztStandIn::Works,
         .message = "Конвертер не смог преобразовать презентацию: файл view.ppt не записан",
         .archiverStarted = false},
        {.name = "archiver fails", .converter = TztStandIn::Works, .archiver = TztStandIn::Fails,
         .message = "Архиватор не собрал пакет (код завершения 2): ERROR: There is not enough space on the disk",
         .archiverStarted = true},
        {.name = "archiver writes nothing", .converter = TztStandIn::Works, .archiver = TztStandIn::Silent,
         .message = "Архиватор не собрал пакет (код завершения 0).", .archiverStarted = true},
    };
    const std::string output = outDir + "show.exe";
    for (const FailedCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root + "archiver.args");
        std::ofstream(output) << "previous package";
        SetConverter(c.converter);
        SetArchiver(c.archiver);
        EXPECT_FALSE(Pack({Kind::Ppt2007, MakeSource("talk.pptx", "deck"), output, 4}));
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        EXPECT_EQ(!ArchiverArgs().empty(), c.archiverStarted);
        EXPECT_EQ(ReadWhole(output), "previous package");
        EXPECT_EQ(Entries(outDir), std::vector<std::string>{"show.exe"});
        EXPECT_TRUE(Entries(root + "tmp").empty());
    }
}

TEST_F(PackTest, CancelEndsTheRunningProgramAndRemovesTheStaging)
{
    for (const bool converterHangs : {true, false}) {
        SCOPED_TRACE(converterHangs ? "converter" : "archiver");
        SetConverter(converterHangs ? TztStandIn::Hangs : TztStandIn::Works);
        SetArchiver(converterHangs ? TztStandIn::Works : TztStandIn::Hangs);
        const char* program = converterHangs ? "converter" : "archiver";
        fs::remove(root + program + std::string(".pid"));
        TztPackPipeline pipeline(Places());
        bool finished = false;
        QObject::connect(&pipeline, &TztPackPipeline::Finished, [&] { finished = true; });
        pipeline.Start({Kind::Ppt2007, MakeSource("talk.pptx", "deck"), outDir + "talk.exe", 4});
        const int pid = HangingPid(program);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(pipeline.Running());
        pipeline.Cancel();
        EXPECT_FALSE(pipeline.Running());
        EXPECT_TRUE(ProcessEnded(pid));
        EXPECT_FALSE(finished);
        EXPECT_TRUE(Entries(root + "tmp").empty());
        EXPECT_TRUE(Entries(outDir).empty());
    }
}

} // namespace
