#pragma once
// A run's plan: every option a run uses, read once from the option store when the run starts,
// checked, and never changed afterwards. Workers, the converter, target naming, the log and the
// end-of-run step read the plan; the store may change meanwhile (the window's Config, Open,
// New) and the change applies to the next run.
#include "deckcvt/base/ztOptions.h"
#include "deckcvt/base/ztShard.h"
#include "deckcvt/base/ztTypes.h"

#include <chrono>
#include <string>
#include <vector>

struct TztRunPlan {
    enum class TztSourceKind {
        None,   // no Source is given
        Folder, // SourceDir searched with Mask (and its subfolders with Subdir)
        File,   // the one file SourceDir + Mask
        Web,    // Source is a web address
    };
    TztSourceKind SourceKind = TztSourceKind::None;
    std::string Source;    // as given
    std::string SourceDir; // Folder, File: the folder, ending with "/" (empty: the working folder)
    std::string Mask;      // Folder: the wildcard mask; File: the file's name
    bool Subdir = false;
    // The target folder ending with "/", as given; empty when none is named. It is never a file
    // and never holds a wildcard unless such a folder exists.
    std::string Target;
    TztOverwriteMode IsOverwrite = omOverwrite;
    bool KeepFileTime = false;
    bool KeepTargetSubdirs = true;
    bool DeleteSource = false;
    bool MacroEnabled = false;
    int ThreadsCount = 1;
    bool Verify = false;
    std::chrono::milliseconds SettleTime{0};
    TztShard Shard;
    std::string QuarantineFile;
    long long DownloadLimit = 4096; // megabytes a web source may have
    std::string LogFile;
    std::chrono::milliseconds Daemon{0};
    bool RunAndClose = false;
    bool PureConsole = false;

    // RunAndClose, PureConsole or a Daemon cycle: nobody is there to press a button.
    bool AutoRun() const { return RunAndClose || PureConsole || Daemon.count() > 0; }

    // Reads and checks the store's lines; the profile's DefaultOverwrite and SourceMask come from
    // the installed project. Looks at the file system to tell a folder from a file and to check
    // Target, LogFile and QuarantineFile, and changes nothing. Throws EOptionError.
    static TztRunPlan Read(const std::vector<std::string>& Lines);
    // The plan of the installed project's store.
    static TztRunPlan FromStore();
};
