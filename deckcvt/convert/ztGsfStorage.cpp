/*
 * Reads compound files through libgsf. FromFile and FromBytes set up the library, open the root
 * and hand it over in a TztState; HasStream, ReadStream and Children then reach their entry
 * through TztState::Find. An entry from Find carries a reference of its own, so each of these
 * methods has to release it on every way out, including before it throws.
 */
#include "deckcvt/convert/ztGsfStorage.h"

#include <gsf/gsf.h>

#include <mutex>
#include <sstream>
#include <stdexcept>

namespace {

void InitLibrary()
{
    static std::once_flag once;
    // Storages may be opened from several threads; call_once lets one of them do the setup while
    // the others wait for it.
    std::call_once(once, [] {
        gsf_init();
        // A damaged file makes libgsf print its checks' failures; the reader reports the file itself.
        for (const char* domain : {"libgsf", "libgsf:msole"})
            g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                              [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
}

// Takes over Error and frees it, so the message is copied out first. Otherwise is used when libgsf
// gave no error or no message.
std::string TakeError(GError* Error, const char* Otherwise)
{
    std::string text = Error && Error->message ? Error->message : Otherwise;
    if (Error)
        g_error_free(Error);
    return text;
}

} // namespace

struct TztGsfStorage::TztState {
    std::string Bytes; // the memory the input reads, when made from bytes
    GsfInfile* Root = nullptr;

    // The body of a destructor runs before the members go, so Root is released while the Bytes it
    // may read from still exist.
    ~TztState()
    {
        if (Root)
            g_object_unref(Root);
    }

    // The entry at Path ("" the root itself), with a reference the caller releases; null when missing.
    GsfInput* Find(const std::string& Path) const
    {
        // The extra reference on the root lets the loop release every level alike, and gives the
        // caller one to release even for an empty path.
        GsfInput* at = GSF_INPUT(g_object_ref(Root));
        std::istringstream steps(Path);
        for (std::string step; std::getline(steps, step, '/');) {
            // Empty steps are skipped, so "/VBA//dir" finds the same entry as "VBA/dir".
            if (step.empty())
                continue;
            // A path that goes on below an entry without children ends in null, like a missing
            // name.
            GsfInput* child = GSF_IS_INFILE(at) ? gsf_infile_child_by_name(GSF_INFILE(at), step.c_str()) : nullptr;
            g_object_unref(at);
            if (!child)
                return nullptr;
            at = child;
        }
        return at;
    }
};

TztGsfStorage::TztGsfStorage(std::unique_ptr<TztState> State) : state_(std::move(State)) {}
// The destructor and moves are defined here because unique_ptr needs the complete TztState to
// delete it. A moved-from storage has no state, so its reading methods must not be called.
TztGsfStorage::~TztGsfStorage() = default;
TztGsfStorage::TztGsfStorage(TztGsfStorage&&) noexcept = default;
TztGsfStorage& TztGsfStorage::operator=(TztGsfStorage&&) noexcept = default;

TztGsfStorage TztGsfStorage::FromFile(const std::string& Path)
{
    InitLibrary();
    GError* error = nullptr;
    GsfInput* input = gsf_input_stdio_new(Path.c_str(), &error);
    if (!input)
        throw std::runtime_error("\"" + Path + "\" cannot be read: " + TakeError(error, "unknown error"));
    auto state = std::make_unique<TztState>();
    state->Root = gsf_infile_msole_new(input, &error);
    // The opened root holds its own reference to the input, so this one is dropped whether opening
    // worked or not.
    g_object_unref(input);
    if (!state->Root)
        throw std::runtime_error("\"" + Path + "\" is not a compound file: " + TakeError(error, "unknown error"));
    return TztGsfStorage(std::move(state));
}

TztGsfStorage TztGsfStorage::FromBytes(std::string Bytes)
{
    InitLibrary();
    auto state = std::make_unique<TztState>();
    // The bytes must reach their final place before libgsf gets the pointer: FALSE leaves the
    // memory ours, and it is read in place later. Moving the unique_ptr afterwards does not move
    // the string.
    state->Bytes = std::move(Bytes);
    GsfInput* input = gsf_input_memory_new(reinterpret_cast<const guint8*>(state->Bytes.data()),
                                           static_cast<gsf_off_t>(state->Bytes.size()), FALSE);
    GError* error = nullptr;
    state->Root = input ? gsf_infile_msole_new(input, &error) : nullptr;
    if (input)
        g_object_unref(input);
    if (!state->Root)
        throw std::runtime_error("not a compound file: " + TakeError(error, "unknown error"));
    return TztGsfStorage(std::move(state));
}

bool TztGsfStorage::HasStream(const std::string& Path) const
{
    GsfInput* entry = state_->Find(Path);
    if (!entry)
        return false;
    // Streams of a compound file are infile objects too; a negative child count marks them, while
    // an empty storage has 0.
    const bool stream = !GSF_IS_INFILE(entry) || gsf_infile_num_children(GSF_INFILE(entry)) < 0;
    g_object_unref(entry);
    return stream;
}

std::string TztGsfStorage::ReadStream(const std::string& Path, size_t MaxSize) const
{
    GsfInput* entry = state_->Find(Path);
    if (!entry)
        throw std::runtime_error("the compound file has no stream \"" + Path + "\"");
    const gsf_off_t size = gsf_input_size(entry);
    std::string bytes;
    // Checked before the buffer is allocated, so a damaged size cannot ask for huge memory. The
    // negative test comes first because the cast would turn such a size into a very large one.
    if (size < 0 || static_cast<uint64_t>(size) > MaxSize) {
        g_object_unref(entry);
        throw std::runtime_error("the stream \"" + Path + "\" is too large");
    }
    bytes.resize(static_cast<size_t>(size));
    // An empty stream is complete without a read; only a null result for a stream with content
    // means damage.
    const bool read = bytes.empty() ||
                      gsf_input_read(entry, bytes.size(), reinterpret_cast<guint8*>(bytes.data())) != nullptr;
    g_object_unref(entry);
    if (!read)
        throw std::runtime_error("the stream \"" + Path + "\" is damaged");
    return bytes;
}

std::vector<std::string> TztGsfStorage::Children(const std::string& Path) const
{
    std::vector<std::string> names;
    GsfInput* entry = state_->Find(Path);
    if (!entry)
        return names;
    if (GSF_IS_INFILE(entry)) {
        const int count = gsf_infile_num_children(GSF_INFILE(entry));
        // For a stream the count is negative and the loop does not run, so the result is empty, as
        // for a missing path.
        for (int i = 0; i < count; ++i)
            if (const char* name = gsf_infile_name_by_index(GSF_INFILE(entry), i))
                names.emplace_back(name);
    }
    g_object_unref(entry);
    return names;
}
