#pragma once
// Reads parts of a ZIP package (the container of Open XML files) by their names. It reads the
// central directory from the end of the file and only the parts asked for; every offset and
// size is checked against the file, so a cut-off or damaged package is reported, never read past.
#include <cstdint>
#include <map>
#include <string>

class TztZipPackage {
public:
    // Reads the directory; Valid() tells whether the file is a complete ZIP package.
    explicit TztZipPackage(const std::string& Path);
    ~TztZipPackage();
    TztZipPackage(const TztZipPackage&) = delete;
    TztZipPackage& operator=(const TztZipPackage&) = delete;

    bool Valid() const { return valid_; }
    bool Has(const std::string& Name) const { return parts_.count(Name) != 0; }
    // The unpacked bytes of the named part, at most MaxSize of them. Throws std::runtime_error
    // with the reason when the part is missing, larger, stored in a way this reader does not
    // know, or does not unpack to what its directory entry promises.
    std::string Read(const std::string& Name, uint64_t MaxSize) const;

private:
    struct TztPart {
        uint16_t Method = 0;
        uint32_t Crc = 0;
        uint64_t Packed = 0;
        uint64_t Size = 0;
        uint64_t Offset = 0; // of the local header
    };
    bool ReadDirectory();
    bool ReadAt(uint64_t Offset, void* Buffer, size_t Size) const;

    int fd_ = -1;
    uint64_t fileSize_ = 0;
    uint64_t directoryOffset_ = 0;
    bool valid_ = false;
    std::map<std::string, TztPart> parts_;
};
