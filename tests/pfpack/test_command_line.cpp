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
        {{}, Mode::Window, TztPackageKind::Ppt2003, 4},
        {{"--help"}, Mode::Help, TztPackageKind::Ppt2003, 4},
        {{"--source", "a b.pptx", "--output", "o.exe"}, Mode::Unattended, TztPackageKind::Ppt2003, 4},
        {{"--output", "o.exe", "--kind", "2007", "--level", "10", "--source", "a b.pptx"}, Mode::Unattended,
         TztPackageKind::Ppt2007, 10},
        {{"--source", "a b.pptx", "--output", "o.exe", "--level", "0", "--kind", "2003"}, Mode::Unattended,
         TztPackageKind::Ppt2003, 0},
        {{"--source", "a b.pptx"}, Mode::Invalid, TztPackageKind::Ppt2003, 4},
        {{"--source", "a.ppt", "--output"}, Mode::Invalid, TztPackageKind::Ppt2003, 4},
        {{"--source", "a.ppt", "--output", "o", "--kind", "2010"}, Mode::Invalid, TztPackageKind::Ppt2003, 4},
        {{"--source", "a.ppt", "--output", "o", "--level", "11"}, Mode::Invalid, TztPackageKind::Ppt2003, 4},
        {{"--source", "a.ppt", "--output", "o", "--level", "4x"}, Mode::Invalid, TztPackageKind::Ppt2003, 4},
        {{"--source", "a.ppt", "--output", "o", "--level", "-1"}, Mode::Invalid, TztPackageKind::Ppt2003, 4},
        {{"/home/u/a.ppt"}, Mode::Invalid, TztPackageKind::Ppt2003, 4},
        {{"--help", "--source", "a.ppt"}, Mode::Invalid, TztPackageKind::Ppt2003, 4},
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
