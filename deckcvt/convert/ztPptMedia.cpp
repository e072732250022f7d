#include "deckcvt/convert/ztPptMedia.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/convert/ztPptObjectEdit.h"
#include "platform/ztNames.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <zlib.h>

namespace {

constexpr uint32_t ClusterSize = 1024; // shape ids are handed out in clusters of this many
constexpr uint16_t SoundCollectionInstance = 5;

std::string Bytes16(int32_t Value)
{
    const auto clamped = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(Value, -32768, 32767)));
    return std::string{static_cast<char>(clamped & 0xFF), static_cast<char>(clamped >> 8)};
}

std::string Property(uint16_t Id, uint32_t Value)
{
    return std::string{static_cast<char>(Id & 0xFF), static_cast<char>(Id >> 8)} + PptBytes32(Value);
}

// The picture store's kind of Picture (5 JPEG, 6 PNG); 0 for any other.
uint8_t PictureKind(const std::string& Picture)
{
    if (Picture.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0)
        return 6;
    return Picture.compare(0, 3, "\xFF\xD8\xFF") == 0 ? 5 : 0;
}

// A 16-byte identifier of Picture's bytes, by which stores tell pictures apart.
std::string PictureId(const std::string& Picture)
{
    std::string id;
    for (uLong seed = 1; seed <= 4; ++seed)
        id += PptBytes32(static_cast<uint32_t>(crc32(seed, reinterpret_cast<const Bytef*>(Picture.data()),
                                                     static_cast<uInt>(std::min<size_t>(Picture.size(), UINT32_MAX)))));
    return id;
}

// The picture record of Picture (of kind Kind), as the "Pictures" stream holds it.
std::string PictureRecord(const std::string& Picture, uint8_t Kind)
{
    constexpr uint16_t JpegInstance = 0x46A, PngInstance = 0x6E0;
    return PptRecordBytes(0, Kind == 6 ? PngInstance : JpegInstance, Kind == 6 ? PptType::BlipPng : PptType::BlipJpeg,
                          PictureId(Picture) + '\xFF' + Picture);
}

// The picture store's entry for a picture record of Size bytes at Offset of the "Pictures" stream,
// shown by Uses shapes.
std::string StoreEntry(const std::string& Picture, uint8_t Kind, uint32_t Size, uint32_t Offset, uint32_t Uses)
{
    const std::string tag("\xFF\x00", 2);
    return PptRecordBytes(2, Kind, PptType::Bse,
                          std::string{static_cast<char>(Kind), static_cast<char>(Kind)} + PictureId(Picture) + tag +
                              PptBytes32(Size) + PptBytes32(Uses) + PptBytes32(Offset) + std::string(4, '\0'));
}

// A picture frame at the item's place that refers to the external object ObjectId and plays it
// when clicked. It shows the picture store's picture Picture (from 1), or when it has none is
// filled light grey with a black line, so that it shows.
std::string MediaShape(uint32_t ShapeId, const TztPptMedia& Item, uint32_t ObjectId, uint32_t Picture)
{
    constexpr uint16_t PictureFrame = 75;
    constexpr uint32_t HaveAnchor = 0x200, HaveShapeType = 0x800;
    constexpr uint16_t FillColor = 0x0181, FillFlags = 0x01BF, LineColor = 0x01C0, LineFlags = 0x01FF;
    constexpr uint32_t Filled = 0x00100010, Lined = 0x00080008; // each flag with the bit that says it is set
    const std::string properties = Picture != 0 ? Property(PptShape::Picture, Picture)
                                                : Property(FillColor, 0x00E0E0E0) + Property(FillFlags, Filled) +
                                                      Property(LineColor, 0) + Property(LineFlags, Lined);
    constexpr char MediaAction = 6;
    std::string action(16, '\0');
    action[8] = MediaAction;
    const std::string data = PptRecordBytes(0, 0, PptType::ExObjRefAtom, PptBytes32(ObjectId)) +
                             PptRecordBytes(0xF, 0, PptType::InteractiveInfo,
                                            PptRecordBytes(0, 0, PptType::InteractiveInfoAtom, action));
    return PptRecordBytes(
        0xF, 0, PptType::SpContainer,
        PptRecordBytes(2, PictureFrame, PptType::Sp, PptBytes32(ShapeId) + PptBytes32(HaveAnchor | HaveShapeType)) +
            PptRecordBytes(3, Picture != 0 ? 1 : 4, PptType::Opt, properties) +
            PptRecordBytes(0, 0, PptType::ClientAnchor,
                           Bytes16(Item.Top) + Bytes16(Item.Left) + Bytes16(Item.Right) + Bytes16(Item.Bottom)) +
            PptRecordBytes(0xF, 0, PptType::ClientData, data));
}

