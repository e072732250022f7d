/*
 * Turns the bytes of a compound file into a map from module name to source text, or into a clause
 * saying why that failed. The constructor runs Read, which inflates the "VBA/dir" stream, lets
 * ModuleEntries list the modules from its records, then inflates each module's stream from the
 * offset listed for it. The helpers report failure by throwing std::runtime_error, which the
 * constructor turns into problem_.
 */
#include "deckcvt/convert/ztVbaProject.h"

#include "platform/ztCompoundFile.h"

#include <gsf/gsf-infile-msvba.h> // the VBA decompression
#include <gsf/gsf-input-memory.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

constexpr uint64_t MaxStream = 64ull << 20;
// ModuleEntries acts on these record ids; a record with another id is stepped over by its size.
constexpr uint16_t ModuleNameRecord = 0x0019;
constexpr uint16_t ModuleStreamNameRecord = 0x001A;
constexpr uint16_t ModuleOffsetRecord = 0x0031;
constexpr uint16_t ProjectVersionRecord = 0x0009; // its size field says 4, its data is 6 bytes
constexpr uint16_t DirEndRecord = 0x0010;

struct TztModuleEntry {
    std::string Name, Stream;
    uint32_t SourceOffset = 0; // where the compressed source starts in the module's stream
};

// Fewer than four bytes give 0 and bytes after the fourth are ignored; 10 02 00 00 gives 0x210, or
// 528.
uint32_t Little32(const std::string& Bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(Bytes.data());
    return Bytes.size() < 4 ? 0 : b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// The modules a decompressed "dir" stream lists, in its record order.
std::vector<TztModuleEntry> ModuleEntries(const std::string& Dir)
{
    std::vector<TztModuleEntry> modules;
    size_t at = 0;
    // A record is a two-byte id, a four-byte size and the data, so one with five data bytes moves
    // "at" by 11.
    while (at + 6 <= Dir.size()) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(Dir.data()) + at;
        const uint16_t id = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
        uint32_t size = Little32(Dir.substr(at + 2, 4));
        if (id == DirEndRecord)
            return modules;
        if (id == ProjectVersionRecord)
            size = 6;
        // The loop condition keeps this difference from going below zero, and subtracting avoids a
        // sum that a huge size could wrap.
        if (size > Dir.size() - at - 6)
            break;
        const std::string data = Dir.substr(at + 6, size);
        // The name doubles as the stream name until a stream name record replaces it.
        if (id == ModuleNameRecord)
            modules.push_back({data, data, 0});
        else if (id == ModuleStreamNameRecord && !modules.empty())
            modules.back().Stream = data;
        else if (id == ModuleOffsetRecord && !modules.empty())
            modules.back().SourceOffset = Little32(data);
        at += 6 + size;
    }
    throw std::runtime_error("its \"VBA/dir\" stream ends before its last record");
}

// The decompressed bytes of the stream Name (its bytes Stream) from Offset on.
std::string Inflate(const std::string& Stream, uint32_t Offset, const std::string& Name)
{
    GsfInput* input =
        gsf_input_memory_new(reinterpret_cast<const guint8*>(Stream.data()), static_cast<gsf_off_t>(Stream.size()), false);
    int size = 0;
    // An offset at or past the end of the stream counts as a failure without asking libgsf.
    guint8* inflated = input && Offset < Stream.size() ? gsf_vba_inflate(input, Offset, &size, false) : nullptr;
    if (input)
        g_object_unref(input);
    if (!inflated)
        throw std::runtime_error("its \"" + Name + "\" stream does not decompress");
    std::string text(reinterpret_cast<const char*>(inflated), static_cast<size_t>(size));
    g_free(inflated);
    return text;
}

} // namespace

TztVbaProject::TztVbaProject(const std::string& Bytes)
{
    try {
        Read(Bytes);
    } catch (const std::runtime_error& error) {
        problem_ = error.what();
        // Modules read before the failure are dropped, so a project with a problem exposes none.
        modules_.clear();
    }
}

void TztVbaProject::Read(const std::string& Bytes)
{
    const TztCompoundFile file = TztCompoundFile::FromBytes(Bytes);
    if (!file.Valid())
        throw std::runtime_error("it is not a compound file");
    if (!file.HasStream("VBA/dir"))
        throw std::runtime_error("it has no \"VBA/dir\" stream");
    const std::vector<TztModuleEntry> modules = ModuleEntries(Inflate(file.Stream("VBA/dir", MaxStream), 0, "VBA/dir"));
    if (modules.empty())
        throw std::runtime_error("its \"VBA/dir\" stream names no module");
    for (const TztModuleEntry& module : modules) {
        const std::string name = "VBA/" + module.Stream;
        // A slash in the stream name would make the joined path point into another storage.
        if (module.Stream.find('/') != std::string::npos || !file.HasStream(name))
            throw std::runtime_error("its module \"" + module.Name + "\" has no stream");
        modules_[module.Name] = Inflate(file.Stream(name, MaxStream), module.SourceOffset, name);
    }
}
