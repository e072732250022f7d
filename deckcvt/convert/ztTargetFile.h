#pragma once
// Atomic replacement of a target file: the writer fills a hidden temporary file beside the
// target (same extension, so tools that look at it choose the same format), and only a
// complete file replaces the target. A failed writer leaves the target as it was.
#include <functional>
#include <string>

class TztTargetFile {
public:
    // Picks a unique temporary name in Target's folder; nothing is created yet.
    explicit TztTargetFile(std::string Target);
    ~TztTargetFile(); // removes the temporary file unless it was committed

    TztTargetFile(const TztTargetFile&) = delete;
    TztTargetFile& operator=(const TztTargetFile&) = delete;

    const std::string& Target() const { return target_; }
    const std::string& TempName() const { return temp_; }

    // The writer finished a file: the temporary file exists and is not empty.
    bool Written() const;
    // Renames the temporary file onto the target; throws std::runtime_error when it cannot.
    void Commit();

    // Runs Writer with the temporary name; a written file replaces Target, otherwise the
    // temporary file is removed and std::runtime_error(FailText) is thrown. An error of the
    // writer itself propagates as it is.
    static void Write(const std::string& Target, const std::function<void(const std::string& TempName)>& Writer,
                      const std::string& FailText);

private:
    std::string target_;
    std::string temp_;
    bool committed_ = false;
};
