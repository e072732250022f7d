/*
 * Reads and writes OLE2 compound files, trees of storages and streams, through libgsf, naming
 * entries by paths with slashes. A TztCompoundFile holds the root of an opened file; when that is
 * null, lookups find nothing, while Stream and WriteCopy throw. Streams are not altered in place:
 * WriteCopy and Build both go through CopyStorage, which writes a whole new tree, the first from
 * the old one with replacements, the second from the given streams alone.
 */
#include "platform/ztCompoundFile.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-proxy.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

// Drops a reference of a GObject when it goes out of scope.
struct TztUnref {
    void operator()(void* Object) const
    {
        if (Object)
            g_object_unref(Object);
    }
};
// Each holder owns one reference; a borrowed pointer needs g_object_ref first, as OpenEntry does
// for Root.
template <typename T>
using TztRef = std::unique_ptr<T, TztUnref>;

// Done once before libgsf is used. Its classes register their types on first use without a lock,
// so two workers using a class for the first time at once would both register it and the second
// would fail: every class used here is registered now, on one thread. And libgsf describes the
// faults of a damaged file on stderr (its VBA decompression without a log domain); the callers
// report them as sentences instead.
void PrepareLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // Taking a class reference registers the type and sets up its class; dropping it again
        // leaves the type registered.
        for (const GType type : {gsf_input_stdio_get_type(), gsf_input_memory_get_type(), gsf_input_proxy_get_type(),
                                 gsf_infile_msole_get_type(), gsf_outfile_msole_get_type(), gsf_output_stdio_get_type(),
                                 gsf_output_memory_get_type()})
            g_type_class_unref(g_type_class_ref(type));
        // Log handlers apply to the whole process. The null domain catches messages logged without
        // a domain, so those of other code are silenced here as well.
        for (const char* domain : {"libgsf:msole", static_cast<const char*>(nullptr)})
            g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                              [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
}

// Gives at least one part: "a/b" becomes "a" and "b", "a//b" also has an empty part in the middle,
// and an empty name gives one empty part, which is why OpenEntry deals with that case before
// calling.
std::vector<std::string> SplitPath(const std::string& Name)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t slash = Name.find('/'); slash != std::string::npos; slash = Name.find('/', from)) {
        parts.push_back(Name.substr(from, slash - from));
        from = slash + 1;
    }
    parts.push_back(Name.substr(from));
    return parts;
}

// Whether Input is a storage (an entry that can hold others) rather than a stream.
bool IsStorage(GsfInput* Input)
{
    // The class test alone is not enough: libgsf opens the streams of a compound file as GsfInfile
    // objects too, and tells them apart by a child count of -1.
    return GSF_IS_INFILE(Input) && gsf_infile_num_children(GSF_INFILE(Input)) >= 0;
}

// The entry at Name below Root ("" Root itself); null when there is none.
TztRef<GsfInput> OpenEntry(GsfInfile* Root, const std::string& Name)
{
    if (!Root)
        return nullptr;
    TztRef<GsfInput> current(GSF_INPUT(g_object_ref(Root)));
    if (Name.empty())
        return current;
    for (const auto& part : SplitPath(Name)) {
        if (!IsStorage(current.get()))
            return nullptr;
        TztRef<GsfInput> child(gsf_infile_child_by_name(GSF_INFILE(current.get()), part.c_str()));
        if (!child)
            return nullptr;
        current = std::move(child);
    }
    return current;
}

// The named stream (not a storage) below Root; null when there is none.
TztRef<GsfInput> OpenStream(GsfInfile* Root, const std::string& Name)
{
    TztRef<GsfInput> entry = OpenEntry(Root, Name);
    if (!entry || Name.empty() || IsStorage(entry.get()))
        return nullptr;
    return entry;
}

// Reads from the current position of Input. Callers limit Count to the stream's size, since
// gsf_input_read gives null rather than a shorter piece. The message is a fragment, because
// WriteCopy sets it after a colon in a full sentence.
std::string ReadInput(GsfInput* Input, size_t Count)
{
    std::string bytes(Count, '\0');
    if (Count > 0 && !gsf_input_read(Input, Count, reinterpret_cast<guint8*>(bytes.data())))
        throw std::runtime_error("it cannot be read");
    return bytes;
}