// The external object of Item, with the id ObjectId; an embedded sound also adds its entry to
// Sounds, with the next id of SoundSeed.
std::string MediaObject(const TztPptMedia& Item, uint32_t ObjectId, uint32_t& SoundSeed, std::string& Sounds)
{
    const std::string mediaAtom = PptRecordBytes(0, 0, PptType::ExMediaAtom, PptBytes32(ObjectId) + PptBytes32(0));
    const std::string ext = ExtractFileExt(Item.Name);
    if (Item.Sound.empty()) {
        const uint16_t type = SameText(ext, ".avi") ? PptType::ExAviMovie : PptType::ExMciMovie;
        return PptRecordBytes(0xF, 0, type, PptRecordBytes(0xF, 0, PptType::ExVideo, mediaAtom + PptTextRecord(0, Item.Link)));
    }
    // The sound takes its object's id where that is free: LibreOffice looks an embedded sound up by
    // the object's id.
    const uint32_t soundId = SoundSeed = std::max(SoundSeed + 1, ObjectId);
    Sounds += PptRecordBytes(0xF, 0, PptType::Sound,
                             PptTextRecord(0, Item.Name) + PptTextRecord(1, ext) +
                                 PptTextRecord(2, std::to_string(soundId)) + PptRecordBytes(0, 0, PptType::SoundData, Item.Sound));
    return PptRecordBytes(0xF, 0, PptType::ExWavAudioEmbedded,
                          mediaAtom + PptRecordBytes(1, 1, PptType::ExWavAudioEmbeddedAtom,
                                                     PptBytes32(soundId) + PptBytes32(WavDuration(Item.Sound))));
}

std::optional<TztPptRecord> Below(const TztPptRecords& Records, std::optional<TztPptRecord> From,
                                  std::initializer_list<uint16_t> Types)
{
    for (const uint16_t type : Types)
        From = From ? Records.Child(*From, type) : std::nullopt;
    return From;
}

// Puts the posters of Media into the drawing group's picture store (edited in Document's copy
// Edit of the document record), their pictures into the "Pictures" stream; the same picture is
// stored once. Returns each item's picture number in the store (from 1), 0 for none.
std::vector<uint32_t> StorePosters(TztPptDocument& Document, TztPptObjectEdit& Edit, const std::vector<TztPptMedia>& Media)
{
    const TztPptRecords& records = Document.Records();
    const TztPptRecord& root = records.DocumentRecord();
    const std::optional<TztPptRecord> drawingGroup = records.Child(root, PptType::PPDrawingGroup);
    const std::optional<TztPptRecord> groupContainer = Below(records, drawingGroup, {PptType::DggContainer});
    const std::optional<TztPptRecord> group = Below(records, groupContainer, {PptType::Dgg});
    const std::optional<TztPptRecord> store = Below(records, groupContainer, {PptType::BStoreContainer});
    std::vector<uint32_t> numbers(Media.size(), 0);
    if (!group)
        return numbers;
    // Counted, not taken from the store's header: LibreOffice writes an empty store that says 1.
    uint32_t stored = 0;
    if (store)
        for (const TztPptRecord& entry : records.Children(*store))
            stored += entry.Type == PptType::Bse ? 1 : 0;
    struct TztStored {
        size_t Item;   // the first item showing it
        uint8_t Kind;
        uint32_t Size, Offset, Uses;
    };
    std::vector<TztStored> added;
    std::map<std::string, uint32_t> byId; // picture id -> its number
    for (size_t i = 0; i < Media.size(); ++i) {
        const uint8_t kind = PictureKind(Media[i].Poster);
        if (kind == 0)
            continue;
        const auto known = byId.find(PictureId(Media[i].Poster));
        if (known != byId.end()) {
            numbers[i] = known->second;
            ++added[known->second - stored - 1].Uses;
            continue;
        }
        const std::string record = PictureRecord(Media[i].Poster, kind);
        added.push_back({i, kind, static_cast<uint32_t>(record.size()), Document.AppendPicture(record), 1});
        numbers[i] = stored + static_cast<uint32_t>(added.size());
        byId[PictureId(Media[i].Poster)] = numbers[i];
    }
    if (added.empty())
        return numbers;
    std::string entries;
    for (const TztStored& picture : added)
        entries += StoreEntry(Media[picture.Item].Poster, picture.Kind, picture.Size, picture.Offset, picture.Uses);
    constexpr uint16_t StoreVersion = 0xF;
    const auto count = static_cast<uint32_t>(stored + added.size());
    if (store) {
        Edit.Set32(store->Start(), StoreVersion | count << 4 | uint32_t{PptType::BStoreContainer} << 16);
        Edit.Insert({root, *drawingGroup, *groupContainer, *store}, store->Offset + store->Length, entries);
    } else {
        Edit.Insert({root, *drawingGroup, *groupContainer}, group->Offset + group->Length,
                    PptRecordBytes(StoreVersion, static_cast<uint16_t>(count), PptType::BStoreContainer, entries));
    }
    return numbers;
}

