#pragma once
// What the option store needs of a window control bound to it. The window implements this
// over its real controls; the store never sees the widget toolkit.
#include <string>
#include <vector>

enum class TztPropKind { Text, Integer, Enumeration };

struct TztPropInfo {
    std::string Name;
    TztPropKind Kind;
    std::vector<std::string> ValueNames; // Enumeration only, in value order ("False", "True")
};

class TztBoundControl {
public:
    virtual ~TztBoundControl() = default;
    virtual std::string Name() const = 0; // e.g. "eSource": the option key is the name without its first letter
    virtual std::string Hint() const = 0; // names the bound property, e.g. "Text" or "Checked"
    virtual int Tag() const = 0;          // 0 or less: no adapter yet
    virtual void SetTag(int tag) = 0;
    virtual std::vector<TztPropInfo> PublishedProperties() const = 0;
    // Reads a property: its text, its number, or the name of its enumeration value.
    virtual std::string ReadProperty(const std::string& name) const = 0;
    // Writes a property from the same forms; throws when the value does not fit.
    virtual void WriteProperty(const std::string& name, const std::string& value) = 0;
};
