#pragma once
// Atomic replacement of a target file: the writer fills a hidden temporary file beside the
// target (same extension, so tools that look at it choose the same format), and only a
// complete file replaces the target. A failed writer leaves the target as it was, and every
// temporary file that is not committed is removed.
#include <functional>
#include <string>
#include <vector>

class TztTargetFile {
public:
    // Creates the empty temporary file beside Target, readable by the owner only until it is
    // committed. Throws std::runtime_error naming the folder, Target and the system's reason
    // when the folder takes no new file, before any writer runs.
    explicit TztTargetFile(std::string Target);
    ~TztTargetFile(); // removes the temporary file unless it was committed

    TztTargetFile(const TztTargetFile&) = delete;
    TztTargetFile& operator=(const TztTargetFile&) = delete;

    const std::string& Target() const { return target_; }
    const std::string& TempName() const { return temp_; }

    // The writer finished a file: the temporary file exists and is not empty.
    bool Written() const;
    // Empties the temporary file and runs Writer with its name; throws std::runtime_error(FailText)
    // when no file came of it. An error of the writer itself propagates as it is.
    void Fill(const std::function<void(const std::string& TempName)>& Writer, const std::string& FailText);
    // Renames the temporary file onto the target. A target it replaces hands on its owner and
    // group (where the process may set them) and its permission bits. Throws std::runtime_error
    // when it cannot.
    void Commit();

    // A new target file filled by Writer: construct, Fill, Commit.
    static void Write(const std::string& Target, const std::function<void(const std::string& TempName)>& Writer,
                      const std::string& FailText);

    // Removes the temporary files of all targets still being written, for a shutdown that
    // abandons the jobs in hand; none of them is committed afterwards. Returns how many were
    // removed. Not for signal handlers: it takes a lock.
    static int RemoveLiveTemporaries();
    // The folders of the temporary files RemoveLiveTemporaries would remove, each once.
    static std::vector<std::string> LiveFolders();

private:
    std::string target_;
    std::string temp_;
    bool committed_ = false; // both guarded by the registry's lock
    bool removed_ = false;
};
