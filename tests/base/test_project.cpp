/*
 * Checks the project store, the start-up options, project files and the recent list through the
 * globals App and Project. The fixture makes both anew for each test; a test that needs another
 * start calls Stop and Start, or builds the pair itself under another program path. An argument
 * goes through TztCommandLine::Parse, and LoadStartupOptions then fills the store, whose lines are
 * compared in order. Project files are real files in the temporary folder, read back byte for byte
 * after a save.
 */
#include "base_fixture.h"
#include "deckcvt/base/ztCommandLine.h"
#include "deckcvt/base/ztOptions.h"
#include "deckcvt/base/ztFileUtils.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Store rules

TEST_F(ProjectTest, SplittingTheStoreText)
{
    // CR LF, a lone CR and a lone LF each end one line, and a line end at the very end adds no
    // empty line. LF followed by CR counts as two line ends, so the fourth row has an empty second
    // line. The explicit length 14 in the last row keeps the text behind the NUL.
    const struct {
        std::string text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a=1\r\nb=2\rc=3\nd=4\r\n", {"a=1", "b=2", "c=3", "d=4"}},
        {"a\r\n\r\n\nb", {"a", "", "", "b"}},
        {"a\n\r", {"a", ""}},
        // A NUL is kept in its line, so that reading the options refuses them instead of losing the rest.
        {std::string("a=1\r\nb=2\0c=3\r\n", 14), {"a=1", std::string("b=2\0c=3", 7)}},
    };
    for (const auto& c : cases) {
        Project->SetText(c.text);
        EXPECT_EQ(Project->Lines(), c.lines) << c.text;
    }
    // Text joins the lines with CR LF whatever line ends came in, and ends the last line too.
    Project->SetText("a=1\rplain\n\nb=2");
    EXPECT_EQ(Project->Text(), "a=1\r\nplain\r\n\r\nb=2\r\n");
}

TEST_F(ProjectTest, LookupTakesTheFirstMatchInAnyCase)
{
    // The first line has no equals sign, so it does not count as the option Source. A value runs
    // from the first equals sign to the end of the line, with later equals signs and blanks kept:
    // SOURCE gives "first = x " with its last blank. The empty key finds the line that starts with
    // an equals sign.
    Project->SetText("Source\r\nSOURCE=first = x \r\nsource=second\r\n=empty key\r\n");
    const struct {
        const char* key;
        const char* value;
    } cases[] = {{"source", "first = x "}, {"Source", "first = x "}, {"Target", ""}, {"", "empty key"}};
    for (const auto& c : cases)
        EXPECT_EQ(Project->OptionValue(c.key), c.value) << c.key;
}

TEST_F(ProjectTest, SettingReplacesAppendsOrDeletesTheFirstMatch)
{
    Project->SetText("x\r\nA=1\r\nb=2\r\na=3\r\n");
    // The first match is replaced in its place and takes the key's spelling from the call, so A=1
    // becomes a=9. The later a=3 stays as it was.
    Project->SetOptionValue("a", "9");
    EXPECT_EQ(Project->Lines(), (Lines{"x", "a=9", "b=2", "a=3"}));
    Project->SetOptionValue("C", "new");
    EXPECT_EQ(Project->Lines(), (Lines{"x", "a=9", "b=2", "a=3", "C=new"}));
    // An empty value deletes just the first match, so a later look-up of a would now find 3. For a
    // key that is not there, the store stays unchanged and no empty option is added.
    Project->SetOptionValue("A", "");
    EXPECT_EQ(Project->Lines(), (Lines{"x", "b=2", "a=3", "C=new"}));
    Project->SetOptionValue("missing", "");
    EXPECT_EQ(Project->Lines(), (Lines{"x", "b=2", "a=3", "C=new"}));
}

// ---------------------------------------------------------------------------------------------
// Command line and start-up options

const char* const kDefault = "<default project>";

