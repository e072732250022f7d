#include "deckcvt/base/ztProject.h"
#include "deckcvt/window/ztFormBase.h"
#include "deckcvt/window/ztQtControl.h"
#include "deckcvt/window/ztQtDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

class QtAdapterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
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

TEST_F(QtAdapterTest, ControlsBindThroughTheirNameHintAndTag)
{
    QLineEdit source;
    source.setObjectName("eSource");
    QCheckBox subdir;
    subdir.setObjectName("cSubdir");
    TztQtControl sourceControl(&source, "Text");
    TztQtControl subdirControl(&subdir, "Checked");
    EXPECT_EQ(sourceControl.Tag(), -1);

    TztProject project;
    project.BindControl(sourceControl);
    project.BindControl(subdirControl);
    project.SetText("Source=/in/*.ppt?\r\nSubdir=true\r\n");
    project.PushToControls();
    EXPECT_EQ(source.text(), "/in/*.ppt?");
    EXPECT_TRUE(subdir.isChecked());
    EXPECT_GT(subdir.property("Tag").toInt(), 0);

    source.setText("");
    subdir.setChecked(false);
    project.PullFromControls();
    EXPECT_EQ(project.Lines(), std::vector<std::string>{"Subdir=False"});

    project.SetText("Subdir=maybe\r\n");
    subdir.setChecked(true);
    project.PushToControls();
    EXPECT_TRUE(subdir.isChecked()) << "a text that is no value name leaves the box alone";
    project.SetText("");
    project.PushToControls();
    EXPECT_FALSE(subdir.isChecked()) << "the empty text stands for False";

    project.ReleaseBindings();
    EXPECT_EQ(subdir.property("Tag").toInt(), -1);
}

TEST_F(QtAdapterTest, PublishedPropertiesAndBadValues)
{
    QLineEdit edit;
    TztQtControl control(&edit);
    bool hasText = false, hasEnabled = false, hasMaxLength = false;
    for (const auto& prop : control.PublishedProperties()) {
        hasText |= prop.Name == "Text" && prop.Kind == TztPropKind::Text;
        hasEnabled |= prop.Name == "Enabled" && prop.Kind == TztPropKind::Enumeration;
        hasMaxLength |= prop.Name == "MaxLength" && prop.Kind == TztPropKind::Integer;
    }
    EXPECT_TRUE(hasText && hasEnabled && hasMaxLength);

    TztPropList list(control);
    list.SetPropText("MaxLength", "12");
    EXPECT_EQ(edit.maxLength(), 12);
    list.SetPropText("MaxLength", "twelve");
    EXPECT_EQ(list.GetPropText("maxlength"), "12");
    list.SetPropText("Enabled", "FALSE");
    EXPECT_FALSE(edit.isEnabled());
    EXPECT_EQ(list.GetPropText("Nothing"), "");
    list.SetPropText("Nothing", "x");
}

TEST_F(QtAdapterTest, TextTheStoreWroteReadsBackAsTheSameBytes)
{
    QLineEdit edit;
    TztQtControl control(&edit);
    const std::string latin1Name = "/srv/d\xe9" "cks/caf\xe9/*.ppt"; // not valid UTF-8
    control.WriteProperty("Text", latin1Name);
    EXPECT_EQ(control.ReadProperty("Text"), latin1Name) << "unchanged text keeps its bytes";
    edit.setText("/srv/typed/*.ppt");
    EXPECT_EQ(control.ReadProperty("Text"), "/srv/typed/*.ppt") << "typed text is read as typed";
}

TEST_F(QtAdapterTest, BaseFormHasTheCommonSize)
{
    TztFrmBase form;
    EXPECT_EQ(form.size(), QSize(800, 600));
}

} // namespace
