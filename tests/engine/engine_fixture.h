#pragma once
// Shared pieces of the office-engine tests: a temporary folder, presentations made at test
// time, and checks of the files the host writes.
#include "fixtures/presentation_files.h"
#include "platform/ztOfficeHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A folder under the system's temporary folder, removed with everything in it.
class EngineTempDir {
public:
    EngineTempDir();
    ~EngineTempDir();
    const std::string& Path() const { return path_; } // without a trailing "/"

private:
    std::string path_;
};

// Writes a flat OpenDocument presentation with the given number of titled slides.
void WriteFlatPresentation(const std::string& path, int slides);
// Writes a flat OpenDocument text document (a file LibreOffice opens, but not as a presentation).
void WriteFlatTextDocument(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Writes a flat OpenDocument presentation whose one slide shows an embedded picture.
void WritePictureDeck(const std::string& path);
// Turns the embedded picture of a one-picture ".pptx" into a picture linked to url.
void LinkPictureTo(const std::string& pptx, const std::string& url);
// Replaces the picture of a one-picture ".pptx" by groups nested depth deep (a memory bomb).
void NestGroups(const std::string& pptx, int depth);
// A tiny picture carrying this text in a comment chunk, for telling whether it was read.
extern const std::string MarkedPicture;
inline constexpr const char* PictureMark = "SECRET-CONTENT-XYZ";
// Every part of a package (zip or compound file), uncompressed and joined.
std::string PackageParts(const std::string& path);

// Content type of the main part of an Open XML presentation package; empty when the file is
// no such package.
std::string MainContentType(const std::string& path);
// True for a compound file holding a "PowerPoint Document" stream.
bool IsPowerPoint97File(const std::string& path);

// True while a process with this id exists and has not ended (a zombie counts as ended).
bool ProcessAlive(int pid);
// Waits (at most a minute) until the process has ended; returns whether it did.
bool AwaitProcessEnd(int pid);

// The cache folder (XDG_CACHE_HOME) of the hosts' profiles in the engine tests: in the build
// folder, so profiles are created once and reused by later tests and runs.
inline constexpr const char* EngineCacheHome = ZT_BINARY_DIR "/engine-test-cache";

// The office host of this build.
inline const std::string RealHost = ZT_BINARY_DIR "/bin/officehost";
// The real host with the profiles in EngineCacheHome, shared by the runs of the engine suites,
// so that only the first run pays for creating them.
TztOfficeHostSettings SuiteSettings();
// Opens source on server and saves it as target in format.
void Convert(TztOleServer& server, const std::string& source, const std::string& target, int format);
// Writes an executable script.
std::string WriteScript(const std::string& path, const std::string& text);

// The text of the EOleError that Call throws; fails the test when it throws nothing.
template <typename Call>
std::string ErrorOf(Call call)
{
    try {
        call();
    } catch (const EOleError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no EOleError";
    return {};
}
