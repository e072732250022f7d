#pragma once
// A compound file (the container of PowerPoint 97-2003 files, of VBA projects and of encrypted
// Open XML packages) read and written through libgsf. Streams are named by their path from the
// root, storages separated by "/" ("VBA/dir"). libgsf bounds every chain it follows, so a
// damaged or hostile file can neither loop nor make it read past its end.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

typedef struct _GsfInfile GsfInfile;

class TztCompoundFile {
public:
    // Reads the file at Path; Valid() tells whether it is a compound file.
    explicit TztCompoundFile(const std::string& Path);
    // A compound file held in memory (a VBA project stored inside another file, for example).
    static TztCompoundFile FromBytes(const std::string& Bytes);
    ~TztCompoundFile();
    TztCompoundFile(TztCompoundFile&& Other) noexcept;
    TztCompoundFile(const TztCompoundFile&) = delete;
    TztCompoundFile& operator=(const TztCompoundFile&) = delete;

    bool Valid() const { return root_ != nullptr; }
    bool HasStream(const std::string& Name) const;
    // The first Count bytes of the named stream; empty when it is missing or unreadable.
    std::string StreamHead(const std::string& Name, size_t Count) const;
    // The whole named stream. Throws std::runtime_error when it is missing, larger than MaxSize
    // or cannot be read.
    std::string Stream(const std::string& Name, uint64_t MaxSize) const;
    // The names of the entries (streams and storages) of the storage Name ("" the root); none
    // when there is no such storage.
    std::vector<std::string> Children(const std::string& Name) const;

    // Writes a copy of this compound file (storages, streams and class ids) to Path, with the
    // streams named in Changed (by path, storages made as needed) holding the given bytes.
    // Throws std::runtime_error when it cannot.
    void WriteCopy(const std::string& Path, const std::map<std::string, std::string>& Changed) const;
    // The bytes of a new compound file holding Streams (by path, storages made as needed).
    static std::string Build(const std::map<std::string, std::string>& Streams);

private:
    TztCompoundFile() = default;

    GsfInfile* root_ = nullptr;
};
