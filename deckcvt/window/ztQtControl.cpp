/*
 * Wraps a widget so that its bool, int and string properties can be listed, read and written as
 * text by name. PublishedProperties lists them, and FindProperty resolves a name for both
 * ReadProperty and WriteProperty. WriteProperty also records the bytes of each text in written_,
 * from which ReadProperty can return them unchanged. Without a widget, reads give empty values or
 * a tag of -1, SetTag does nothing and WriteProperty throws.
 */
#include "deckcvt/window/ztQtControl.h"

#include <QMetaProperty>

#include <cctype>

#include <stdexcept>

namespace {

// Hint and tag are kept on the widget itself, so several wrappers of one widget share them. As
// dynamic properties they are not part of its meta-object and so do not show up in
// PublishedProperties.
const char* const kHint = "Hint";
const char* const kTag = "Tag";

// The switches below treat whatever is neither bool nor int as text, so a further type admitted
// here needs its own case in each of them.
bool IsPublishedType(int typeId)
{
    return typeId == QMetaType::Bool || typeId == QMetaType::Int || typeId == QMetaType::QString;
}

// The widget's readable and writable bool, int or string property of that name, any case.
QMetaProperty FindProperty(const QWidget* widget, const std::string& name)
{
    if (!widget)
        return QMetaProperty();
    const QMetaObject* meta = widget->metaObject();
    const QString wanted = QtText(name);
    // The meta-object lists inherited properties before the class's own, and the first match wins.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty prop = meta->property(i);
        if (prop.isReadable() && prop.isWritable() && IsPublishedType(prop.typeId()) &&
            QString::fromLatin1(prop.name()).compare(wanted, Qt::CaseInsensitive) == 0)
            return prop;
    }
    return QMetaProperty();
}

} // namespace

TztQtControl::TztQtControl(QWidget* widget, const QString& hint) : widget_(widget)
{
    if (!widget)
        return;
    if (!hint.isEmpty())
        widget->setProperty(kHint, hint);
    // Only a widget without a tag gets -1, so wrapping it again keeps a tag set earlier.
    if (!widget->property(kTag).isValid())
        widget->setProperty(kTag, -1);
}

std::string TztQtControl::Name() const
{
    return widget_ ? StdText(widget_->objectName()) : std::string();
}

std::string TztQtControl::Hint() const
{
    return widget_ ? StdText(widget_->property(kHint).toString()) : std::string();
}

int TztQtControl::Tag() const
{
    return widget_ ? widget_->property(kTag).toInt() : -1;
}

void TztQtControl::SetTag(int tag)
{
    if (widget_)
        widget_->setProperty(kTag, tag);
}

std::vector<TztPropInfo> TztQtControl::PublishedProperties() const
{
    std::vector<TztPropInfo> props;
    if (!widget_)
        return props;
    const QMetaObject* meta = widget_->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty prop = meta->property(i);
        if (!prop.isReadable() || !prop.isWritable() || !IsPublishedType(prop.typeId()))
            continue;
        std::string name = prop.name();
        // "windowTitle" is listed as "WindowTitle"; FindProperty ignores case, so the listed name
        // still finds it. The inner cast is needed because toupper is undefined for negative
        // values.
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        switch (prop.typeId()) {
        case QMetaType::Bool:
            // These names must match the words ReadProperty returns and WriteProperty accepts.
            props.push_back({name, TztPropKind::Enumeration, {"False", "True"}});
            break;
        case QMetaType::Int:
            props.push_back({name, TztPropKind::Integer, {}});
            break;
        default:
            props.push_back({name, TztPropKind::Text, {}});
            break;
        }
    }
    return props;
}

std::string TztQtControl::ReadProperty(const std::string& name) const
{
    const QMetaProperty prop = FindProperty(widget_, name);
    if (!prop.isValid())
        return std::string();
    const QVariant value = prop.read(widget_);
    switch (prop.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? "True" : "False";
    case QMetaType::Int:
        return std::to_string(value.toInt());
    default: {
        // Text the store wrote and nobody changed since reads back as the very bytes written,
        // also where they are not valid in the local encoding (a file name in another one).
        const auto written = written_.find(name);
        // The first part of the pair is the text as set, the second its original bytes. Any
        // difference from the current text means the bytes are out of date.
        if (written != written_.end() && written->second.first == value.toString())
            return written->second.second;
        return StdText(value.toString());
    }
    }
}

void TztQtControl::WriteProperty(const std::string& name, const std::string& value)
{
    const QMetaProperty prop = FindProperty(widget_, name);
    if (!prop.isValid())
        throw std::invalid_argument("The control has no property " + name);
    QVariant converted;
    switch (prop.typeId()) {
    case QMetaType::Bool:
        // The spelling is exact: "true" and "1" are refused.
        if (value != "True" && value != "False")
            throw std::invalid_argument(value + " is not True or False");
        converted = value == "True";
        break;
    case QMetaType::Int: {
        bool ok = false;
        // Empty text, "1.5" and numbers beyond the int range clear ok, and the exception leaves
        // the property unchanged.
        converted = QtText(value).toInt(&ok);
        if (!ok)
            throw std::invalid_argument(value + " is not a whole number");
        break;
    }
    default:
        converted = QtText(value);
        break;
    }
    if (!prop.write(widget_, converted))
        throw std::invalid_argument("The property " + name + " does not take " + value);
    // Recorded only after a successful write. If the widget alters the text, for example by
    // cutting it to a maximum length, the comparison in ReadProperty fails and the widget's own
    // text is returned.
    if (prop.typeId() != QMetaType::Bool && prop.typeId() != QMetaType::Int)
        written_[name] = {converted.toString(), value};
}
