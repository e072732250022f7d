#pragma once
// A temporary folder for one test, removed afterwards, with helpers to lay out files and folders.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

class TztTempTree {
public:
    TztTempTree()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zt-batch-XXXXXX").string();
        Root = mkdtemp(pattern.data()) ? pattern + "/" : std::string();
    }
    ~TztTempTree() { std::filesystem::remove_all(Root); }

    // Creates each file (a relative path; missing folders are made) and returns Root + path.
    std::string File(const std::string& path) const
    {
        const std::filesystem::path full = Root + path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full.string()) << "x";
        return full.string();
    }
    void Files(const std::vector<std::string>& paths) const
    {
        for (const auto& path : paths)
            File(path);
    }
    void Folder(const std::string& path) const { std::filesystem::create_directories(Root + path); }

    std::string Root; // ends with "/"
};
