#include "deckcvt/convert/ztVbaProject.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile-msvba.h> // the VBA decompression
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

struct TztUnref {
    void operator()(void* Object) const
    {
        if (Object)
            g_object_unref(Object);
    }
};
template <typename T>
using TztRef = std::unique_ptr<T, TztUnref>;

constexpr uint16_t ModuleNameRecord = 0x0019;
constexpr uint16_t ModuleStreamNameRecord = 0x001A;
constexpr uint16_t ModuleOffsetRecord = 0x0031;
constexpr uint16_t ProjectVersionRecord = 0x0009; // its size field says 4, its data is 6 bytes
constexpr uint16_t DirEndRecord = 0x0010;

struct TztModuleEntry {
    std::string Name, Stream;
    uint32_t SourceOffset = 0; // where the compressed source starts in the module's stream
};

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
    while (at + 6 <= Dir.size()) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(Dir.data()) + at;
        const uint16_t id = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
        uint32_t size = Little32(Dir.substr(at + 2, 4));
        if (id == DirEndRecord)
            return modules;
        if (id == ProjectVersionRecord)
            size = 6;
        if (size > Dir.size() - at - 6)
            break;
        const std::string data = Dir.substr(at + 6, size);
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

// The decompressed bytes of Input from Offset on; throws with Name when they do not decompress.
std::string Inflate(GsfInput* Input, uint32_t Offset, const std::string& Name)
{
    int size = 0;
    guint8* inflated = gsf_vba_inflate(Input, Offset, &size, false);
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
        modules_.clear();
    }
}

void TztVbaProject::Read(const std::string& Bytes)
{
    TztRef<GsfInput> input(
        gsf_input_memory_new_clone(reinterpret_cast<const guint8*>(Bytes.data()), static_cast<gsf_off_t>(Bytes.size())));
    TztRef<GsfInfile> root(input ? gsf_infile_msole_new(input.get(), nullptr) : nullptr);
    if (!root)
        throw std::runtime_error("it is not a compound file");
    TztRef<GsfInput> vba(gsf_infile_child_by_name(root.get(), "VBA"));
    if (!vba || !GSF_IS_INFILE(vba.get()))
        throw std::runtime_error("it has no \"VBA\" storage");
    TztRef<GsfInput> dir(gsf_infile_child_by_name(GSF_INFILE(vba.get()), "dir"));
    if (!dir)
        throw std::runtime_error("its \"VBA/dir\" stream is missing");
    const std::vector<TztModuleEntry> modules = ModuleEntries(Inflate(dir.get(), 0, "VBA/dir"));
    if (modules.empty())
        throw std::runtime_error("its \"VBA/dir\" stream names no module");
    for (const TztModuleEntry& module : modules) {
        TztRef<GsfInput> stream(gsf_infile_child_by_name(GSF_INFILE(vba.get()), module.Stream.c_str()));
        if (!stream)
            throw std::runtime_error("its module \"" + module.Name + "\" has no stream");
        modules_[module.Name] = Inflate(stream.get(), module.SourceOffset, "VBA/" + module.Stream);
    }
}
