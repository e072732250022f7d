/*
 * Turns the option lines of a run into one checked TztRunPlan before any work starts. Read
 * interprets Source first, because the later checks need the kind, folder and mask it yields; then
 * come the target, the plain options and the shard, and last the log and quarantine paths. Paths
 * are compared in their physical form but stored as given, folders with a closing slash. Nothing
 * is created or written here, and what the checks refuse leaves as an EOptionError, so the caller
 * gets a whole plan or none.
 */
#include "deckcvt/base/ztRunPlan.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/base/ztWebAddress.h"
#include "platform/ztNames.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

bool HasWildcard(const std::string& text)
{
    return text.find_first_of("*?") != std::string::npos;
}

std::string WithDelim(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

std::string WithoutDelim(std::string path)
{
    // The size test spares the root: "/out//" becomes "/out", while "//" stops at "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A project written on Windows ("C:\Slides\*.ppt?") names no folder of this machine: taken as it
// stands, a run would search nothing and make a folder called "C:\Out\" in the working folder.
void RefuseWindowsPath(const char* Key, const std::string& Path)
{
    // The cast is needed because isalpha is undefined for the negative values a plain char can
    // hold. All three characters must fit, so a local name such as "a:b" passes.
    const bool drive = Path.size() >= 3 && std::isalpha(static_cast<unsigned char>(Path[0])) && Path[1] == ':' &&
                       Path[2] == '\\';
    if (drive || Path.rfind("\\\\", 0) == 0)
        throw EOptionError(std::string(Key) + "=" + Path +
                           " is a Windows path, which names no folder of this machine: give a folder such as "
                           "/home/you/slides/.");
}

// The physical path of a file's folder followed by its name; the name alone when the folder
// does not exist.
std::string PhysicalPath(const std::string& File)
{
    // A bare "run.log" has no folder part and is resolved against the working folder. Only the
    // folder is resolved, so the file itself need not exist yet.
    const std::string folder = ExtractFilePath(File).empty() ? "." : ExtractFilePath(File);
    char* real = realpath(folder.c_str(), nullptr);
    if (!real)
        return File;
    std::string path = WithDelim(real) + ExtractFileName(File);
    std::free(real);
    return path;
}

// Folder must end with "/": then "/s/ab/" is not below "/s/a/". A folder counts as below itself.
bool IsBelow(const std::string& Path, const std::string& Folder)
{
    return Path.compare(0, Folder.size(), Folder) == 0;
}

// Whether the run could take File as one of its sources.
bool IsSourceOfRun(const TztRunPlan& Plan, const std::string& File)
{
    // A web source or no source at all has no local file that a record file could overwrite.
    if (Plan.SourceKind != TztRunPlan::TztSourceKind::Folder && Plan.SourceKind != TztRunPlan::TztSourceKind::File)
        return false;
    const std::string file = PhysicalPath(File);
    const std::string folder = WithDelim(PhysicalPath(Plan.SourceDir.empty() ? "./" : Plan.SourceDir));
    if (Plan.SourceKind == TztRunPlan::TztSourceKind::File)
        return file == folder + Plan.Mask;
    const std::string fileFolder = ExtractFilePath(file);
    return (fileFolder == folder || (Plan.Subdir && IsBelow(fileFolder, folder))) &&
           TztWildcard(Plan.Mask).Accepts(ExtractFileName(file).c_str());
}

// LogFile and QuarantineFile: a regular file, or none yet, and never one of the run's sources.
void CheckRecordFile(const TztRunPlan& Plan, const char* Key, const std::string& Path)
{
    if (Path.empty())
        return;
    RefuseWindowsPath(Key, Path);
    struct stat st {};
    // A failed stat passes, since the run may still have to create the file.
    if (stat(Path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw EOptionError(std::string(Key) + "=" + Path + " is " + (S_ISDIR(st.st_mode) ? "a folder" : "not a regular file") +
                           ": name a file, which the run writes (or replaces).");
    if (IsSourceOfRun(Plan, Path))
        throw EOptionError(std::string(Key) + "=" + Path + " is one of the presentations this run converts: name "
                           "another file, so that it is not written over.");
}

void ReadSource(TztRunPlan& Plan, const std::string& Source, const std::string& SourceMask)
{
    using Kind = TztRunPlan::TztSourceKind;
    Plan.Source = Source;
    if (Source.empty())
        return;
    // The address test comes before the path tests, so an address is never split into folder and
    // mask; SourceDir and Mask stay empty for it.
    if (IsWebAddress(Source)) {
        Plan.SourceKind = Kind::Web;
        return;
    }
    RefuseWindowsPath("Source", Source);
    if (IsFolder(Source)) {
        // An existing folder is searched for presentations, whatever its name holds.
        Plan.SourceKind = Kind::Folder;
        Plan.SourceDir = WithDelim(Source);
        Plan.Mask = SourceMask;
        return;
    }
    Plan.SourceDir = ExtractFilePath(Source);
    Plan.Mask = ExtractFileName(Source);
    if (Plan.Mask.empty())
        Plan.Mask = SourceMask; // a folder that does not exist: the search reports it
    Plan.SourceKind = HasWildcard(Plan.Mask) ? Kind::Folder : Kind::File;
}

void ReadTarget(TztRunPlan& Plan, const std::string& Target)
{
    if (Target.empty())
        return;
    RefuseWindowsPath("Target", Target);
    // With its closing slash a regular file would fail stat with ENOTDIR; without it, stat finds
    // the file and the type test can name the mistake.
    const std::string bare = WithoutDelim(Target);
    struct stat st {};
    const bool found = stat(bare.c_str(), &st) == 0;
    // ENOTDIR means that a part further up the path is a file. A folder that is merely absent
    // gives ENOENT and is accepted.
    if ((found && !S_ISDIR(st.st_mode)) || (!found && errno == ENOTDIR))
        throw EOptionError("Target=" + Target + " names a file, or a folder below a file, not a folder: name the "
                           "folder the converted files go to.");
    if (HasWildcard(Target) && !IsFolder(bare))
        throw EOptionError("Target=" + Target + " holds \"*\" or \"?\" and names no existing folder: name the "
                           "folder the converted files go to (an existing folder may hold these characters).");
    Plan.Target = WithDelim(Target);
}

} // namespace

TztRunPlan TztRunPlan::Read(const std::vector<std::string>& Lines)
{
    const TztOptionReader options(Lines);
    TztRunPlan plan;
    const bool defaultOverwrite = Project ? Project->DefaultOverwrite : true;
    ReadSource(plan, options.Text("Source"), Project ? Project->SourceMask : "*");
    plan.Subdir = options.Boolean("Subdir", false);
    ReadTarget(plan, options.Text("Target"));
    plan.IsOverwrite = options.Overwrite(defaultOverwrite);
    plan.KeepFileTime = options.Boolean("KeepFileTime", false);
    plan.KeepTargetSubdirs = options.Boolean("KeepTargetSubdirs", true);
    plan.DeleteSource = options.Boolean("DeleteSource", false);
    plan.MacroEnabled = options.Boolean("MacroEnabled", false);
    plan.ThreadsCount = static_cast<int>(options.Integer("ThreadsCount", 1));
    plan.Verify = options.Boolean("Verify", false);
    plan.RunAndClose = options.Boolean("RunAndClose", false);
    plan.PureConsole = options.Boolean("PureConsole", false);
    plan.Daemon = std::chrono::milliseconds(options.Integer("Daemon", 0));
    // Daemon has to be read first: a positive cycle raises the default settle time from 0 to 2000
    // milliseconds.
    plan.SettleTime = std::chrono::milliseconds(options.Integer("SettleTime", plan.Daemon.count() > 0 ? 2000 : 0));
    // The shard parser throws std::runtime_error; it is rethrown so that callers meet the same
    // exception type as for the other options.
    try {
        plan.Shard = TztShard::Parse(options.Text("Shard"));
    } catch (const std::exception& error) {
        throw EOptionError(error.what());
    }
    plan.LogFile = options.Text("LogFile");
    plan.QuarantineFile = options.Text("QuarantineFile");
    plan.DownloadLimit = options.Integer("DownloadLimit", 4096);
    // These checks read SourceKind, SourceDir, Mask and Subdir from the plan, so they must follow
    // the lines that fill them.
    CheckRecordFile(plan, "LogFile", plan.LogFile);
    CheckRecordFile(plan, "QuarantineFile", plan.QuarantineFile);
    return plan;
}

TztRunPlan TztRunPlan::FromStore()
{
    // Needs an installed Project, whereas Read falls back to its own defaults without one.
    return Read(Project->Lines());
}
