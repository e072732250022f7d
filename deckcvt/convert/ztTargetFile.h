#pragma once
// Atomic replacement of a target file: the writer fills a hidden temporary file beside the
// target (same extension, so tools that look at it choose the same format), and only a
// complete file replaces the target. A failed writer leaves the target as it was, and every
// temporary file that is not committed is removed. A file that another program put at the
// target meanwhile is never replaced: only the very file that was there when the target file was
// made may be.
#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

class TztTargetFile {
public:
    // Creates the empty temporary file beside Target, readable by the owner only until it is
    // committed, and notes what is at Target now: the only file that Commit may replace. Throws std::runtime_error naming the folder, Target and the system's reason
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
    // Renames the temporary file onto the target and returns the name it took. It replaces only
    // the file noted when this target file was made, which hands on its owner and group (where
    // the process may set them) and its permission bits. When some other file is at the name,
    // Elsewhere(name) gives the next name to try, or the empty text to give up (Commit then
    // returns it and the temporary file is removed); without Elsewhere that is a failure. Throws
    // std::runtime_error with a sentence when it cannot put the file in place.
    std::string Commit(const std::function<std::string(const std::string& Taken)>& Elsewhere = nullptr);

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
    // Puts the temporary file in place as Name; false when another file holds that name.
    bool PlaceAt(const std::string& Name);

    std::string target_;
    bool replaceable_ = false; // a file was at the target when this was made: its identity
    dev_t seenDevice_ = 0;
    ino_t seenInode_ = 0;
    std::string temp_;
    bool committed_ = false; // both guarded by the registry's lock
    bool removed_ = false;
};
