/*
 * Downloads a presentation with libcurl into a temporary file, renames that file by the format
 * found in its bytes and derives a file name from the address. The constructor calls Fetch, where
 * libcurl hands arriving blocks to Receive and polls Progress. Both share one TztSink, which
 * counts the bytes and keeps the reason when this side stops the transfer. The format is looked at
 * only after Fetch has returned without throwing, and path_ follows the file through the rename so
 * that it can be removed.
 */
#include "deckcvt/convert/ztWebSource.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/base/ztShard.h"
#include "deckcvt/base/ztWebAddress.h"
#include "deckcvt/convert/ztTargetCheck.h"
#include "platform/ztNames.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr uint64_t Megabyte = 1ull << 20;
// How many bytes may arrive between two looks at the free space of the folder's disk.
constexpr uint64_t FreeSpaceStep = Megabyte;

std::string Megabytes(uint64_t Bytes)
{
    return std::to_string(Bytes / Megabyte) + " MB";
}

std::string TooLarge(const TztFetchLimits& Limits)
{
    return "it is larger than the download limit of " + Megabytes(Limits.MaxBytes) + " (DownloadLimit)";
}

// Where the arriving bytes go, and why this side stopped the transfer.
struct TztSink {
    int Fd;
    std::string Folder;
    // Held by reference, so the limits must outlive the sink; Fetch keeps the sink on its stack
    // for a single transfer.
    const TztFetchLimits& Limits;
    uint64_t Written = 0;
    uint64_t NextSpaceCheck = 0;
    std::string Stopped;
};

// When the file system cannot be queried the answer is false, so the transfer goes on. The sum
// uses f_bavail, the blocks open to unprivileged processes, not all free ones.
bool LowOnSpace(const TztSink& Sink)
{
    struct statvfs disk {};
    return fstatvfs(Sink.Fd, &disk) == 0 &&
           static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize < Sink.Limits.FreeMargin;
}

// libcurl's write callback: returning the full byte count continues the transfer, and
// CURL_WRITEFUNC_ERROR ends it. Stopped is set before each error return, since libcurl's own code
// would only say that writing failed.
size_t Receive(char* Data, size_t Size, size_t Count, void* User)
{
    TztSink& sink = *static_cast<TztSink*>(User);
    const size_t bytes = Size * Count;
    // Tested before writing, so the file never grows past MaxBytes; a download of exactly that
    // size still passes.
    if (sink.Written + bytes > sink.Limits.MaxBytes) {
        sink.Stopped = TooLarge(sink.Limits);
        return CURL_WRITEFUNC_ERROR;
    }
    // NextSpaceCheck starts at 0, so the first block is checked before anything is written. That
    // sets the next check to 1048576 bytes, and the first block that starts at or beyond it checks
    // again.
    if (sink.Written >= sink.NextSpaceCheck) {
        if (LowOnSpace(sink)) {
            sink.Stopped = "the disk of the folder \"" + sink.Folder + "\" has less than " +
                           Megabytes(sink.Limits.FreeMargin) + " free";
            return CURL_WRITEFUNC_ERROR;
        }
        sink.NextSpaceCheck = sink.Written + FreeSpaceStep;
    }
    // One write may take only part of the block, so the loop goes on from what was taken; a call
    // interrupted by a signal is repeated.
    for (size_t done = 0; done < bytes;) {
        const ssize_t n = write(sink.Fd, Data + done, bytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            sink.Stopped = "it cannot be written into the folder \"" + sink.Folder + "\": " + std::strerror(errno);
            return CURL_WRITEFUNC_ERROR;
        }
        done += static_cast<size_t>(n);
    }
    sink.Written += bytes;
    return bytes;
}

int Progress(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    TztSink& sink = *static_cast<TztSink*>(User);
    // An empty Stopping is tested first because calling an empty std::function throws. libcurl
    // also calls this while no data arrives, so a silent server does not hold up a stop.
    if (!sink.Limits.Stopping || !sink.Limits.Stopping())
        return 0;
    sink.Stopped = "the run was stopped";
    return 1;
}

// Why a transfer failed, as a clause of a sentence.
std::string FetchFailure(CURLcode Code, CURL* Curl, const TztSink& Sink)
{
    // A stop from this side reaches libcurl as a general write or callback error, so the recorded
    // reason goes first.
    if (!Sink.Stopped.empty())
        return Sink.Stopped;
    switch (Code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "the host name is not known";
    case CURLE_COULDNT_CONNECT:
        return "the web server cannot be reached";
    case CURLE_HTTP_RETURNED_ERROR: {
        long status = 0;
        curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &status);
        return "the web server answered with the error " + std::to_string(status);
    }
    case CURLE_OPERATION_TIMEDOUT:
        return "it did not arrive within " + std::to_string(Sink.Limits.Deadline.count()) + " seconds";
    case CURLE_FILESIZE_EXCEEDED:
        return TooLarge(Sink.Limits);
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "it leads to an address that is neither http nor https";
    case CURLE_URL_MALFORMAT:
        return "it is not a well-formed web address";
    default:
        return std::string("the transfer failed (") + curl_easy_strerror(Code) + ")";
    }
}

} // namespace

