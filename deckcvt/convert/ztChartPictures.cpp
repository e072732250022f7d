#include "deckcvt/convert/ztChartPictures.h"

#include "deckcvt/convert/ztPptObjectEdit.h"
#include "platform/ztCompoundFile.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace {

// The storage of an OLE object is one of the engine's charts: its "\1CompObj" stream names the
// engine's chart document as the object's type.
bool IsEngineChart(const std::string& Storage)
{
    const TztCompoundFile file = TztCompoundFile::FromBytes(Storage);
    const std::string head = file.Valid() ? file.StreamHead("\x01" "CompObj", 256) : std::string();
    // The header (28 bytes: version, class id) and the type's length, then the type's name.
    constexpr size_t TypeAt = 32;
    return head.size() > TypeAt && head.compare(TypeAt, 25, "LibreOffice.ChartDocument") == 0;
}

// The ids of the external objects that are the engine's charts, with their records in the list.
std::map<uint32_t, TztPptRecord> EngineCharts(const TztPptRecords& Records, const TztPptRecord& List)
{
    std::map<uint32_t, TztPptRecord> charts;
    for (const TztPptRecord& object : Records.Children(List)) {
        if (object.Type != PptType::ExOleEmbed)
            continue;
        const std::optional<TztPptRecord> atom = Records.Child(object, PptType::ExOleObjAtom);
        const std::optional<TztPptRecord> storage = atom ? Records.Persist(Records.Number(*atom, 16, 4)) : std::nullopt;
        if (!storage || storage->Type != PptType::ExOleObjStg)
            continue;
        try {
            if (IsEngineChart(Records.StorageData(*storage)))
                charts.emplace(Records.Number(*atom, 8, 4), object);
        } catch (const std::runtime_error&) {
            // A storage that does not unpack is no chart of the engine's.
        }
    }
    return charts;
}

// Opt without the property Id; its complex data, which follows the properties, stays as it is.
std::string WithoutProperty(const TztPptRecords& Records, const TztPptRecord& Opt, uint16_t Id)
{
    std::string properties;
    uint16_t kept = 0;
    size_t at = 0;
    for (uint16_t i = 0; i < Opt.Instance && at + 6 <= Opt.Length; ++i, at += 6) {
        if ((Records.Number(Opt, at, 2) & 0x3FFF) == Id)
            continue;
        properties += Records.Stream().substr(Opt.Offset + at, 6);
        ++kept;
    }
    return PptRecordBytes(Opt.Version, kept, Opt.Type, properties + Records.Stream().substr(Opt.Offset + at, Opt.Length - at));
}

// Makes the shape Shape (with Around, the containers that hold it) a plain picture when it shows
// one of Charts, and adds that chart's id to Turned; returns whether it did.
bool ShapeToPicture(const TztPptRecords& Records, TztPptObjectEdit& Edit, std::vector<TztPptRecord> Around,
                    const TztPptRecord& Shape, const std::map<uint32_t, TztPptRecord>& Charts, std::set<uint32_t>& Turned)
{
    const std::optional<TztPptRecord> data = Records.Child(Shape, PptType::ClientData);
    const std::optional<TztPptRecord> ref = data ? Records.Child(*data, PptType::ExObjRefAtom) : std::nullopt;
    const std::optional<TztPptRecord> sp = Records.Child(Shape, PptType::Sp);
    const std::optional<TztPptRecord> opt = Records.Child(Shape, PptType::Opt);
    // Only a shape that shows the chart's picture can become that picture.
    if (!ref || !sp || !opt || !Charts.count(Records.Number(*ref, 0, 4)) || Records.Property(*opt, PptShape::Picture).value_or(0) == 0)
        return false;
    Turned.insert(Records.Number(*ref, 0, 4));
    Around.push_back(Shape);
    Edit.Set32(sp->Offset + 4, Records.Number(*sp, 4, 4) & ~PptShape::OleFlag);
    Edit.Replace(Around, *opt, WithoutProperty(Records, *opt, PptShape::OlePictureId));
    if (Records.Children(*data).size() == 1) {
        Edit.Replace(Around, *data, std::string());
    } else {
        Around.push_back(*data);
        Edit.Replace(Around, *ref, std::string());
    }
    return true;
}

// The slide Slide anew with its shapes that show one of Charts made pictures (their ids added to
// Turned); none when it has none.
std::optional<std::string> SlideWithPictures(const TztPptRecords& Records, const TztPptRecord& Slide,
                                             const std::map<uint32_t, TztPptRecord>& Charts, std::set<uint32_t>& Turned)
{
    TztPptObjectEdit edit(Records, Slide);
    int changed = 0;
    // Depth first, with the containers on the way down: a chart may sit in a group.
    constexpr size_t MaxDepth = 64;
    const std::function<void(std::vector<TztPptRecord>&)> visit = [&](std::vector<TztPptRecord>& path) {
        for (const TztPptRecord& child : Records.Children(path.back())) {
            if (!child.IsContainer() || path.size() > MaxDepth)
                continue;
            if (child.Type == PptType::SpContainer && ShapeToPicture(Records, edit, path, child, Charts, Turned)) {
                ++changed;
                continue;
            }
            path.push_back(child);
            visit(path);
            path.pop_back();
        }
    };
    std::vector<TztPptRecord> path{Slide};
    visit(path);
    return changed ? std::optional<std::string>(edit.Bytes()) : std::nullopt;
}

} // namespace

int ChartsToPictures(TztPptDocument& Document)
{
    const TztPptRecords& records = Document.Records();
    const TztPptRecord& root = records.DocumentRecord();
    const std::optional<TztPptRecord> list = records.Child(root, PptType::ExObjList);
    const std::map<uint32_t, TztPptRecord> charts = list ? EngineCharts(records, *list) : std::map<uint32_t, TztPptRecord>();
    if (charts.empty())
        return 0;
    std::map<uint32_t, std::string> changed;
    std::set<uint32_t> turned;
    for (const uint32_t id : records.SlideIds(0)) {
        const std::optional<TztPptRecord> slide = records.Persist(id);
        if (!slide || slide->Type != PptType::Slide)
            continue;
        if (std::optional<std::string> bytes = SlideWithPictures(records, *slide, charts, turned))
            changed[id] = std::move(*bytes);
    }
    if (turned.empty())
        return 0;
    // The objects no shape shows any more leave the list; its seed of ids stays, so no id is handed
    // out twice.
    TztPptObjectEdit document(records, root);
    for (const uint32_t id : turned)
        document.Replace({root, *list}, charts.at(id), std::string());
    changed[records.Number(records.LastEdit(), 16, 4)] = document.Bytes();
    Document.AppendEdit(changed);
    return static_cast<int>(turned.size());
}

std::vector<std::string> CarryChartsAsPictures(const std::string& Written, const std::string&)
{
    try {
        TztPptDocument document(Written);
        if (ChartsToPictures(document) > 0)
            document.Save(Written);
    } catch (const std::runtime_error&) {
        // Left as the engine wrote it, its charts still show their pictures.
    }
    return {};
}