void Write(GsfOutput* Output, const std::string& Bytes)
{
    if (!gsf_output_write(Output, Bytes.size(), reinterpret_cast<const guint8*>(Bytes.data())))
        throw std::runtime_error("a stream cannot be written");
}

// Copies the storage In into Out; Changed holds the new streams by path, Prefix is In's path.
void CopyStorage(GsfInfile* In, GsfOutfile* Out, const std::string& Prefix,
                 const std::map<std::string, std::string>& Changed, std::set<std::string>& Written)
{
    if (In) {
        guint8 classId[16];
        // The class identifier belongs to the storage itself and is no entry of it, so the loop
        // below would not carry it over.
        if (GSF_IS_INFILE_MSOLE(In) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(In), classId))
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(Out), classId);
    }
    const int count = In ? gsf_infile_num_children(In) : 0;
    std::set<std::string> storages;
    for (int i = 0; i < count; ++i) {
        const std::string name = gsf_infile_name_by_index(In, i);
        const std::string path = Prefix + name;
        TztRef<GsfInput> child(gsf_infile_child_by_index(In, i));
        if (!child)
            throw std::runtime_error("its entry \"" + path + "\" cannot be read");
        const bool storage = IsStorage(child.get());
        TztRef<GsfOutput> out(gsf_outfile_new_child(Out, name.c_str(), storage));
        if (!out)
            throw std::runtime_error("its entry \"" + path + "\" cannot be written");
        if (storage) {
            storages.insert(name);
            CopyStorage(GSF_INFILE(child.get()), GSF_OUTFILE(out.get()), path + "/", Changed, Written);
        } else if (const auto changed = Changed.find(path); changed != Changed.end()) {
            Write(out.get(), changed->second);
            // Marks the path as done, so that the second pass does not add the same stream again.
            Written.insert(path);
        } else {
            Write(out.get(), ReadInput(child.get(), static_cast<size_t>(gsf_input_size(child.get()))));
        }
        gsf_output_close(out.get());
    }
    // New streams of this storage, and new storages that hold new streams.
    std::set<std::string> newStorages;
    // Runs after the copying above, so replaced streams are already in Written. With Prefix "A/",
    // the path "A/x" is a new stream of this storage, while "A/B/y" and "A/B/z" need a new storage
    // B, which the set names just once.
    for (const auto& [path, bytes] : Changed) {
        if (path.compare(0, Prefix.size(), Prefix) != 0 || Written.count(path))
            continue;
        const std::string rest = path.substr(Prefix.size());
        const size_t slash = rest.find('/');
        if (slash != std::string::npos) {
            if (!storages.count(rest.substr(0, slash)))
                newStorages.insert(rest.substr(0, slash));
            continue;
        }
        TztRef<GsfOutput> out(gsf_outfile_new_child(Out, rest.c_str(), false));
        if (!out)
            throw std::runtime_error("its entry \"" + path + "\" cannot be written");
        Write(out.get(), bytes);
        Written.insert(path);
        gsf_output_close(out.get());
    }
    // With In null the recursive call has nothing to copy and only writes the entries of Changed
    // below this name, through as many levels as they have.
    for (const auto& name : newStorages) {
        TztRef<GsfOutput> out(gsf_outfile_new_child(Out, name.c_str(), true));
        if (!out)
            throw std::runtime_error("its entry \"" + Prefix + name + "\" cannot be written");
        CopyStorage(nullptr, GSF_OUTFILE(out.get()), Prefix + name + "/", Changed, Written);
        gsf_output_close(out.get());
    }
}

} // namespace

TztCompoundFile::TztCompoundFile(const std::string& Path)
{
    PrepareLibrary();
    TztRef<GsfInput> input(gsf_input_stdio_new(Path.c_str(), nullptr));
    if (input)
        root_ = gsf_infile_msole_new(input.get(), nullptr);
}

TztCompoundFile TztCompoundFile::FromBytes(const std::string& Bytes)
{
    PrepareLibrary();
    TztCompoundFile file;
    // Copies the bytes, so the result does not depend on Bytes staying alive.
    TztRef<GsfInput> input(
        gsf_input_memory_new_clone(reinterpret_cast<const guint8*>(Bytes.data()), static_cast<gsf_off_t>(Bytes.size())));
    if (input)
        file.root_ = gsf_infile_msole_new(input.get(), nullptr);
    return file;
}

TztCompoundFile::~TztCompoundFile()
{
    if (root_)
        g_object_unref(root_);
}

