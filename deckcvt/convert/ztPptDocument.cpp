#include "deckcvt/convert/ztPptDocument.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <zlib.h>

namespace {

constexpr uint64_t MaxStream = 1ull << 30;
constexpr uint16_t DocumentContainer = 0x03E8;
constexpr uint16_t DocInfoListContainer = 0x07D0;
constexpr uint16_t VbaInfoContainer = 0x03FF;
constexpr uint16_t VbaInfoAtom = 0x0400;
constexpr uint16_t ExOleObjStg = 0x1011;
constexpr uint16_t PersistDirectoryAtom = 0x1772;
constexpr uint16_t UserEditAtom = 0x0FF5;
constexpr uint16_t CurrentUserAtom = 0x0FF6;
constexpr uint32_t HeaderSize = 8;

uint32_t Get32(const std::string& Bytes, uint64_t At)
{
    if (At + 4 > Bytes.size())
        throw std::runtime_error("a record runs past the end of its stream");
    const auto* b = reinterpret_cast<const unsigned char*>(Bytes.data()) + At;
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

void Put32(std::string& Bytes, uint64_t At, uint32_t Value)
{
    for (int i = 0; i < 4; ++i)
        Bytes[At + i] = static_cast<char>((Value >> (8 * i)) & 0xFF);
}

std::string Bytes32(uint32_t Value)
{
    std::string bytes(4, '\0');
    Put32(bytes, 0, Value);
    return bytes;
}

struct TztRecord {
    uint32_t Offset = 0;
    uint16_t Instance = 0;
    uint16_t Version = 0;
    uint16_t Type = 0;
    uint32_t Length = 0;
    uint32_t End() const { return Offset + HeaderSize + Length; }
};

TztRecord RecordAt(const std::string& Stream, uint32_t At)
{
    const uint32_t head = Get32(Stream, At);
    TztRecord record{At, static_cast<uint16_t>((head & 0xFFFF) >> 4), static_cast<uint16_t>(head & 0xF),
                     static_cast<uint16_t>(head >> 16), Get32(Stream, At + 4ull)};
    if (static_cast<uint64_t>(At) + HeaderSize + record.Length > Stream.size())
        throw std::runtime_error("a record runs past the end of its stream");
    return record;
}

// The first child of Container of the type Type; Offset 0 when there is none.
TztRecord ChildOf(const std::string& Stream, const TztRecord& Container, uint16_t Type)
{
    for (uint32_t at = Container.Offset + HeaderSize; at + HeaderSize <= Container.End();) {
        const TztRecord child = RecordAt(Stream, at);
        if (child.Type == Type)
            return child;
        at = child.End();
    }
    return TztRecord();
}

std::string Header(uint16_t Version, uint16_t Instance, uint16_t Type, uint32_t Length)
{
    return Bytes32(static_cast<uint32_t>(Version | Instance << 4 | Type << 16)) + Bytes32(Length);
}

} // namespace

TztPptDocument::TztPptDocument(const std::string& Path) : file_(Path)
{
    if (!file_.Valid())
        throw std::runtime_error("it is not a compound file");
    document_ = file_.Stream("PowerPoint Document", MaxStream);
    currentUser_ = file_.Stream("Current User", MaxStream);
    if (currentUser_.size() < 20 || RecordAt(currentUser_, 0).Type != CurrentUserAtom)
        throw std::runtime_error("its \"Current User\" stream is not a current user record");
    lastEdit_ = Get32(currentUser_, 16);
    // The edits, newest first: an older edit's entry never hides a newer one's.
    std::set<uint32_t> seen;
    for (uint32_t edit = lastEdit_; edit != 0 || seen.empty();) {
        if (!seen.insert(edit).second)
            throw std::runtime_error("its edits lead round in a loop");
        const TztRecord atom = RecordAt(document_, edit);
        if (atom.Type != UserEditAtom || atom.Length < 28)
            throw std::runtime_error("its current edit is not where the current user record says");
        if (edit == lastEdit_) {
            documentId_ = Get32(document_, edit + 24ull);
            idSeed_ = Get32(document_, edit + 28ull);
        }
        const TztRecord directory = RecordAt(document_, Get32(document_, edit + 20ull));
        if (directory.Type != PersistDirectoryAtom)
            throw std::runtime_error("its persist directory is not where its edit says");
        for (uint32_t at = directory.Offset + HeaderSize; at + 4 <= directory.End();) {
            const uint32_t entry = Get32(document_, at);
            const uint32_t first = entry & 0xFFFFF, count = entry >> 20;
            if (at + 4ull + 4ull * count > directory.End())
                throw std::runtime_error("its persist directory runs past its end");
            for (uint32_t i = 0; i < count; ++i)
                persist_.emplace(first + i, Get32(document_, at + 4ull + 4ull * i));
            at += 4 + 4 * count;
        }
        edit = Get32(document_, edit + 16ull);
    }
}

uint32_t TztPptDocument::VbaAtomOffset() const
{
    const auto document = persist_.find(documentId_);
    if (document == persist_.end())
        throw std::runtime_error("its document is not in its persist directory");
    const TztRecord container = RecordAt(document_, document->second);
    if (container.Type != DocumentContainer)
        throw std::runtime_error("its document is not where its persist directory says");
    const TztRecord list = ChildOf(document_, container, DocInfoListContainer);
    const TztRecord info = list.Offset ? ChildOf(document_, list, VbaInfoContainer) : TztRecord();
    const TztRecord atom = info.Offset ? ChildOf(document_, info, VbaInfoAtom) : TztRecord();
    return atom.Offset != 0 && atom.Length >= 12 ? atom.Offset : 0;
}

std::string TztPptDocument::VbaProject() const
{
    const uint32_t atom = VbaAtomOffset();
    if (atom == 0 || Get32(document_, atom + 12ull) == 0) // no reference, or "has no macros"
        return std::string();
    const auto found = persist_.find(Get32(document_, atom + 8ull));
    if (found == persist_.end())
        throw std::runtime_error("its VBA reference is not in its persist directory");
    const TztRecord storage = RecordAt(document_, found->second);
    if (storage.Type != ExOleObjStg)
        throw std::runtime_error("its VBA reference does not lead to a storage record");
    const std::string data = document_.substr(storage.Offset + HeaderSize, storage.Length);
    if (storage.Instance == 0)
        return data;
    // Compressed: the unpacked size, then a zlib stream.
    const uint32_t size = Get32(data, 0);
    if (size > MaxStream)
        throw std::runtime_error("its VBA storage is too large");
    std::string unpacked(size, '\0');
    uLongf produced = size;
    if (uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &produced,
                   reinterpret_cast<const Bytef*>(data.data() + 4), data.size() - 4) != Z_OK ||
        produced != size)
        throw std::runtime_error("its VBA storage does not decompress");
    return unpacked;
}

