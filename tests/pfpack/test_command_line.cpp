// The packer's command line: the window, the usage text and the unattended form.
#include "pfpack/ztPackCommandLine.h"

#include <gtest/gtest.h>

namespace {

using Mode = TztPackRequest::Mode;

TEST(PackCommandLine, ReadsEveryForm)
{
    const struct {
        std::vector<std::string> args;
        Mode mode;
        TztPackageKind kind;
        int level;
    } cases[] = {
        {.mode = Mode::Window, .kind = TztPackageKind::Ppt2003, .level = 4},
        {.args = {"--help"}, .mode = Mode::Help, .kind = TztPackageKind::Ppt2003, .level = 4},
        {.args = {"--source", "a b.pptx", "--output", "o.exe"}, .mode = Mode::Unattended,
         .kind = TztPackageKind::Ppt2003, .level = 4},
        {.args = {"--output", "o.exe", "--kind", "2007", "--level", "10", "--source", "a b.pptx"},
         .mode = Mode::Unattended, .kind = TztPackageKind::Ppt2007, .level = 10},
        {.args = {"--source", "a b.pptx", "--output", "o.exe", "--level", "0", "--kind", "2003"},
         .mode = Mode::Unattended, .kind = TztPackageKind::Ppt2003, .level = 0},
        {.args = {"--source", "a b.pptx"}, .mode = Mode::Invalid, .kind = TztPackageKind::Ppt2003, .level = 4},
        {.args = {"--source", "a.ppt", "--output"}, .mode = Mode::Invalid, .kind = TztPackageKind::Ppt2003,
         .level = 4},
        {.args = {"--source", "a.ppt", "--output", "o", "--kind", "2010"}, .mode = Mode::Invalid,
         .kind = TztPackageKind::Ppt2003, .level = 4},
        {.args = {"--source", "a.ppt", "--output", "o", "--level", "11"}, .mode = Mode::Invalid,
         .kind = TztPackageKind::Ppt2003, .level = 4},
        {.args = {"--source", "a.ppt", "--output", "o", "--level", "4x"}, .mode = Mode::Invalid,
         .kind = TztPackageKind::Ppt2003, .level = 4},
        {.args = {"--source", "a.ppt", "--output", "o", "--level", "-1"}, .mode = Mode::Invalid,
         .kind = TztPackageKind::Ppt2003, .level = 4},
        {.args = {"/home/u/a.ppt"}, .mode = Mode::Invalid, .kind = TztPackageKind::Ppt2003, .level = 4},
        {.args = {"--help", "--source", "a.ppt"}, .mode = Mode::Invalid, .kind = TztPackageKind::Ppt2003, .level = 4},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const TztPackRequest request = ParsePackCommandLine(c.args);
        EXPECT_EQ(request.Kind, c.mode);
        EXPECT_EQ(request.Error.empty(), c.mode != Mode::Invalid);
        if (c.mode != Mode::Unattended)
            continue;
        EXPECT_EQ(request.Settings.Source, "a b.pptx");
        EXPECT_EQ(request.Settings.Output, "o.exe");
        EXPECT_EQ(request.Settings.Kind, c.kind);
        EXPECT_EQ(request.Settings.Level, c.level);
    }
}

} // namespace
