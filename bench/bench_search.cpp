// Search speed: a full recursive search of 100,000 files in 1,000 folders into a batch, against
// `find -iname` over the same tree. Prints the best time of each and their ratio.
#include "deckcvt/batch/ztBatch.h"
#include "deckcvt/batch/ztMatch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int TopFolders = 10;
constexpr int SubFolders = 99; // each top folder holds files too: 10 * (1 + 99) = 1,000 folders
constexpr int FilesPerFolder = 100;
constexpr int Rounds = 5;
const char* const Mask = "*.ppt?";

// Every tenth file matches the mask (with a four-letter extension, so `find`'s one-character
// "?" counts the same files); the others carry look-alike extensions.
std::string FileName(int folder, int file)
{
    // A folder's ten matching files, 0, 10 up to 90, take these in turn: file / 10 % 3 gives .pptx
    // four times and the other two three times each. The mixed case makes both searches prove that
    // they ignore it. Over 1,000 folders that is 10,000 matches.
    static const char* const matching[] = {".pptx", ".PPTM", ".Pptx"};
    static const char* const others[] = {".txt", ".pdf", ".pps", ".pptx.bak", ".docx", ".ppsx", ".odp", ".xlsx", ".png"};
    char base[32];
    std::snprintf(base, sizeof base, "deck %03d-%04d", folder, file);
    // The remainders 1 to 9 index the nine entries of others as 0 to 8, so that list must keep
    // nine entries. File 20 gets matching[2], ".Pptx"; file 23 gets others[2], ".pps".
    return std::string(base) + (file % 10 == 0 ? matching[file / 10 % 3] : others[file % 10 - 1]);
}

void MakeFolder(const fs::path& folder, int number)
{
    fs::create_directories(folder);
    for (int file = 0; file < FilesPerFolder; ++file)
        std::ofstream(folder / FileName(number, file));
}

// Returns the root of a tree that is kept between runs. A finished tree is reused as it stands, so
// after a change to the constants or to FileName the folder has to be deleted by hand.
fs::path PrepareTree()
{
    const char* tmp = std::getenv("TMPDIR");
    const fs::path root = fs::path(tmp && *tmp ? tmp : "/tmp") / "deckcvt-bench-search";
    const fs::path done = root / ".complete";
    if (fs::exists(done))
        return root;
    std::printf("building the tree in %s ...\n", root.c_str());
    // Without the marker the folder may hold part of an interrupted build, so it is cleared first.
    fs::remove_all(root);
    int number = 0;
    for (int top = 0; top < TopFolders; ++top) {
        const fs::path topFolder = root / ("Folder " + std::to_string(top));
        MakeFolder(topFolder, number++);
        for (int sub = 0; sub < SubFolders; ++sub)
            MakeFolder(topFolder / ("sub" + std::to_string(sub)), number++);
    }
    // Written last: the marker's presence means every folder before it was made.
    std::ofstream(done.string());
    return root;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The clock covers the batch's construction, the search and the wait for its end, but not the
// batch's destruction, which comes after the time is taken.
double TimeBatch(const fs::path& root, int& found)
{
    const auto start = std::chrono::steady_clock::now();
    TztBatch batch;
    batch.StartSearch(root.string() + "/", "", Mask, true);
    batch.WaitFor();
    const double seconds = Seconds(start);
    found = batch.Count();
    return seconds;
}

double TimeFind(const fs::path& root, int& found)
{
    // The single quotes keep the shell from expanding the mask before find sees it.
    const std::string command = "find '" + root.string() + "' -iname '" + Mask + "'";
    const auto start = std::chrono::steady_clock::now();
    FILE* output = popen(command.c_str(), "r");
    if (!output) {
        std::perror("popen");
        std::exit(1);
    }
    found = 0;
    char buffer[1 << 16];
    size_t read;
    // find prints one path a line and no generated name holds a line break, so the line breaks are
    // the matches, however the reads split the text.
    while ((read = std::fread(buffer, 1, sizeof buffer, output)) > 0)
        found += static_cast<int>(std::count(buffer, buffer + read, '\n'));
    // pclose waits for the command to end, so the time includes starting and ending the shell and
    // find.
    pclose(output);
    return Seconds(start);
}

} // namespace

int main()
{
    const fs::path root = PrepareTree();
    SkipOwnerFiles = true;
    CreateMatch();

    // Larger than any real time, so the first round replaces both.
    double bestBatch = 1e9, bestFind = 1e9;
    int batchFound = 0, findFound = 0;
    for (int round = 0; round < Rounds; ++round) {
        bestFind = std::min(bestFind, TimeFind(root, findFound));
        bestBatch = std::min(bestBatch, TimeBatch(root, batchFound));
    }
    FreeMatch();

    std::printf("files found: batch %d, find %d%s\n", batchFound, findFound,
                batchFound == findFound ? "" : "  (MISMATCH)");
    std::printf("batch search: %.1f ms\n", bestBatch * 1000);
    std::printf("find -iname:  %.1f ms\n", bestFind * 1000);
    std::printf("ratio batch/find: %.2f (goal: at most 1.5)\n", bestBatch / bestFind);
    // Only differing counts fail the run; missing the speed goal is just printed.
    return batchFound == findFound ? 0 : 1;
}
