/*
 * Edits a presentation by appending to its main stream and keeps the result in memory until Save.
 * Changes to persistent objects go through AppendEdit, which adds the records, a directory of
 * their offsets and a new last edit, then hands both streams to records_ in one Update.
 * SetVbaProject patches the VBA reference in a copy of the stream and passes that copy on the same
 * way. Pictures take a separate path: they gather in pictures_ and join the other streams only in
 * Save.
 */
#include "deckcvt/convert/ztPptDocument.h"

#include <algorithm>
#include <stdexcept>
#include <zlib.h>

namespace {

constexpr size_t VbaAtomSize = 12; // the project's persist id, "has macros" and the version
constexpr uint32_t MaxPersistId = 0xFFFFF; // a persist directory entry holds 20 bits of it
// Well below 32 bits, so an offset into the pictures always fits the uint32_t that AppendPicture
// returns.
constexpr uint64_t MaxPictures = 1ull << 30;

} // namespace

TztPptDocument::TztPptDocument(const std::string& Path) : records_(Path)
{
    // A broken chain of edits ends construction, so no other method has to deal with one.
    if (!records_.ChainFault().empty())
        throw std::runtime_error(records_.ChainFault());
}

std::optional<TztPptRecord> TztPptDocument::VbaAtom() const
{
    const std::optional<TztPptRecord> list = records_.Child(records_.DocumentRecord(), PptType::DocInfoList);
    const std::optional<TztPptRecord> info = list ? records_.Child(*list, PptType::VbaInfo) : std::nullopt;
    const std::optional<TztPptRecord> atom = info ? records_.Child(*info, PptType::VbaInfoAtom) : std::nullopt;
    // A shorter atom counts as none: SetVbaProject writes three 4-byte fields here, and a missing
    // one would mean overwriting the record that follows.
    return atom && atom->Length >= VbaAtomSize ? atom : std::nullopt;
}

std::string TztPptDocument::VbaProject() const
{
    const std::optional<TztPptRecord> atom = VbaAtom();
    if (!atom || records_.Number(*atom, 4, 4) == 0) // no reference, or "has no macros"
        return std::string();
    const std::optional<TztPptRecord> storage = records_.Persist(records_.Number(*atom, 0, 4));
    if (!storage)
        throw std::runtime_error("its VBA reference is not in its persist directory");
    if (storage->Type != PptType::ExOleObjStg)
        throw std::runtime_error("its VBA reference does not lead to a storage record");
    return records_.StorageData(*storage);
}

uint32_t TztPptDocument::NextPersistId() const
{
    // The stored seed may lag behind the ids in use, so the higher of the two counts: seed 7 with
    // highest id 9 gives 10. Nothing is reserved, so a second call before an AppendEdit gives the
    // same id.
    const uint32_t id = std::max(records_.Number(records_.LastEdit(), 20, 4), records_.HighestPersistId()) + 1;
    if (id > MaxPersistId)
        throw std::runtime_error("the written file has no persist id left");
    return id;
}

void TztPptDocument::AppendEdit(const std::map<uint32_t, std::string>& Objects)
{
    AppendEdit(records_.Stream(), Objects);
}

