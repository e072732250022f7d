#pragma once
// A source beginning with "http" is a web address: it is fetched into a temporary file beside
// the job's target, the engine converts that file, and the file goes when the job is done.
#include <chrono>
#include <string>

bool IsWebSource(const std::string& FileName);

class TztWebSource {
public:
    // A local FileName is its own Path(). A web address is fetched now with curl (http and
    // https only, also across redirects), within Deadline; throws std::runtime_error saying why
    // when it cannot be fetched.
    TztWebSource(const std::string& FileName, const std::string& Target, std::chrono::seconds Deadline);
    ~TztWebSource(); // removes the fetched file

    TztWebSource(const TztWebSource&) = delete;
    TztWebSource& operator=(const TztWebSource&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    bool fetched_ = false;
};