TztCompoundFile::TztCompoundFile(TztCompoundFile&& Other) noexcept : root_(Other.root_)
{
    // Leaves the source without the reference; otherwise both destructors would drop it.
    Other.root_ = nullptr;
}

bool TztCompoundFile::HasStream(const std::string& Name) const
{
    return OpenStream(root_, Name) != nullptr;
}

// Gives at most Count bytes, or the whole stream when it is shorter: 100 bytes for Count 512 and a
// stream of 100. A missing, an unreadable and an empty stream all give an empty text; Stream
// throws for the first two.
std::string TztCompoundFile::StreamHead(const std::string& Name, size_t Count) const
{
    const TztRef<GsfInput> input = OpenStream(root_, Name);
    if (!input)
        return {};
    try {
        return ReadInput(input.get(), std::min<size_t>(Count, static_cast<size_t>(gsf_input_size(input.get()))));
    } catch (const std::runtime_error&) {
        return {};
    }
}

std::string TztCompoundFile::Stream(const std::string& Name, uint64_t MaxSize) const
{
    const TztRef<GsfInput> input = OpenStream(root_, Name);
    if (!input)
        throw std::runtime_error("it has no stream \"" + Name + "\"");
    const auto size = static_cast<uint64_t>(gsf_input_size(input.get()));
    // Tested before the read, so that a size claimed by a damaged file does not lead to a huge
    // allocation. A stream of exactly MaxSize bytes passes.
    if (size > MaxSize)
        throw std::runtime_error("its stream \"" + Name + "\" is too large");
    try {
        return ReadInput(input.get(), static_cast<size_t>(size));
    } catch (const std::runtime_error&) {
        throw std::runtime_error("its stream \"" + Name + "\" cannot be read");
    }
}

// Lists one level only, as bare names without the path; an empty Name lists the root. A missing
// entry or a stream gives an empty list, not an error.
std::vector<std::string> TztCompoundFile::Children(const std::string& Name) const
{
    std::vector<std::string> names;
    const TztRef<GsfInput> entry = OpenEntry(root_, Name);
    if (!entry || !IsStorage(entry.get()))
        return names;
    const int count = gsf_infile_num_children(GSF_INFILE(entry.get()));
    for (int i = 0; i < count; ++i)
        if (const char* name = gsf_infile_name_by_index(GSF_INFILE(entry.get()), i))
            names.emplace_back(name);
    return names;
}

void TztCompoundFile::WriteCopy(const std::string& Path, const std::map<std::string, std::string>& Changed) const
{
    if (!root_)
        throw std::runtime_error("The compound file cannot be copied: it was not read.");
    TztRef<GsfOutput> sink(gsf_output_stdio_new(Path.c_str(), nullptr));
    if (!sink)
        throw std::runtime_error("The compound file \"" + Path + "\" cannot be created.");
    TztRef<GsfOutfile> out(gsf_outfile_msole_new(sink.get()));
    std::set<std::string> written;
    try {
        CopyStorage(root_, out.get(), "", Changed, written);
    } catch (const std::runtime_error& error) {
        // Closed before the error goes out, so the output is not dropped while still open. The
        // caught text completes the sentence, as in: its entry "A/x" cannot be read.
        gsf_output_close(GSF_OUTPUT(out.get()));
        throw std::runtime_error("The compound file \"" + Path + "\" cannot be written: " + error.what() + ".");
    }
    // Closing the compound file writes its directory and closes the file under it.
    if (!gsf_output_close(GSF_OUTPUT(out.get())))
        throw std::runtime_error("The compound file \"" + Path + "\" cannot be written.");
}

// Storages follow from the paths: the single key "A/x" makes a storage A holding the stream x.
std::string TztCompoundFile::Build(const std::map<std::string, std::string>& Streams)
{
    PrepareLibrary();
    TztRef<GsfOutput> sink(gsf_output_memory_new());
    TztRef<GsfOutfile> out(gsf_outfile_msole_new(sink.get()));
    std::set<std::string> written;
    CopyStorage(nullptr, out.get(), "", Streams, written);
    if (!gsf_output_close(GSF_OUTPUT(out.get())))
        throw std::runtime_error("A compound file cannot be made.");
    // Fetched after the close above, which writes the directory into sink, and copied before sink
    // is released.
    const auto* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(gsf_output_size(sink.get())));
}