// The options switch works with a dash or a slash and in either letter case; after a dash the
// colon may be left out. A comma separates options as a semicolon does, so Source=/a,b.pptx falls
// into Source=/a and a line b.pptx.
TEST_F(ProjectTest, CommandLineExamples)
{
    // When Source is a local path and no Target is given, Target is appended as everything up to
    // the last slash: /in/a.pptx gives /in/ and /a.pptx gives /. A bare talk.pptx has no folder,
    // so it gets no Target. A row with kDefault expects the default project's path, which is known
    // only once the test has its folder.
    const struct {
        std::string arg;
        Lines store;
        std::string projectFile;
        bool autoRun;
    } cases[] = {
        {"/P:Source=/in/a.pptx;RunAndClose=true;PureConsole=true",
         {"Source=/in/a.pptx", "RunAndClose=true", "PureConsole=true", "Target=/in/"}, "", true},
        {"-p:source=/a.pptx", {"source=/a.pptx", "Target=/"}, "", false},
        {"-PThreadsCount=3", {"ThreadsCount=3"}, "", false},
        // "/" followed by more than one character and no ":" is an absolute path.
        {"/PThreadsCount=3", {"Source=/PThreadsCount=3", "Target=/"}, "", false},
        {"/P:Source=/a,b.pptx", {"Source=/a", "b.pptx", "Target=/"}, "", false},
        {"/p:Source=/s/x.ppt;Target=/t/", {"Source=/s/x.ppt", "Target=/t/"}, "", false},
        // A web address gives no target folder.
        {"/P:Source=http://host:8080/a.ppt", {"Source=http://host:8080/a.ppt"}, "", false},
        {"/P", {}, kDefault, false},
        {"/P:", {}, kDefault, false},
        {"x", {}, kDefault, false},
        {"", {}, kDefault, false},
        {"/home/u/talk.ppt", {"Source=/home/u/talk.ppt", "Target=/home/u/"}, "", false},
        {"/ab", {"Source=/ab", "Target=/"}, "", false},
        {"talk.pptx", {"Source=talk.pptx"}, "", false},
        {"/data/x/*.ppt?", {"Source=/data/x/*.ppt?", "Target=/data/x/"}, "", false},
    };
    for (const auto& c : cases) {
        // The fixture has already started with an empty argument. Each row starts again, so that
        // App gets the argument that Parse gets and no option is left from the row before.
        Stop();
        Start(c.arg);
        const TztCommandLine line = TztCommandLine::Parse(c.arg);
        EXPECT_FALSE(line.EndProcess()) << c.arg;
        Project->LoadStartupOptions(line);
        EXPECT_EQ(Project->Lines(), c.store) << c.arg;
        EXPECT_EQ(Project->ProjectFile, c.projectFile == kDefault ? File("deckcvt.batch-deckcvt") : c.projectFile)
            << c.arg;
        // Only the first row, with RunAndClose and PureConsole both true, expects an unattended
        // run.
        EXPECT_EQ(AsksForUnattendedRun(Project->Lines()), c.autoRun) << c.arg;
    }
}

// A Source naming an existing folder, without its last "/", is that folder: its results go
// there, never into its parent.
TEST_F(ProjectTest, AFolderSourceIsItsOwnTarget)
{
    const std::string folder = File("decks");
    // The folder has to exist: without a last slash its path looks like a file's, and the rule for
    // files would give the parent as Target.
    std::filesystem::create_directories(folder);
    // The third spelling ends in a blank, which must not reach Target either.
    for (const std::string& source : {folder, folder + "/", folder + " "}) {
        Stop();
        Start(std::string());
        Project->LoadStartupOptions(TztCommandLine::Parse("/P:Source=" + source + ";PureConsole=true"));
        EXPECT_EQ(Project->OptionValue("Target"), folder + "/") << source;
    }
}

TEST_F(ProjectTest, UnknownSwitchesEndTheProcessWithAUsageError)
{
    // A slash followed by a single character is taken as a switch, whereas /ab in
    // CommandLineExamples is a path. The arguments with a dash are switches at every length tried
    // here.
    for (const char* arg : {"-h", "/?", "-help", "--Help", "-v", "/X", "-x:whatever"}) {
        const TztCommandLine line = TztCommandLine::Parse(arg);
        EXPECT_TRUE(line.EndProcess()) << arg;
        EXPECT_EQ(line.UsageError, "unknown switch \"" + std::string(arg) + "\"");
        EXPECT_EQ(line.Link, "") << arg;
        // Joined so that one comparison shows both to be empty: a refused argument leaves no
        // project and no options behind.
        EXPECT_EQ(line.ProjectFile + line.Options, "") << arg;
    }
}

