#include "deckcvt/convert/ztPptDocument.h"

#include <algorithm>
#include <stdexcept>
#include <zlib.h>

namespace {

constexpr size_t VbaAtomSize = 12; // the project's persist id, "has macros" and the version

void Put32(std::string& Bytes, size_t At, uint32_t Value)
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

std::string Header(uint16_t Version, uint16_t Instance, uint16_t Type, uint32_t Length)
{
    return Bytes32(static_cast<uint32_t>(Version | Instance << 4 | Type << 16)) + Bytes32(Length);
}

} // namespace

TztPptDocument::TztPptDocument(const std::string& Path) : records_(Path)
{
    if (!records_.ChainFault().empty())
        throw std::runtime_error(records_.ChainFault());
}

std::optional<TztPptRecord> TztPptDocument::VbaAtom() const
{
    const std::optional<TztPptRecord> list = records_.Child(records_.DocumentRecord(), PptType::DocInfoList);
    const std::optional<TztPptRecord> info = list ? records_.Child(*list, PptType::VbaInfo) : std::nullopt;
    const std::optional<TztPptRecord> atom = info ? records_.Child(*info, PptType::VbaInfoAtom) : std::nullopt;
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

void TztPptDocument::SetVbaProject(const std::string& Project)
{
    const std::optional<TztPptRecord> atom = VbaAtom();
    if (!atom)
        throw std::runtime_error("the written file has no VBA reference to point at the project");
    const uint32_t id = std::max(records_.Number(records_.LastEdit(), 20, 4), records_.HighestPersistId()) + 1;
    if (id > 0xFFFFF) // a persist directory entry holds 20 bits of it
        throw std::runtime_error("the written file has no persist id left for the project");

    // The storage record, compressed.
    uLongf packedSize = compressBound(Project.size());
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(Project.data()),
                  Project.size(), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("the VBA project cannot be compressed");
    packed.resize(packedSize);
    const size_t atomAt = atom->Offset;
    AppendEdit({{id, Header(0, 1, PptType::ExOleObjStg, static_cast<uint32_t>(4 + packed.size())) +
                         Bytes32(static_cast<uint32_t>(Project.size())) + packed}});

    // The reference, in place: the project's persist id, "has macros", version 2.
    std::string document = records_.Stream();
    Put32(document, atomAt, id);
    Put32(document, atomAt + 4, 1);
    Put32(document, atomAt + 8, 2);
    records_.Update(std::move(document), records_.CurrentUser());
}

void TztPptDocument::AppendEdit(const std::map<uint32_t, std::string>& Records)
{
    const TztPptRecord& edit = records_.LastEdit();
    uint32_t seed = std::max(records_.Number(edit, 20, 4), records_.HighestPersistId());
    std::string document = records_.Stream();
    std::string directory;
    for (const auto& [id, record] : Records) {
        directory += Bytes32(id | 1u << 20) + Bytes32(static_cast<uint32_t>(document.size()));
        document += record;
        seed = std::max(seed, id);
    }
    const auto directoryAt = static_cast<uint32_t>(document.size());
    document += Header(0, 0, PptType::PersistDirectoryAtom, static_cast<uint32_t>(directory.size())) + directory;
    // The new last edit: the old one's fields, leading back to it, with the new directory and seed.
    const auto editAt = static_cast<uint32_t>(document.size());
    std::string newEdit = document.substr(edit.Start(), TztPptRecord::HeaderSize + edit.Length);
    Put32(newEdit, 16, static_cast<uint32_t>(edit.Start()));
    Put32(newEdit, 20, directoryAt);
    Put32(newEdit, 28, seed);
    document += newEdit;
    if (document.size() > UINT32_MAX)
        throw std::runtime_error("the presentation is too large for the edit");
    std::string currentUser = records_.CurrentUser();
    Put32(currentUser, 16, editAt);
    records_.Update(std::move(document), std::move(currentUser));
}

void TztPptDocument::Save(const std::string& Path) const
{
    records_.File().WriteCopy(Path, {{"PowerPoint Document", records_.Stream()}, {"Current User", records_.CurrentUser()}});
}
