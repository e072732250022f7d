#pragma once
// A source given as a web address: fetched in this process with libcurl (http and https only)
// into a hidden file in the target folder, its format told by its bytes; the engine converts
// that file, and the file goes when the job is done.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// What one fetch may take.
struct TztFetchLimits {
    uint64_t MaxBytes = 4096ull << 20;       // a larger download stops
    uint64_t FreeMargin = 64ull << 20;       // the download stops when its disk has less free
    std::chrono::seconds Deadline{300};      // for the whole transfer
    std::function<bool()> Stopping;          // when set and true, the transfer stops
};

class TztWebSource {
public:
    // Fetches Address (also across redirects, never to another scheme) into a hidden file in
    // Folder. Throws std::runtime_error with a sentence that shows the address without its user
    // name and password when it cannot be fetched or is no presentation.
    TztWebSource(const std::string& Address, const std::string& Folder, const TztFetchLimits& Limits);
    ~TztWebSource(); // removes the fetched file

    TztWebSource(const TztWebSource&) = delete;
    TztWebSource& operator=(const TztWebSource&) = delete;

    // The fetched file; its extension is its format's.
    const std::string& Path() const { return path_; }
    // The file name the target is made from (see WebSourceName).
    const std::string& Name() const { return name_; }

private:
    void Fetch(const std::string& Address, const TztFetchLimits& Limits);

    std::string path_;
    std::string name_;
};

// The file name of the presentation at Address whose format has the extension Ext: the address
// behind the scheme without user name, password, query and fragment, every ":" and "/" made "_",
// less a presentation extension of its own; then "-" and eight hexadecimal digits of a hash of
// the address without user name, password and fragment, so two addresses never share a name;
// then Ext. "http://host/a/b.ppt" with ".ppt" gives "__host_a_b-XXXXXXXX.ppt".
std::string WebSourceName(const std::string& Address, const std::string& Ext);