TEST_F(ProjectTest, LinkSwitchesOpenTheLinkAndEndTheProcess)
{
    // The letter alone decides, in either case. What follows it is ignored, so -Uanything and /U:
    // give the same link argument as /u.
    const struct {
        const char* arg;
        const char* linkArg;
    } cases[] = {{"/I", "ins"}, {"-i", "ins"}, {"/u", "uni"}, {"-Uanything", "uni"}, {"/U:", "uni"}};
    for (const auto& c : cases) {
        const TztCommandLine line = TztCommandLine::Parse(c.arg);
        EXPECT_TRUE(line.EndProcess()) << c.arg;
        EXPECT_EQ(line.Link, c.linkArg) << c.arg;
        EXPECT_EQ(line.UsageError, "") << c.arg;
    }
}

TEST_F(ProjectTest, StartedUnderAnotherNameUsesItsOwnDefaultProjectAndRecentList)
{
    // Start uses a fixed program name, so the pair is rebuilt by hand here, in the order that Stop
    // and Start keep.
    delete Project;
    delete App;
    App = new TztApp(File("deckcvt.dll"), "");
    Project = new TztProject();
    FillTestProfile(*Project);
    Project->LoadStartupOptions(TztCommandLine());
    // The default project's name drops the program's extension, while the recent list's name keeps
    // it: deckcvt.dll gives deckcvt.batch-deckcvt but deckcvt.dll.log.
    EXPECT_EQ(Project->ProjectFile, File("deckcvt.batch-deckcvt"));
    EXPECT_EQ(Project->RecentListPath(), File("deckcvt.dll.log"));
}

// A portable copy keeps its files beside itself; an installed program (its private program
// folder below the prefix) keeps them in the user's XDG folders.
TEST_F(ProjectTest, InstalledProgramKeepsItsFilesInTheUsersFolders)
{
    setenv("XDG_CONFIG_HOME", File("config").c_str(), 1);
    setenv("XDG_STATE_HOME", File("state").c_str(), 1);
    // The fixture's program counts as a portable copy, so the path comes back unchanged even
    // though both XDG variables are set.
    EXPECT_EQ(App->UserFile(File("deckcvt.log"), TztApp::TztUserFolder::Config), File("deckcvt.log"));

    std::filesystem::create_directories(File("prefix/bin"));
    std::filesystem::create_directories(File("prefix/libexec/slidewright"));
    Stop();
    App = new TztApp(File("prefix/bin/deckcvt"), "");
    Project = new TztProject();
    FillTestProfile(*Project);
    Project->LoadStartupOptions(TztCommandLine());
    EXPECT_EQ(Project->ProjectFile, File("config/slidewright/deckcvt.batch-deckcvt"));
    EXPECT_EQ(Project->RecentListPath(), File("config/slidewright/deckcvt.log"));
    // The file name is kept and its folder replaced: prefix/bin/deckcvt.ext moves to slidewright
    // below the state folder. The project and the recent list above go below the config folder.
    EXPECT_EQ(App->UserFile(File("prefix/bin/deckcvt.ext"), TztApp::TztUserFolder::State),
              File("state/slidewright/deckcvt.ext"));
    // The variables belong to the whole process and would otherwise redirect the files of later
    // tests.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_STATE_HOME");
}

TEST_F(ProjectTest, DefaultProjectIsLoadedWhenItExists)
{
    // Project already exists at this point, which is early enough because the default project is
    // read by LoadStartupOptions.
    TztFileUtils::WriteFileText(File("deckcvt.batch-deckcvt"), "Source=/s/*.ppt?\r\nSubdir=True\r\n", false);
    Project->LoadStartupOptions(TztCommandLine());
    EXPECT_EQ(Project->Lines(), (Lines{"Source=/s/*.ppt?", "Subdir=True"}));
    // A project that was really loaded enters the recent list, unlike one that is merely named and
    // does not exist yet.
    EXPECT_EQ(Project->RecentProjects, Lines{File("deckcvt.batch-deckcvt")});
}

