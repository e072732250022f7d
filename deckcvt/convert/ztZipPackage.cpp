#include "deckcvt/convert/ztZipPackage.h"

#include <algorithm>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr uint32_t EndSignature = 0x06054b50;
constexpr uint32_t End64Signature = 0x06064b50;
constexpr uint32_t End64LocatorSignature = 0x07064b50;
constexpr uint32_t EntrySignature = 0x02014b50;
constexpr uint32_t LocalSignature = 0x04034b50;
constexpr size_t EndSize = 22;
constexpr size_t MaxComment = 0xFFFF;
constexpr uint64_t MaxDirectory = 64ull << 20;

uint16_t Little16(const unsigned char* Bytes)
{
    return static_cast<uint16_t>(Bytes[0] | Bytes[1] << 8);
}

uint32_t Little32(const unsigned char* Bytes)
{
    return Bytes[0] | Bytes[1] << 8 | Bytes[2] << 16 | static_cast<uint32_t>(Bytes[3]) << 24;
}

uint64_t Little64(const unsigned char* Bytes)
{
    return Little32(Bytes) | static_cast<uint64_t>(Little32(Bytes + 4)) << 32;
}

const unsigned char* Bytes(const std::string& Text, size_t At)
{
    return reinterpret_cast<const unsigned char*>(Text.data()) + At;
}

} // namespace

TztZipPackage::TztZipPackage(const std::string& Path)
{
    fd_ = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    fileSize_ = static_cast<uint64_t>(st.st_size);
    valid_ = ReadDirectory();
}

TztZipPackage::~TztZipPackage()
{
    if (fd_ >= 0)
        close(fd_);
}

bool TztZipPackage::ReadAt(uint64_t Offset, void* Buffer, size_t Size) const
{
    return Offset <= fileSize_ && Size <= fileSize_ - Offset &&
           pread(fd_, Buffer, Size, static_cast<off_t>(Offset)) == static_cast<ssize_t>(Size);
}

bool TztZipPackage::ReadDirectory()
{
    if (fileSize_ < EndSize)
        return false;
    // The end record is the last thing in the file: only its comment may follow it.
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(fileSize_, EndSize + MaxComment));
    std::string tail(tailSize, '\0');
    if (!ReadAt(fileSize_ - tailSize, tail.data(), tailSize))
        return false;
    size_t end = std::string::npos;
    for (size_t at = tailSize - EndSize + 1; at-- > 0;) {
        if (Little32(Bytes(tail, at)) == EndSignature && at + EndSize + Little16(Bytes(tail, at + 20)) == tailSize) {
            end = at;
            break;
        }
    }
    if (end == std::string::npos)
        return false;
    const uint64_t endOffset = fileSize_ - tailSize + end;
    uint64_t count = Little16(Bytes(tail, end + 10));
    uint64_t size = Little32(Bytes(tail, end + 12));
    uint64_t offset = Little32(Bytes(tail, end + 16));
    if (offset == 0xFFFFFFFF || size == 0xFFFFFFFF || count == 0xFFFF) {
        // A large package keeps the true figures in a 64-bit end record that a locator names.
        unsigned char locator[20], record[56];
        if (endOffset < sizeof locator || !ReadAt(endOffset - sizeof locator, locator, sizeof locator) ||
            Little32(locator) != End64LocatorSignature || !ReadAt(Little64(locator + 8), record, sizeof record) ||
            Little32(record) != End64Signature)
            return false;
        count = Little64(record + 32);
        size = Little64(record + 40);
        offset = Little64(record + 48);
    }
    if (size > MaxDirectory || offset > endOffset || size > endOffset - offset)
        return false;
    std::string directory(static_cast<size_t>(size), '\0');
    if (!ReadAt(offset, directory.data(), directory.size()))
        return false;
    directoryOffset_ = offset;
    size_t at = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (at + 46 > directory.size() || Little32(Bytes(directory, at)) != EntrySignature)
            return false;
        const unsigned char* entry = Bytes(directory, at);
        const size_t nameSize = Little16(entry + 28), extraSize = Little16(entry + 30),
                     commentSize = Little16(entry + 32);
        if (at + 46 + nameSize + extraSize + commentSize > directory.size())
            return false;
        TztPart part;
        part.Method = Little16(entry + 10);
        part.Crc = Little32(entry + 16);
        part.Packed = Little32(entry + 20);
        part.Size = Little32(entry + 24);
        part.Offset = Little32(entry + 42);
        // 64-bit figures stand in the extra field, in this order, for those marked as too large.
        for (size_t extra = at + 46 + nameSize; extra + 4 <= at + 46 + nameSize + extraSize;) {
            const uint16_t id = Little16(Bytes(directory, extra)), length = Little16(Bytes(directory, extra + 2));
            if (id == 0x0001) {
                size_t field = extra + 4;
                const size_t fieldEnd = std::min(field + length, at + 46 + nameSize + extraSize);
                for (uint64_t* value : {&part.Size, &part.Packed, &part.Offset}) {
                    if (*value != 0xFFFFFFFF)
                        continue;
                    if (field + 8 > fieldEnd)
                        return false;
                    *value = Little64(Bytes(directory, field));
                    field += 8;
                }
            }
            extra += 4 + length;
        }
        if (part.Offset >= directoryOffset_ || part.Packed > directoryOffset_ - part.Offset)
            return false;
        parts_[directory.substr(at + 46, nameSize)] = part;
        at += 46 + nameSize + extraSize + commentSize;
    }
    return true;
}

