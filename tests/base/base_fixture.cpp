/*
 * Sets up what the core tests share: a fresh temporary folder, a filled-in product profile, and
 * the globals App and Project. Start builds App before Project and Stop deletes them in reverse,
 * so a test that starts again calls Stop first or the old pair leaks.
 */
#include "base_fixture.h"

#include <cstdlib>
#include <filesystem>

TempDir::TempDir()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zt-base-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // Passing an error_code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void FillTestProfile(TztProductProfile& profile)
{
    profile.SourceMask = "*.ppt?";
    profile.SourceFilter = "PowerPoint File (*.ppt;*.pptx)|*.ppt;*.pptx";
    profile.TargetExt = ".ppt";
    profile.OpenXmlExt = ".pptx";
    profile.MacroExt = ".pptm";
    profile.ProductId = "deckcvt";
    profile.ProjectExt = ".batch-" + profile.ProductId;
    profile.ProjectFilter = "Slidewright Project|*" + profile.ProjectExt;
    profile.ProductTitle = "Slidewright Converter";
    profile.ProductVersion = "2010.2.515.1416";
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