void TztPptDocument::AppendEdit(std::string Stream, const std::map<uint32_t, std::string>& Objects)
{
    const TztPptRecord& edit = records_.LastEdit();
    std::string directory;
    uint32_t seed = records_.Number(edit, 20, 4);
    for (const auto& [id, record] : Objects) {
        // Zero is refused, and a larger id would spill into the count held in the entry's upper 12
        // bits.
        if (id == 0 || id > MaxPersistId)
            throw std::runtime_error("a persist id is out of range");
        // Each object gets an entry of its own with a count of 1, so id 5 becomes 0x00100005. The
        // offset must be taken before the record is appended, while the size still marks its
        // start.
        directory += PptBytes32(id | 1u << 20) + PptBytes32(static_cast<uint32_t>(Stream.size()));
        Stream += record;
        seed = std::max(seed, id);
    }
    const auto directoryAt = static_cast<uint32_t>(Stream.size());
    Stream += PptRecordBytes(0, 0, PptType::PersistDirectoryAtom, directory);
    // The new last edit: the old one's fields, leading back to it, with the new directory and seed.
    const auto editAt = static_cast<uint32_t>(Stream.size());
    // The copy includes the 8-byte header, so positions below are 8 higher than those given to
    // Number: the seed read at 20 is written at 28.
    std::string newEdit = records_.Stream().substr(edit.Start(), TztPptRecord::HeaderSize + edit.Length);
    PptPut32(newEdit, 16, static_cast<uint32_t>(edit.Start()));
    PptPut32(newEdit, 20, directoryAt);
    PptPut32(newEdit, 28, seed);
    Stream += newEdit;
    // Offsets above were already cut to 32 bits, but nothing is stored before this check, so an
    // oversized stream leaves records_ as it was.
    if (Stream.size() > UINT32_MAX)
        throw std::runtime_error("the presentation would be too large");
    std::string currentUser = records_.CurrentUser();
    // Readers start from this offset, so without it they would still open the previous edit.
    PptPut32(currentUser, 16, editAt);
    records_.Update(std::move(Stream), std::move(currentUser));
}

void TztPptDocument::SetVbaProject(const std::string& Project)
{
    const std::optional<TztPptRecord> atom = VbaAtom();
    if (!atom)
        throw std::runtime_error("the written file has no VBA reference to point at the project");
    // A new id is taken even when the document already has a project; the old storage record stays
    // in the stream, but the reference no longer leads to it.
    uint32_t id = 0;
    try {
        id = NextPersistId();
    } catch (const std::runtime_error&) {
        throw std::runtime_error("the written file has no persist id left for the project");
    }

    // The storage record, compressed.
    uLongf packedSize = compressBound(Project.size());
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(Project.data()),
                  Project.size(), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("the VBA project cannot be compressed");
    packed.resize(packedSize);
    // Instance 1 marks the data as compressed; the unpacked size goes in front of it.
    const std::string storage =
        PptRecordBytes(0, 1, PptType::ExOleObjStg, PptBytes32(static_cast<uint32_t>(Project.size())) + packed);

    // The reference, in place: the project's persist id, "has macros", version 2.
    std::string document = records_.Stream();
    // Same-length overwrites move nothing, which AppendEdit relies on when it reuses offsets from
    // records_.
    PptPut32(document, atom->Offset, id);
    PptPut32(document, atom->Offset + 4, 1);
    PptPut32(document, atom->Offset + 8, 2);
    try {
        AppendEdit(std::move(document), {{id, storage}});
    } catch (const std::runtime_error&) {
        throw std::runtime_error("the presentation is too large for its VBA project");
    }
}

std::string TztPptDocument::Pictures() const
{
    // Once a picture was appended, this copy replaces the file's stream; reading the file again
    // would lose the earlier additions.
    if (pictures_)
        return *pictures_;
    return records_.File().HasStream("Pictures") ? records_.File().Stream("Pictures", MaxPictures) : std::string();
}

uint32_t TztPptDocument::AppendPicture(const std::string& Record)
{
    std::string pictures = Pictures();
    // The old end is where the new record starts: after 1000 bytes of pictures the result is 1000,
    // whatever the record's size.
    const auto at = static_cast<uint32_t>(pictures.size());
    if (pictures.size() + Record.size() > MaxPictures)
        throw std::runtime_error("its pictures would be too large");
    pictures_ = pictures + Record;
    return at;
}

void TztPptDocument::Save(const std::string& Path) const
{
    std::map<std::string, std::string> streams = {{"PowerPoint Document", records_.Stream()},
                                                  {"Current User", records_.CurrentUser()}};
    if (pictures_)
        streams["Pictures"] = *pictures_;
    records_.File().WriteCopy(Path, streams);
}