std::string TztZipPackage::Read(const std::string& Name, uint64_t MaxSize) const
{
    const auto found = parts_.find(Name);
    if (!valid_ || found == parts_.end())
        throw std::runtime_error("it has no part \"" + Name + "\"");
    const TztPart& part = found->second;
    if (part.Size > MaxSize)
        throw std::runtime_error("its part \"" + Name + "\" is too large");
    unsigned char local[30];
    if (!ReadAt(part.Offset, local, sizeof local) || Little32(local) != LocalSignature)
        throw std::runtime_error("its part \"" + Name + "\" cannot be found where its directory says");
    const uint64_t dataOffset = part.Offset + sizeof local + Little16(local + 26) + Little16(local + 28);
    if (dataOffset > directoryOffset_ || part.Packed > directoryOffset_ - dataOffset)
        throw std::runtime_error("its part \"" + Name + "\" is cut off");
    std::string packed(static_cast<size_t>(part.Packed), '\0');
    if (!ReadAt(dataOffset, packed.data(), packed.size()))
        throw std::runtime_error("its part \"" + Name + "\" cannot be read");
    std::string data;
    if (part.Method == 0) {
        data = std::move(packed);
    } else if (part.Method == 8) {
        data.assign(static_cast<size_t>(part.Size), '\0');
        z_stream stream {};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            throw std::runtime_error("its part \"" + Name + "\" cannot be unpacked");
        stream.next_in = reinterpret_cast<Bytef*>(packed.data());
        stream.avail_in = static_cast<uInt>(packed.size());
        stream.next_out = reinterpret_cast<Bytef*>(data.data());
        stream.avail_out = static_cast<uInt>(data.size());
        const int result = inflate(&stream, Z_FINISH);
        const uint64_t produced = stream.total_out;
        inflateEnd(&stream);
        if (result != Z_STREAM_END || produced != part.Size)
            throw std::runtime_error("its part \"" + Name + "\" does not unpack");
    } else {
        throw std::runtime_error("its part \"" + Name + "\" is packed in an unknown way");
    }
    if (data.size() != part.Size ||
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())) != part.Crc)
        throw std::runtime_error("its part \"" + Name + "\" does not match its checksum");
    return data;
}