// Adds an external object for each item of Media to the document's list (and each embedded sound
// to its sound collection), edited in Edit, a copy of the document record; a list the document
// does not have yet is made where the format puts it. Returns the objects' ids.
std::vector<uint32_t> AddObjects(const TztPptRecords& Records, TztPptObjectEdit& Edit, const std::vector<TztPptMedia>& Media)
{
    const TztPptRecord& root = Records.DocumentRecord();
    const std::optional<TztPptRecord> sounds = Records.Child(root, PptType::SoundCollection);
    const std::optional<TztPptRecord> soundAtom = Below(Records, sounds, {PptType::SoundCollectionAtom});
    uint32_t objectSeed = ExObjectSeed(Records);
    uint32_t soundSeed = soundAtom ? Records.Number(*soundAtom, 0, 4) : 0;
    std::vector<uint32_t> objectIds;
    std::string objects, soundEntries;
    for (const TztPptMedia& item : Media) {
        objectIds.push_back(++objectSeed);
        objects += MediaObject(item, objectIds.back(), soundSeed, soundEntries);
    }
    const std::optional<TztPptRecord> documentAtom = Records.Child(root, PptType::DocumentAtom);
    const size_t afterAtom = documentAtom ? documentAtom->Offset + documentAtom->Length : root.Offset;
    AddExObjects(Records, Edit, objects, objectSeed);
    if (sounds && !soundEntries.empty()) {
        if (soundAtom)
            Edit.Set32(soundAtom->Offset, soundSeed);
        Edit.Insert({root, *sounds}, sounds->Offset + sounds->Length, soundEntries);
    } else if (!soundEntries.empty()) {
        const std::optional<TztPptRecord> environment = Records.Child(root, PptType::Environment);
        Edit.Insert({root}, environment ? environment->Offset + environment->Length : afterAtom,
                        PptRecordBytes(0xF, SoundCollectionInstance, PptType::SoundCollection,
                                       PptRecordBytes(0, 0, PptType::SoundCollectionAtom, PptBytes32(soundSeed)) +
                                           soundEntries));
    }
    return objectIds;
}

