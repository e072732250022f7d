#pragma once
// The files that stopped the office engine twice: no engine is started for them again. The list
// lives for the process and, when a file is named (QuarantineFile), is read from that file and
// extended there, one path a line, so later runs pass the same files over. Any thread.
#include <mutex>
#include <set>
#include <string>

class TztQuarantine {
public:
    // The row of a quarantined file.
    static constexpr const char* SkippedText = "Skipped: it stopped the office engine twice";

    // Takes the list file (empty: none); a file not read before is read into the list. A file
    // that cannot be read is a list without entries until its first addition.
    void UseFile(const std::string& Path);
    bool Holds(const std::string& File) const;
    // Adds File and appends it to the list file. Throws std::runtime_error when the list file
    // cannot be written; File is held by this process all the same.
    void Add(const std::string& File);

private:
    mutable std::mutex lock_;
    std::set<std::string> files_;
    std::set<std::string> readFiles_;
    std::string listFile_;
};

// The process's quarantine.
TztQuarantine& Quarantine();