void TztPptDocument::SetVbaProject(const std::string& Project)
{
    const uint32_t atom = VbaAtomOffset();
    if (atom == 0)
        throw std::runtime_error("the written file has no VBA reference to point at the project");
    uint32_t id = idSeed_;
    for (const auto& [known, offset] : persist_)
        id = std::max(id, known);
    ++id;
    if (id > 0xFFFFF) // a persist directory entry holds 20 bits of it
        throw std::runtime_error("the written file has no persist id left for the project");
    const TztRecord edit = RecordAt(document_, lastEdit_);

    // The storage record, compressed.
    uLongf packedSize = compressBound(Project.size());
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(Project.data()),
                  Project.size(), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("the VBA project cannot be compressed");
    packed.resize(packedSize);
    const auto storageAt = static_cast<uint32_t>(document_.size());
    document_ += Header(0, 1, ExOleObjStg, static_cast<uint32_t>(4 + packed.size())) +
                 Bytes32(static_cast<uint32_t>(Project.size())) + packed;
    // A persist directory with the one new entry.
    const auto directoryAt = static_cast<uint32_t>(document_.size());
    document_ += Header(0, 0, PersistDirectoryAtom, 8) + Bytes32(id | 1u << 20) + Bytes32(storageAt);
    // The new last edit: the old one's fields, leading back to it, with the new directory and seed.
    const auto editAt = static_cast<uint32_t>(document_.size());
    std::string newEdit = document_.substr(edit.Offset, HeaderSize + edit.Length);
    Put32(newEdit, 16, lastEdit_);
    Put32(newEdit, 20, directoryAt);
    Put32(newEdit, 28, id);
    document_ += newEdit;
    if (document_.size() > UINT32_MAX)
        throw std::runtime_error("the presentation is too large for its VBA project");

    // The reference, in place: the project's persist id, "has macros", version 2.
    Put32(document_, atom + 8ull, id);
    Put32(document_, atom + 12ull, 1);
    Put32(document_, atom + 16ull, 2);
    Put32(currentUser_, 16, editAt);
    persist_[id] = storageAt;
    lastEdit_ = editAt;
    idSeed_ = id;
}

void TztPptDocument::Save(const std::string& Path) const
{
    file_.WriteCopy(Path, {{"PowerPoint Document", document_}, {"Current User", currentUser_}});
}
