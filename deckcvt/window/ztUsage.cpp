/*
 * Answers the two switches that only ask about the program, and builds the texts they print.
 * AnswerInfoSwitch compares one argument and writes UsageText or VersionText to the caller's
 * stream. Both texts take the product's names from Project, and the usage also takes its
 * extensions, mask and overwrite default from there, so Project must be set up before any of them
 * is called. Nothing here reads or checks options: the usage only describes them, and has to be
 * kept in step by hand.
 */
#include "deckcvt/window/ztUsage.h"

#include "deckcvt/base/ztProject.h"

#include <sstream>

namespace {

// Spells a boolean the way the usage text writes its defaults; the result is a literal that nobody
// has to free.
const char* BoolText(bool value)
{
    return value ? "True" : "False";
}

} // namespace

std::string VersionText()
{
    // Title, blank, version and a line break: title "T" with version "1.0" gives the line "T 1.0".
    return Project->ProductTitle + " " + Project->ProductVersion + "\n";
}

std::string UsageText()
{
    // A reference is enough, as the mask is only read while the text is being built.
    const std::string& mask = Project->SourceMask;
    // The columns are aligned by hand with blanks, and nothing wraps. Most option texts start
    // after 23 characters: "  Source=" takes 9 and 14 blanks follow, and continuation lines begin
    // with 23 blanks. Argument texts start after 19. Lines holding Project values grow with them,
    // so a long extension or mask widens its line.
    std::ostringstream out;
    // One chained statement in reading order: call forms, conversions, arguments, options,
    // examples, refusals, exit statuses. Of the defaults, only that of IsOverwrite is read from
    // Project; the others, such as ThreadsCount=1 or DownloadLimit=4096, are plain text, so
    // changing a default elsewhere means changing it here too. The same goes for ranges such as 1
    // to 64 and for the exit statuses 0 to 3.
    out << "Usage: " << Project->ProductId << " \"/P:Key=Value;Key=Value...\"\n"
        << "       " << Project->ProductId << " PROJECT" << Project->ProjectExt << "\n"
        << "       " << Project->ProductId << " SOURCE\n"
        << "       " << Project->ProductId << " --help | --version\n"
        << "\n"
        << "Converts presentations: " << Project->OpenXmlExt << " and " << Project->MacroExt << " become "
        << Project->TargetExt << ", any other source becomes " << Project->OpenXmlExt << ".\n"
        << "Without an argument the default project beside the program is opened.\n"
        << "Booleans read True, False or any number (non-zero is true).\n"
        << "\n"
        << "/P:Key=Value;...   options of this run. \";\" and \",\" both separate pairs, so no\n"
        << "                   value can contain them; -P works too and the colon is optional.\n"
        << "                   Quote the whole argument when a value contains blanks.\n"
        << "PROJECT            a project file (" << Project->ProjectExt << ") opens that project.\n"
        << "SOURCE             any other file becomes the source, its folder the target; a\n"
        << "                   folder is searched for " << mask << " and is the target.\n"
        << "\n"
        << "Options (Key=default; keys in any letter case):\n"
        << "  Source=              a folder with a mask (/in/" << mask << "), a folder (its " << mask << " files),\n"
        << "                       one file, or an http:// or https:// address\n"
        << "  Subdir=False         also search the subfolders of the source folder\n"
        << "  Target=              target folder, as written; empty: the folder of the source\n"
        << "  IsOverwrite=" << BoolText(Project->DefaultOverwrite)
        << "     an existing target: True replaces it, False writes beside it\n"
        << "                       under the first free name of -" << Project->ProductId << "-NAME,\n"
        << "                       -" << Project->ProductId << "-2-NAME, ..., skip passes the file over\n"
        << "  KeepFileTime=False   give each target its source's file times\n"
        << "  KeepTargetSubdirs=True  rebuild the source's subfolders below the target\n"
        << "  DeleteSource=False   delete each source once its target is written\n"
        << "  MacroEnabled=False   a " << Project->TargetExt << " source becomes " << Project->MacroExt
        << " instead of " << Project->OpenXmlExt << "\n"
        << "  ThreadsCount=1       number of conversions running at once, 1 to 64\n"
        << "  RunAndClose=False    convert at start and close when done\n"
        << "  PureConsole=False    the same without showing a window (no display needed)\n"
        << "  Daemon=0             milliseconds to wait after each run before running again;\n"
        << "                       0 runs once\n"
        << "  LogFile=             write the result list to this file after each run\n"
        << "  Verify=False         open each written file again and compare its slide count\n"
        << "                       with the source's; a difference fails the file\n"
        << "  SettleTime=          milliseconds a found file must be unchanged, else it waits for\n"
        << "                       the next run; default 2000 with Daemon, else 0\n"
        << "  Shard=               I/N converts only share I of N (the files whose path,\n"
        << "                       without extension, hashes to I); auto/N reads I from\n"
        << "                       JOB_COMPLETION_INDEX or SLURM_ARRAY_TASK_ID\n"
        << "  QuarantineFile=      keep the files that stopped the office engine twice in this\n"
        << "                       list (one path a line); later runs pass them over\n"
        << "  DownloadLimit=4096   megabytes a source given as a web address may have\n"
        << "\n"
        << "Examples:\n"
        << "  " << Project->ProductId << " \"/P:Source=/home/me/decks/" << mask
        << ";Subdir=True;Target=/home/me/out/;PureConsole=true\"\n"
        << "  " << Project->ProductId << " \"/P:Source=/home/me/talk" << Project->OpenXmlExt
        << ";RunAndClose=true;ThreadsCount=2;LogFile=run.log\"\n"
        << "\n"
        << "Options are read exactly, once per run: an unknown switch or key, a value that is not\n"
        << "one of its forms, a Target that cannot be a folder, a LogFile or QuarantineFile that\n"
        << "is no regular file or is a source, or no Source or Target in an unattended run is\n"
        << "refused with a sentence before any file is touched. Options changed during a run\n"
        << "apply to the next run.\n"
        << "An unattended run (RunAndClose, PureConsole or Daemon) prints one line per file and a\n"
        << "summary, also with LogFile.\n"
        << "Exit status of an unattended run (an interactive one exits 0):\n"
        << "  0  every file converted or passed over\n"
        << "  1  some files failed; the run itself went through\n"
        << "  2  refused before any file: a usage error, an unknown switch, key or value\n"
        << "  3  cut short: a stop signal or a closed window ended it before it had ended\n";
    // The text already ends with a line break, so a caller adds none.
    return out.str();
}

// Returns true once a text has been written, and leaves it to the caller to end the program or go
// on.
bool AnswerInfoSwitch(const std::string& arg, std::ostream& out)
{
    // The comparison is exact, letter case included: "--Help" writes nothing and returns false, so
    // the caller can still treat the argument as something else.
    if (arg == "--help")
        out << UsageText();
    else if (arg == "--version")
        out << VersionText();
    else
        return false;
    return true;
}