// A folder argument (as a file manager's "Open with" passes it) searches that folder for
// presentations; the default project, present or not, changes nothing.
TEST_F(ProjectTest, FolderArgumentBecomesTheFolderWithTheMask)
{
    std::filesystem::create_directories(File("decks"));
    // Source and Target here differ from the folder's own, so a default project loaded by mistake
    // would show in the store.
    TztFileUtils::WriteFileText(File("deckcvt.batch-deckcvt"), "Source=/s/*.ppt?\r\nTarget=/t/\r\n", false);
    for (const std::string& arg : {File("decks"), File("decks") + "/"}) {
        Stop();
        Start(arg);
        Project->LoadStartupOptions(TztCommandLine::Parse(arg));
        // The mask is the profile's SourceMask. Both spellings of the folder must give one slash
        // between folder and mask.
        EXPECT_EQ(Project->Lines(), (Lines{"Source=" + File("decks/*.ppt?"), "Target=" + File("decks/")})) << arg;
        EXPECT_EQ(Project->ProjectFile, "") << arg;
    }
}

// The sentence OpenProject refuses Name with; empty when it opens it.
std::string OpenRefusal(const std::string& Name)
{
    try {
        Project->OpenProject(Name);
        return std::string();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

// Only a regular file is read as a project: a FIFO would block and a device would never end.
// Refused, it changes neither the store nor the project.
TEST_F(ProjectTest, ProjectThatIsNoRegularFileIsRefused)
{
    // All three names carry the project extension, because OpenProject takes a name such as
    // /other/b.ppt for a presentation and would not try it as a project.
    const std::string fifo = File("pipe.batch-deckcvt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = File("zero.batch-deckcvt");
    // The link gives the device a project's name, so the check has to look at what the link points
    // to.
    ASSERT_EQ(symlink("/dev/zero", device.c_str()), 0);
    std::filesystem::create_directories(File("folder.batch-deckcvt"));
    for (const std::string& name : {fifo, device, File("folder.batch-deckcvt")}) {
        // Set again for every name, so that a refusal that changes something is reported for the
        // name that caused it.
        Project->SetText("Source=/kept/*.ppt?");
        Project->ProjectFile = "/p/kept.batch-deckcvt";
        EXPECT_EQ(OpenRefusal(name), "Cannot open the project \"" + name + "\": it is not a regular file.");
        EXPECT_EQ(Project->Lines(), Lines{"Source=/kept/*.ppt?"}) << name;
        EXPECT_EQ(Project->ProjectFile, "/p/kept.batch-deckcvt") << name;
        EXPECT_TRUE(Project->RecentProjects.empty()) << name;
    }
}

TEST_F(ProjectTest, ProjectWithAByteOrderMarkKeepsItsFirstKey)
{
    const std::string name = File("bom.batch-deckcvt");
    // The first three bytes are the UTF-8 byte order mark. Left in the text they would become part
    // of the first key, and looking up Source would find nothing.
    TztFileUtils::WriteFileText(name, "\xEF\xBB\xBFSource=/s/*.ppt?\r\nSubdir=True\r\n", false);
    Project->OpenProject(name);
    EXPECT_EQ(Project->OptionValue("Source"), "/s/*.ppt?");
    EXPECT_EQ(Project->Lines(), (Lines{"Source=/s/*.ppt?", "Subdir=True"}));
}

TEST_F(ProjectTest, ProjectFileArgumentThatDoesNotExistIsCreatedBySave)
{
    // The folder new does not exist either; saving has to create it along with the file.
    const std::string name = File("new/batch.batch-deckcvt");
    Project->LoadStartupOptions(TztCommandLine::Parse(name));
    EXPECT_EQ(Project->Lines(), Lines{});
    EXPECT_EQ(Project->ProjectFile, name);
    // Naming a project is not enough for the recent list. It enters once the save below has
    // succeeded.
    EXPECT_TRUE(Project->RecentProjects.empty());
    Project->SetOptionValue("Source", "/s/a.ppt");
    Project->SaveProject(Project->ProjectFile);
    EXPECT_EQ(TztFileUtils::ReadFileText(name), "Source=/s/a.ppt\r\n");
    EXPECT_EQ(Project->RecentProjects, Lines{name});
}

TEST_F(ProjectTest, IsProjectFileComparesTheExtensionCaseSensitively)
{
    // The extension has to be the last part of the name, and a name that is nothing but the
    // extension counts as well.
    const struct {
        const char* name;
        bool expected;
    } cases[] = {{"/a/x.batch-deckcvt", true}, {"x.BATCH-DECKCVT", false}, {"x.batch-deckcvt.bak", false},
                 {".batch-deckcvt", true},      {"deckcvt", false},         {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(Project->IsProjectFile(c.name), c.expected) << c.name;
}

// ---------------------------------------------------------------------------------------------
// Project files

TEST_F(ProjectTest, UnreadLinesSurviveALoadAndSave)
{
    const std::string name = File("keep.batch-deckcvt");
    // The text mixes CR LF, LF and a lone CR, and holds a note, an unknown key, an empty line and
    // a line without an equals sign. All of them must come back in order, each ended by CR LF,
    // with Target as the one changed line.
    TztFileUtils::WriteFileText(
        name, "; note\r\nFoo=bar = baz\r\n\r\nSource=/a/*.ppt?\r\nTarget=/out/\nno equals here\rSubdir=True\r\n", false);
    Project->OpenProject(name);
    Project->SetOptionValue("Target", "/elsewhere/");
    Project->SaveProject(name);
    EXPECT_EQ(TztFileUtils::ReadFileText(name), "; note\r\nFoo=bar = baz\r\n\r\nSource=/a/*.ppt?\r\n"
                                                "Target=/elsewhere/\r\nno equals here\r\nSubdir=True\r\n");
}

// A project saved by path holds the store's lines and nothing else: no field of a window is
// added, no line of the store is dropped or reordered.
TEST_F(ProjectTest, SavingWritesExactlyTheStoresLines)
{
    const std::string name = File("exact.batch-deckcvt");
    // An empty store gives an empty file rather than one blank line, and a missing last line end
    // is added.
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {"", ""},
        {"Target=/t/\r\n; note\r\n\r\nSource=/s/*.ppt?", "Target=/t/\r\n; note\r\n\r\nSource=/s/*.ppt?\r\n"},
        {"eSource.Text=/x/*.ppt?\nIsOverwrite=skip\n", "eSource.Text=/x/*.ppt?\r\nIsOverwrite=skip\r\n"},
    };
    for (const auto& c : cases) {
        Project->SetText(c.text);
        Project->SaveProject(name);
        EXPECT_EQ(TztFileUtils::ReadFileText(name), c.written) << c.text;
        EXPECT_EQ(Project->Text(), c.written) << "saving leaves the store as it was";
        EXPECT_EQ(Project->ProjectFile, name);
    }
}

// Opening a project that is not there says so, and changes neither the store nor the project.
TEST_F(ProjectTest, OpeningAMissingProjectSaysSoAndKeepsTheStore)
{
    const std::string name = File("missing.batch-deckcvt");
    Project->SetText("Source=/kept/a.ppt\r\n");
    Project->ProjectFile = "/p/kept.batch-deckcvt";
    // The end of the sentence is the system's own message for a file that does not exist.
    EXPECT_EQ(OpenRefusal(name), "Cannot open the project \"" + name + "\": No such file or directory.");
    EXPECT_EQ(Project->Lines(), Lines{"Source=/kept/a.ppt"});
    EXPECT_EQ(Project->ProjectFile, "/p/kept.batch-deckcvt");
    EXPECT_TRUE(Project->RecentProjects.empty());
}

// Named at start, a project that does not exist yet is a new one (Save creates it); one that
// exists and cannot be read is refused.
TEST_F(ProjectTest, AProjectNamedAtStartThatCannotBeReadIsRefused)
{
    const std::string fifo = File("pipe.batch-deckcvt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The FIFO exists, so it must not pass for a new project as a missing file does.
    EXPECT_THROW(Project->LoadStartupOptions(TztCommandLine::Parse(fifo)), std::runtime_error);
    EXPECT_EQ(Project->Lines(), Lines{});
    // The refused name is not kept, so it cannot become the target of a later save.
    EXPECT_EQ(Project->ProjectFile, "");
}

TEST_F(ProjectTest, AProjectThatCannotBeWrittenNamesTheFile)
{
    // A plain file where a folder is needed makes the write fail whatever rights the tests run
    // with, even for root.
    TztFileUtils::WriteFileText(File("plain"), "x", false);
    Project->ProjectFile = File("p.batch-deckcvt");
    try {
        Project->SaveProject(File("plain/p.batch-deckcvt"));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(File("plain/p.batch-deckcvt")), std::string::npos) << e.what();
    }
    EXPECT_TRUE(Project->RecentProjects.empty());
    EXPECT_EQ(Project->ProjectFile, File("p.batch-deckcvt")) << "a name that could not be written is not the project's";
}

TEST_F(ProjectTest, NewProjectEmptiesEverything)
{
    Project->ProjectFile = File("p.batch-deckcvt");
    Project->SetText("Source=/a/b.ppt\r\nSubdir=1\r\nTarget=/t/\r\n");
    Project->NewProject();
    EXPECT_EQ(Project->ProjectFile, "");
    EXPECT_EQ(Project->Lines(), Lines{});
}

TEST_F(ProjectTest, OpeningAPresentationResetsToTheCommandLineOptions)
{
    Project->LoadStartupOptions(TztCommandLine::Parse("/P:Source=/in/a.pptx;ThreadsCount=2"));
    // Changes an option after the start, to show that opening a presentation brings back the
    // command line's value.
    Project->SetOptionValue("ThreadsCount", "5");
    Project->OpenProject("/other/b.ppt");
    // ThreadsCount is 2 again instead of 5, and Target is worked out from the command line's
    // Source. The opened name /other/b.ppt does not enter the store.
    EXPECT_EQ(Project->Lines(), (Lines{"Source=/in/a.pptx", "ThreadsCount=2", "Target=/in/"}));
    EXPECT_EQ(Project->ProjectFile, "");
}

// ---------------------------------------------------------------------------------------------
// Recent projects

TEST_F(ProjectTest, RecentListRules)
{
    const std::string a = File("a.batch-deckcvt"), b = File("b.batch-deckcvt");
    Project->SaveProject(a);
    // Saving the same project twice must leave one entry, while the new project saved next goes to
    // the front.
    Project->SaveProject(a);
    EXPECT_EQ(Project->RecentProjects, Lines{a});
    Project->SaveProject(b);
    EXPECT_EQ(Project->RecentProjects, (Lines{b, a}));
    Project->OpenProject(a);
    EXPECT_EQ(Project->RecentProjects, (Lines{b, a})) << "an older entry keeps its place";
    // AddToRecent takes the name from ProjectFile. This one differs from b in letter case alone,
    // so it is not added, although a case-sensitive file system could hold both files.
    Project->ProjectFile = File("B.batch-deckcvt");
    Project->AddToRecent();
    EXPECT_EQ(Project->RecentProjects, (Lines{b, a})) << "compared in any letter case";
}

TEST_F(ProjectTest, RecentListIsWrittenAtExitAndReadAtStart)
{
    Project->RecentProjects = {"/p/one.batch-deckcvt", "/p/two.batch-deckcvt"};
    // The list is written while Stop deletes the two globals, so the file can be checked right
    // after it.
    Stop();
    EXPECT_EQ(TztFileUtils::ReadFileText(File("deckcvt.log")), "/p/one.batch-deckcvt\r\n/p/two.batch-deckcvt\r\n");
    // Replaced between Stop and Start, because Start reads the file and Stop would write over it.
    // The two entries end differently to show that LF and CR LF are both accepted.
    TztFileUtils::WriteFileText(File("deckcvt.log"), "/p/x\n/p/y\r\n", false);
    Start("");
    EXPECT_EQ(Project->RecentProjects, (Lines{"/p/x", "/p/y"}));
}

TEST_F(ProjectTest, UnusableRecentListIsIgnored)
{
    Stop();
    // Clears the way in case the Stop above wrote a list: create_directories cannot make a folder
    // where a file stands.
    std::filesystem::remove(File("deckcvt.log"));
    // A folder in the list's place makes reading and writing fail alike, without depending on file
    // rights.
    std::filesystem::create_directories(File("deckcvt.log"));
    Start("");
    EXPECT_TRUE(Project->RecentProjects.empty());
    Project->RecentProjects = {"/p/one"};
    Stop(); // cannot write over a folder: ignored
    // Another start has to work as well, with the folder still in the way.
    Start("");
}

} // namespace
