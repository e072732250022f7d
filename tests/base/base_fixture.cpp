#include "base_fixture.h"

#include <cstdlib>
#include <filesystem>

TempDir::TempDir()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zt-base-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void FillTestProfile(TztProject& project)
{
    project.SourceMask = "*.ppt?";
    project.SourceFilter = "PowerPoint File (*.ppt;*.pptx)|*.ppt;*.pptx";
    project.TargetExt = ".ppt";
    project.OpenXmlExt = ".pptx";
    project.MacroExt = ".pptm";
    project.ProductId = "deckcvt";
    project.ProjectExt = ".batch-" + project.ProductId;
    project.ProjectFilter = "Slidewright Project|*" + project.ProjectExt;
    project.ProductTitle = "Slidewright Converter";
    project.ProductVersion = "2010.2.515.1416";
}

void ProjectTest::Start(const std::string& firstParam)
{
    App = new TztApp(dir.Path() + "/deckcvt", firstParam);
    Project = new TztProject();
    FillTestProfile(*Project);
}

void ProjectTest::Stop()
{
    delete Project;
    Project = nullptr;
    delete App;
    App = nullptr;
}
