/*
 * Checks the small Qt adapters: filter text turned into Qt name filters, a path edit that keeps
 * the bytes of a file name, and the size of the base form.
 */
#include "deckcvt/window/ztFormBase.h"
#include "deckcvt/window/ztPathEdit.h"
#include "deckcvt/window/ztQtDialogs.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

class QtAdapterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps references to argc and argv, so they must live as long as it does;
        // locals would dangle once this function returns.
        static int argc = 1;
        static char name[] = "test_window";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
    }
};

TEST_F(QtAdapterTest, FilterTextBecomesQtNameFilters)
{
    const struct {
        const char* filter;
        QStringList expected;
    } cases[] = {
        {"Desc|*.a;*.b|Desc2|*.c", {"Desc (*.a *.b)", "Desc2 (*.c)"}},
        {"Slidewright Project|*.batch-deckcvt|PowerPoint File (*.ppt;*.pptx)|*.ppt;*.pptx",
         {"Slidewright Project (*.batch-deckcvt)", "PowerPoint File (*.ppt;*.pptx) (*.ppt *.pptx)"}},
        {"", {}},
        {"Dangling description", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtNameFilters(c.filter), c.expected) << c.filter;
}

TEST_F(QtAdapterTest, APathSetReadsBackAsTheSameBytes)
{
    TztPathEdit edit;
    // The literal is split because c is a hex digit and would be read as part of the escape. A
    // plain round trip through QString would replace the lone \xe9 bytes.
    const std::string latin1Name = "/srv/d\xe9" "cks/caf\xe9/*.ppt"; // not valid UTF-8
    edit.SetPath(latin1Name);
    EXPECT_EQ(edit.Path(), latin1Name) << "unchanged text keeps its bytes";
    edit.setText("/srv/typed/*.ppt");
    EXPECT_EQ(edit.Path(), "/srv/typed/*.ppt") << "typed text is read as typed";
    edit.SetPath("");
    EXPECT_EQ(edit.Path(), "");
}

TEST_F(QtAdapterTest, BaseFormHasTheCommonSize)
{
    TztFrmBase form;
    EXPECT_EQ(form.size(), QSize(800, 600));
}

} // namespace