// Adds a frame for each item of Media at the end of its slide's drawing, with the next shape ids of
// the drawing's cluster; the drawing group (in Edit, a copy of the document record) learns of the
// ids taken. Returns the changed slides by their persist ids.
std::map<uint32_t, std::string> AddFrames(const TztPptRecords& Records, TztPptObjectEdit& Edit,
                                          const std::vector<TztPptMedia>& Media, const std::vector<uint32_t>& ObjectIds,
                                          const std::vector<uint32_t>& Pictures)
{
    const std::optional<TztPptRecord> group =
        Below(Records, Records.DocumentRecord(), {PptType::PPDrawingGroup, PptType::DggContainer, PptType::Dgg});
    uint32_t highestShape = group ? Records.Number(*group, 0, 4) : 0;
    uint32_t savedShapes = group ? Records.Number(*group, 8, 4) : 0;
    std::map<size_t, std::vector<size_t>> bySlide;
    for (size_t i = 0; i < Media.size(); ++i)
        bySlide[Media[i].Slide].push_back(i);
    const std::vector<uint32_t> slideIds = Records.SlideIds(0);
    std::map<uint32_t, std::string> changed;
    for (const auto& [slide, items] : bySlide) {
        const std::optional<TztPptRecord> container = slide < slideIds.size() ? Records.Persist(slideIds[slide]) : std::nullopt;
        if (!container || container->Type != PptType::Slide)
            throw std::runtime_error("the written file has no slide " + std::to_string(slide + 1));
        const std::optional<TztPptRecord> drawing = Below(Records, container, {PptType::PPDrawing});
        const std::optional<TztPptRecord> shapes = Below(Records, drawing, {PptType::DgContainer});
        const std::optional<TztPptRecord> dg = Below(Records, shapes, {PptType::Dg});
        const std::optional<TztPptRecord> tree = Below(Records, shapes, {PptType::SpgrContainer});
        if (!dg || !tree)
            throw std::runtime_error("slide " + std::to_string(slide + 1) + " of the written file has no drawing");
        uint32_t count = Records.Number(*dg, 0, 4);
        uint32_t last = Records.Number(*dg, 4, 4);
        const uint32_t cluster = last / ClusterSize;
        std::string added;
        for (const size_t item : items) {
            if (++last / ClusterSize != cluster)
                throw std::runtime_error("slide " + std::to_string(slide + 1) + " of the written file has no shape id left");
            ++count;
            added += MediaShape(last, Media[item], ObjectIds[item], Pictures[item]);
        }
        TztPptObjectEdit edit(Records, *container);
        edit.Set32(dg->Offset, count);
        edit.Set32(dg->Offset + 4, last);
        edit.Insert({*container, *drawing, *shapes, *tree}, tree->Offset + tree->Length, added);
        changed[slideIds[slide]] = edit.Bytes();
        if (!group)
            continue;
        // The cluster's entry (cluster n is the n-th after the group's own fields) counts one past its last id.
        const size_t entry = 16 + (size_t{cluster} - 1) * 8;
        if (cluster >= 1 && entry + 8 <= group->Length)
            Edit.Set32(group->Offset + entry + 4, std::max(Records.Number(*group, entry + 4, 4), last % ClusterSize + 1));
        highestShape = std::max(highestShape, last + 1);
        savedShapes += static_cast<uint32_t>(items.size());
    }
    if (group) {
        Edit.Set32(group->Offset, highestShape);
        Edit.Set32(group->Offset + 8, savedShapes);
    }
    return changed;
}

} // namespace

bool IsWavBytes(const std::string& Bytes)
{
    return Bytes.size() >= 12 && Bytes.compare(0, 4, "RIFF") == 0 && Bytes.compare(8, 4, "WAVE") == 0;
}

uint32_t WavDuration(const std::string& Wav)
{
    const auto number = [&](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4 && at + i < Wav.size(); ++i)
            value |= static_cast<uint32_t>(static_cast<unsigned char>(Wav[at + i])) << (8 * i);
        return value;
    };
    if (!IsWavBytes(Wav))
        return 0;
    uint32_t byteRate = 0;
    for (size_t at = 12; at + 8 <= Wav.size();) {
        const uint32_t size = number(at + 4);
        if (Wav.compare(at, 4, "fmt ") == 0 && size >= 12)
            byteRate = number(at + 16);
        else if (Wav.compare(at, 4, "data") == 0)
            return byteRate == 0 ? 0 : static_cast<uint32_t>(std::min<uint64_t>(uint64_t{size} * 1000 / byteRate, INT32_MAX));
        at += 8 + uint64_t{size} + (size & 1);
    }
    return 0;
}

void AddPptMedia(TztPptDocument& Document, const std::vector<TztPptMedia>& Media)
{
    if (Media.empty())
        return;
    const TztPptRecords& records = Document.Records();
    TztPptObjectEdit document(records, records.DocumentRecord());
    const std::vector<uint32_t> objectIds = AddObjects(records, document, Media);
    const std::vector<uint32_t> pictures = StorePosters(Document, document, Media);
    std::map<uint32_t, std::string> changed = AddFrames(records, document, Media, objectIds, pictures);
    changed[records.Number(records.LastEdit(), 16, 4)] = document.Bytes();
    Document.AppendEdit(changed);
}