std::string WebSourceName(const std::string& Address, const std::string& Ext)
{
    std::string shown = ShownAddress(Address);
    shown = shown.substr(0, shown.find('#')); // the fragment never reaches the web server
    std::string name = shown.substr(0, shown.find('?'));
    // Without a colon, find gives npos and adding 1 wraps to 0, which keeps the whole string.
    name = name.substr(name.find(':') + 1);
    for (char& c : name)
        if (c == ':' || c == '/')
            c = '_';
    // Each extension is tried once in this order, so "b.pptx.ppt" loses both and "b.ppt.pptx" only
    // the last.
    for (const char* own : {".ppt", ".pptx", ".pptm"})
        if (SameText(ExtractFileExt(name), own))
            name.resize(name.size() - std::strlen(own));
    char hash[9];
    // The hash covers the query, which the readable part leaves out, so "?id=1" and "?id=2" are
    // hashed as different texts. The mask keeps 32 bits: eight digits, and the ninth byte of the
    // buffer ends the string.
    std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(StableHash(shown) & 0xffffffffu));
    return name + "-" + hash + Ext;
}

// The format is unknown until the bytes are here, so the download starts under a name without an
// extension.
TztWebSource::TztWebSource(const std::string& Address, const std::string& Folder, const TztFetchLimits& Limits)
    : path_(CreateTemporaryBeside(Folder + "download", 0600))
{
    try {
        Fetch(Address, Limits);
        const std::string ext = PresentationExtension(path_);
        if (ext.empty())
            throw std::runtime_error("Cannot convert \"" + ShownAddress(Address) +
                                     "\": the web server sent no presentation (neither a PowerPoint 97-2003 file "
                                     "nor an Open XML presentation).");
        // The engine reads the file by its extension too.
        const std::string named = CreateTemporaryBeside(Folder + "download" + ext, 0600);
        // The second temporary file reserves the name, and rename replaces it with the download.
        // If that fails, the placeholder is removed here, because path_ still names the download.
        if (std::rename(path_.c_str(), named.c_str()) != 0) {
            const std::string reason = std::strerror(errno);
            unlink(named.c_str());
            throw std::runtime_error("Cannot write in the folder \"" + Folder + "\": " + reason);
        }
        path_ = named;
        name_ = WebSourceName(Address, ext);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the file has to be removed here.
        unlink(path_.c_str());
        throw;
    }
}

TztWebSource::~TztWebSource()
{
    unlink(path_.c_str());
}

void TztWebSource::Fetch(const std::string& Address, const TztFetchLimits& Limits)
{
    // A static local is initialised once even when several threads arrive together, so the global
    // setup runs a single time.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    const std::string failed = "Cannot fetch \"" + ShownAddress(Address) + "\": ";
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(initialised ? curl_easy_init() : nullptr,
                                                                    curl_easy_cleanup);
    if (!curl)
        throw std::runtime_error(failed + "the web library cannot start.");
    // The file already exists, so there is no O_CREAT; O_NOFOLLOW makes the open fail if the name
    // has become a symbolic link.
    const int fd = open(path_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(failed + "it cannot be written into the folder \"" + ExtractFilePath(path_) +
                                 "\": " + std::strerror(errno) + ".");
    TztSink sink{fd, ExtractFilePath(path_), Limits, 0, 0, std::string()};
    CURL* c = curl.get();
    // The address, with any user name and password in it, stays inside this process.
    curl_easy_setopt(c, CURLOPT_URL, Address.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // Without this an HTTP error page would be stored as if it were the file.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L); // workers are threads
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(Limits.Deadline.count()));
    // Lets libcurl refuse early when the server announces a larger size; Receive counts the bytes
    // that really arrive.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Limits.MaxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Receive);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // Progress reporting is off by default, and Progress would not be called without this.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
    const CURLcode code = curl_easy_perform(c);
    // Closed before either result is examined, so no throw below leaks the descriptor. A failed
    // close counts as a failed write, since some file systems report write errors only then.
    const bool closed = close(fd) == 0;
    if (code != CURLE_OK)
        throw std::runtime_error(failed + FetchFailure(code, c, sink) + ".");
    if (!closed)
        throw std::runtime_error(failed + "it cannot be written into the folder \"" + sink.Folder + "\": " +
                                 std::strerror(errno) + ".");
}
