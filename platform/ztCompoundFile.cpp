#include "platform/ztCompoundFile.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t HeaderSize = 512;
constexpr uint32_t HeaderDifatEntries = 109;
constexpr uint32_t EntrySize = 128;
constexpr uint32_t LastRegularSector = 0xFFFFFFF9;

uint32_t Little32(const unsigned char* Bytes)
{
    return Bytes[0] | Bytes[1] << 8 | Bytes[2] << 16 | static_cast<uint32_t>(Bytes[3]) << 24;
}

uint16_t Little16(const unsigned char* Bytes)
{
    return static_cast<uint16_t>(Bytes[0] | Bytes[1] << 8);
}

// Whether a directory entry's name (UTF-16, with its length in bytes at 0x40) is the ASCII Name.
bool NameIs(const unsigned char* Entry, const std::string& Name)
{
    if (Name.size() > 31 || Little16(Entry + 0x40) != 2 * (Name.size() + 1))
        return false;
    for (size_t i = 0; i < Name.size(); ++i)
        if (Entry[2 * i] != static_cast<unsigned char>(Name[i]) || Entry[2 * i + 1] != 0)
            return false;
    return true;
}

} // namespace

TztCompoundFile::TztCompoundFile(const std::string& Path)
{
    Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    unsigned char header[HeaderSize];
    if (Fd < 0 || fstat(Fd, &st) != 0 || !ReadAt(0, header, sizeof header))
        return;
    FileSize = static_cast<uint64_t>(st.st_size);
    const uint16_t sectorShift = Little16(header + 0x1E);
    const uint16_t miniShift = Little16(header + 0x20);
    if ((sectorShift != 9 && sectorShift != 12) || miniShift != 6)
        return;
    MiniSectorSize = 1u << miniShift;
    FirstDirectorySector = Little32(header + 0x30);
    MiniCutoff = Little32(header + 0x38);
    FirstDifatSector = Little32(header + 0x44);
    DifatSectors = Little32(header + 0x48);
    SectorSize = 1u << sectorShift;
}

TztCompoundFile::~TztCompoundFile()
{
    if (Fd >= 0)
        close(Fd);
}

bool TztCompoundFile::ReadAt(uint64_t Offset, void* Buffer, size_t Size) const
{
    return pread(Fd, Buffer, Size, static_cast<off_t>(Offset)) == static_cast<ssize_t>(Size);
}

uint32_t TztCompoundFile::Read32(uint64_t Offset) const
{
    unsigned char bytes[4];
    return ReadAt(Offset, bytes, sizeof bytes) ? Little32(bytes) : EndOfChain;
}

uint32_t TztCompoundFile::NextSector(uint32_t Sector) const
{
    const uint32_t perSector = SectorSize / 4;
    uint32_t index = Sector / perSector; // which allocation sector holds the entry
    uint32_t fatSector = EndOfChain;
    if (index < HeaderDifatEntries) {
        fatSector = Read32(0x4C + 4ull * index);
    } else {
        // Further allocation sectors are listed in a chain of their own, each ending in a link.
        index -= HeaderDifatEntries;
        uint32_t difat = FirstDifatSector;
        for (uint32_t hop = 0; index >= perSector - 1 && hop < DifatSectors && difat <= LastRegularSector; ++hop) {
            difat = Read32(SectorOffset(difat) + 4ull * (perSector - 1));
            index -= perSector - 1;
        }
        if (index < perSector - 1 && difat <= LastRegularSector)
            fatSector = Read32(SectorOffset(difat) + 4ull * index);
    }
    if (fatSector > LastRegularSector)
        return EndOfChain;
    return Read32(SectorOffset(fatSector) + 4ull * (Sector % perSector));
}

TztCompoundFile::TztEntry TztCompoundFile::Find(const std::string& Name) const
{
    TztEntry found;
    if (!Valid())
        return found;
    const uint64_t maxSectors = FileSize / SectorSize;
    std::string sector(SectorSize, '\0');
    uint32_t current = FirstDirectorySector;
    for (uint64_t hop = 0; current <= LastRegularSector && hop < maxSectors; ++hop) {
        if (!ReadAt(SectorOffset(current), sector.data(), sector.size()))
            return found;
        for (uint32_t at = 0; at + EntrySize <= SectorSize; at += EntrySize) {
            const auto* entry = reinterpret_cast<const unsigned char*>(sector.data()) + at;
            const uint8_t type = entry[0x42];
            const bool wanted = Name.empty() ? type == 5 : type == 2;
            if (!wanted || (!Name.empty() && !NameIs(entry, Name)))
                continue;
            found.Found = true;
            found.Start = Little32(entry + 0x74);
            found.Size = Little32(entry + 0x78); // streams of interest are far below 4 GiB
            return found;
        }
        current = NextSector(current);
    }
    return found;
}

bool TztCompoundFile::HasStream(const std::string& Name) const
{
    return Find(Name).Found;
}

std::string TztCompoundFile::StreamHead(const std::string& Name, size_t Count) const
{
    const TztEntry stream = Find(Name);
    if (!stream.Found || Count > MiniSectorSize)
        return {};
    std::string head(static_cast<size_t>(std::min<uint64_t>(Count, stream.Size)), '\0');
    uint64_t offset = 0;
    if (stream.Size >= MiniCutoff) {
        if (stream.Start > LastRegularSector)
            return {};
        offset = SectorOffset(stream.Start);
    } else {
        // A small stream lives in the mini stream, itself a chain starting at the root entry.
        const TztEntry root = Find("");
        const uint64_t inMini = static_cast<uint64_t>(stream.Start) * MiniSectorSize;
        if (inMini >= FileSize)
            return {};
        uint32_t sector = root.Start;
        for (uint64_t hop = inMini / SectorSize; hop > 0 && sector <= LastRegularSector; --hop)
            sector = NextSector(sector);
        if (!root.Found || sector > LastRegularSector)
            return {};
        offset = SectorOffset(sector) + inMini % SectorSize;
    }
    return ReadAt(offset, head.data(), head.size()) ? head : std::string();
}
