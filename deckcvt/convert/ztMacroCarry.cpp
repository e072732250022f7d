#include "deckcvt/convert/ztMacroCarry.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/convert/ztOpenXmlParts.h"
#include "deckcvt/convert/ztPptDocument.h"
#include "deckcvt/convert/ztVbaProject.h"
#include "platform/ztNames.h"

#include <memory>
#include <stdexcept>

namespace {

constexpr uint64_t MaxProject = 256ull << 20;
const char* const NotKept = "The macros were not kept: ";

// An error text without its closing full stop, to stand inside a sentence.
std::string Clause(std::string Text)
{
    if (!Text.empty() && Text.back() == '.')
        Text.pop_back();
    return Text;
}

bool HasExt(const std::string& Path, const char* Ext)
{
    return SameText(ExtractFileExt(Path), Ext);
}

// The VBA project of a PowerPoint 97-2003 source; empty when it has none or is not such a file.
// Throws std::runtime_error when its reference to a project leads nowhere.
std::string ProjectOfPpt(const std::string& Source)
{
    std::unique_ptr<TztPptDocument> document;
    try {
        document = std::make_unique<TztPptDocument>(Source);
    } catch (const std::runtime_error&) {
        return std::string(); // not a file whose records lead to a project; the engine read it its own way
    }
    return document->VbaProject();
}

// The VBA project of an Open XML source; empty when it has none or is no package.
std::string ProjectOfPackage(const std::string& Source)
{
    const TztZipPackage package(Source);
    if (!package.Valid())
        return std::string();
    std::string part;
    try {
        part = OpenXml::VbaProjectPart(package);
    } catch (const std::runtime_error&) {
        return std::string();
    }
    return part.empty() || !package.Has(part) ? std::string() : package.Read(part, MaxProject);
}

// Makes the written package hold Project (when it is not empty) as its only VBA project and
// gives its main part the matching content type; without a project, whatever the engine wrote
// in its place is removed.
void SetPackageProject(const std::string& Written, const std::string& Project)
{
    TztZipPackage package(Written, true);
    std::string main;
    pugi::xml_document types, rels;
    try {
        main = OpenXml::MainPart(package);
        types = OpenXml::ReadXml(package, OpenXml::ContentTypesPart);
        rels = OpenXml::ReadRelationships(package, main);
    } catch (const std::runtime_error&) {
        return; // a package this damaged is the written-file check's to report
    }
    pugi::xml_node relation = OpenXml::FindRelationship(rels, OpenXml::VbaProjectRelation);
    const std::string part = relation ? OpenXml::ResolveTarget(main, relation.attribute("Target").value())
                                      : ExtractFilePath(main) + "vbaProject.bin";
    const std::string mainType = Project.empty() ? OpenXml::PresentationType : OpenXml::MacroPresentationType;
    const std::string oldType = OpenXml::ContentType(types, main);
    if (oldType != OpenXml::PresentationType && oldType != OpenXml::MacroPresentationType)
        return; // not a presentation: the written-file check says so
    if (Project.empty() && !relation && !package.Has(part) && oldType == mainType)
        return; // nothing of a project there, and not marked macro-enabled
    if (Project.empty()) {
        package.Remove(part);
        OpenXml::SetContentType(types, part, "");
        if (relation)
            rels.document_element().remove_child(relation);
    } else {
        package.Replace(part, Project);
        OpenXml::SetContentType(types, part, OpenXml::VbaProjectType);
        if (!relation) {
            relation = rels.document_element().append_child("Relationship");
            relation.append_attribute("Id") = "rIdVbaProject";
            relation.append_attribute("Type") = OpenXml::VbaProjectRelation;
            relation.append_attribute("Target") = ExtractFileName(part).c_str();
        }
    }
    OpenXml::SetContentType(types, main, mainType);
    OpenXml::WriteXml(package, OpenXml::ContentTypesPart, types);
    OpenXml::WriteXml(package, OpenXml::RelationshipsPart(main), rels);
    package.Save();
}

std::vector<std::string> IntoPackage(const std::string& Source, const std::string& Written)
{
    std::vector<std::string> notes;
    std::string project;
    try {
        project = ProjectOfPpt(Source);
    } catch (const std::runtime_error& error) {
        notes.push_back(NotKept + std::string("the source's VBA project cannot be found (") + error.what() + ").");
    }
    if (!project.empty()) {
        const TztVbaProject check(project);
        if (!check.Valid()) {
            notes.push_back(NotKept + std::string("the source's VBA project is damaged (") + check.Problem() + ").");
            project.clear();
        }
    }
    try {
        SetPackageProject(Written, project);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string("The macros could not be written: ") + error.what());
    }
    return notes;
}

std::vector<std::string> IntoPpt(const std::string& Source, const std::string& Written)
{
    std::string project;
    try {
        project = ProjectOfPackage(Source);
    } catch (const std::runtime_error& error) {
        return {NotKept + std::string("the source's VBA project cannot be read (") + error.what() + ")."};
    }
    if (project.empty())
        return {};
    const TztVbaProject check(project);
    if (!check.Valid())
        return {NotKept + std::string("the source's VBA project is damaged (") + check.Problem() + ")."};
    try {
        TztPptDocument document(Written);
        document.SetVbaProject(project);
        document.Save(Written);
    } catch (const std::runtime_error& error) {
        return {NotKept + std::string("the written file could not take the project (") + Clause(error.what()) + ")."};
    }
    return {};
}

} // namespace

std::vector<std::string> CarryMacros(const std::string& Source, const std::string& WrittenTarget)
{
    if (HasExt(WrittenTarget, ".pptm"))
        return IntoPackage(Source, WrittenTarget);
    if (HasExt(WrittenTarget, ".ppt"))
        return IntoPpt(Source, WrittenTarget);
    // A ".pptx" holds no macros: a source that has them loses them by the user's choice of format.
    try {
        if (!ProjectOfPpt(Source).empty())
            return {NotKept + std::string("a .pptx file cannot hold them (the option MacroEnabled makes a .pptm).")};
    } catch (const std::runtime_error&) {
        // A reference that leads nowhere is no project to lose.
    }
    return {};
}
