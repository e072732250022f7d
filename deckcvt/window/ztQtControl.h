#pragma once
// A window control seen by the option store: its name, its hint (the bound property's name)
// and its tag are the widget's objectName and its dynamic properties "Hint" and "Tag"; its
// published properties are the widget's Qt properties of kind bool, int and string, named
// with a capital first letter ("text" is "Text", "checked" is "Checked").
#include "deckcvt/base/ztControl.h"
#include "deckcvt/window/ztQtText.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <string>
#include <utility>

class TztQtControl : public TztBoundControl {
public:
    // With a non-empty hint the widget's "Hint" property is set to it. A widget without a
    // "Tag" property starts with Tag -1 (no adapter yet).
    explicit TztQtControl(QWidget* widget, const QString& hint = QString());

    std::string Name() const override;
    std::string Hint() const override;
    int Tag() const override;
    void SetTag(int tag) override;
    std::vector<TztPropInfo> PublishedProperties() const override;
    std::string ReadProperty(const std::string& name) const override;
    void WriteProperty(const std::string& name, const std::string& value) override;

    QWidget* Widget() const { return widget_; }

private:
    QPointer<QWidget> widget_;
    std::map<std::string, std::pair<QString, std::string>> written_; // by property: shown text, bytes
};
