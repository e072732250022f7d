#pragma once
// Shared pieces of the core tests: a temporary folder holding the program, the globals App
// and Project with the product profile filled in, and a fake bound control.
#include "deckcvt/base/ztBase.h"
#include "deckcvt/base/ztControl.h"
#include "deckcvt/base/ztProject.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path_; } // without a trailing "/"

private:
    std::string path_;
};

// Fills the product profile the way the product's start-up step does.
void FillTestProfile(TztProject& project);

// A control with a text property "Text" and a boolean property "Checked".
class FakeControl : public TztBoundControl {
public:
    FakeControl(std::string name, std::string hint) : name_(std::move(name)), hint_(std::move(hint)) {}
    std::string Name() const override { return name_; }
    std::string Hint() const override { return hint_; }
    int Tag() const override { return tag_; }
    void SetTag(int tag) override { tag_ = tag; }
    std::vector<TztPropInfo> PublishedProperties() const override
    {
        return {{"Text", TztPropKind::Text, {}},
                {"Checked", TztPropKind::Enumeration, {"False", "True"}},
                {"Width", TztPropKind::Integer, {}}};
    }
    std::string ReadProperty(const std::string& name) const override { return values.at(name); }
    void WriteProperty(const std::string& name, const std::string& value) override
    {
        if (name == "Width" && value.find_first_not_of("0123456789") != std::string::npos)
            throw std::invalid_argument("not a number");
        values[name] = value;
    }

    std::map<std::string, std::string> values{{"Text", ""}, {"Checked", "False"}, {"Width", "10"}};

private:
    std::string name_;
    std::string hint_;
    int tag_ = -1;
};

// The three controls the main window binds, in its order.
struct BoundControls {
    FakeControl source{"eSource", "Text"};
    FakeControl subdir{"cSubdir", "Checked"};
    FakeControl target{"eTarget", "Text"};
    void BindTo(TztProject& project)
    {
        project.BindControl(source);
        project.BindControl(subdir);
        project.BindControl(target);
    }
};

// App in a temporary folder ("<tmp>/deckcvt"), Project with the profile, no argument.
class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override { Start(""); }
    void TearDown() override { Stop(); }
    // Restarts App and Project as if the program had been started with firstParam.
    void Start(const std::string& firstParam);
    void Stop();
    std::string File(const std::string& name) const { return dir.Path() + "/" + name; }

    TempDir dir;
    BoundControls controls; // outlives Project, as the windows do
};
