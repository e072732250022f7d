#pragma once
// A VBA project storage (an Open XML package's "vbaProject.bin", or the storage a PowerPoint
// 97-2003 file keeps its macros in), checked and read through libgsf. A project is real when its
// "VBA/dir" stream decompresses, names at least one module, and every module named has its
// stream and a source that decompresses.
#include <map>
#include <string>

class TztVbaProject {
public:
    explicit TztVbaProject(const std::string& Bytes);

    bool Valid() const { return problem_.empty(); }
    // Why the bytes are not a real project, as a clause ("its \"VBA/dir\" stream is missing").
    const std::string& Problem() const { return problem_; }
    // The modules by name with their source text.
    const std::map<std::string, std::string>& Modules() const { return modules_; }

private:
    void Read(const std::string& Bytes);

    std::string problem_;
    std::map<std::string, std::string> modules_;
};
