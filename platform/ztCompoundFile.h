#pragma once
// Finds streams in a compound file (the container of PowerPoint 97-2003 files and of encrypted
// Open XML packages) by reading only what leads to them: the header, the allocation entries of
// the chains it follows and the directory. Every chain is bounded by the file's size, so a
// damaged or hostile file can neither loop nor make it read more than its directory.
#include <cstdint>
#include <string>

class TztCompoundFile {
public:
    explicit TztCompoundFile(const std::string& Path);
    ~TztCompoundFile();
    TztCompoundFile(const TztCompoundFile&) = delete;
    TztCompoundFile& operator=(const TztCompoundFile&) = delete;

    // Whether the header is a compound file's that this reader understands.
    bool Valid() const { return SectorSize != 0; }
    bool HasStream(const std::string& Name) const;
    // The first Count (at most 64) bytes of the named stream; empty when it is missing.
    std::string StreamHead(const std::string& Name, size_t Count) const;

private:
    struct TztEntry {
        bool Found = false;
        uint32_t Start = 0;
        uint64_t Size = 0;
    };
    // The directory entry of Name (ASCII); the root entry when Name is empty.
    TztEntry Find(const std::string& Name) const;
    bool ReadAt(uint64_t Offset, void* Buffer, size_t Size) const;
    uint32_t Read32(uint64_t Offset) const;
    uint64_t SectorOffset(uint32_t Sector) const { return (static_cast<uint64_t>(Sector) + 1) * SectorSize; }
    // The sector after Sector in its chain; EndOfChain when there is none or it is unreadable.
    uint32_t NextSector(uint32_t Sector) const;

    static constexpr uint32_t EndOfChain = 0xFFFFFFFE;

    int Fd = -1;
    uint64_t FileSize = 0;
    uint32_t SectorSize = 0;
    uint32_t MiniSectorSize = 0;
    uint32_t MiniCutoff = 0;
    uint32_t FirstDirectorySector = 0;
    uint32_t FirstDifatSector = 0;
    uint32_t DifatSectors = 0;
};
