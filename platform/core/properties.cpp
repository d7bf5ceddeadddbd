#include "platform/core/properties.h"

#include "platform/core/runtime.h"

#include <algorithm>
#include <map>

namespace wl {

namespace {
template <class T>
const T& Get(const Property& p, const char* typeName)
{
    if (const T* v = std::get_if<T>(&p.value))
        return *v;
    throw TypeMismatchException("property " + p.name + " expects " + typeName);
}
} // namespace

bool AsBool(const Property& p) { return Get<bool>(p, "a Boolean"); }

int AsInt(const Property& p)
{
    if (const double* d = std::get_if<double>(&p.value))
        return static_cast<int>(*d);
    return Get<int>(p, "an integer");
}

double AsDouble(const Property& p)
{
    if (const int* i = std::get_if<int>(&p.value))
        return *i;
    return Get<double>(p, "a number");
}

const std::string& AsString(const Property& p) { return Get<std::string>(p, "a string"); }
Color AsColor(const Property& p) { return Get<Color>(p, "a colour"); }

PropertyTable::PropertyTable(std::vector<Row> rows) : m_rows(std::move(rows)) {}

PropertyTable::PropertyTable(const PropertyTable& base, std::vector<Row> rows,
                             std::initializer_list<const char*> withdrawn)
    : m_rows(base.m_rows)
{
    for (const char* name : withdrawn)
        std::erase_if(m_rows, [&](const Row& row) { return row.name == name; });
    for (auto& row : rows) {
        auto same = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.name == row.name; });
        if (same != m_rows.end())
            *same = std::move(row);
        else
            m_rows.push_back(std::move(row));
    }
}

const PropertyTable::Row* PropertyTable::Find(const std::string& name) const
{
    auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.name == name; });
    return it == m_rows.end() ? nullptr : &*it;
}

const std::vector<std::string>& IgnoredProperties(const std::string& kind)
{
    // Values a design may carry that change nothing here: data bindings,
    // help tags and orders this program has no use for, and choices among
    // styles of which it has one. A kind also accepts its bases' names.
    static const std::map<std::string, std::vector<std::string>> ignored{
        // Every control that takes the focus is a stop of the Tab key.
        {"Control",
         {"Name", "AutoDeactivate", "HelpTag", "Index", "DataSource", "DataField", "TabStop", "UseFocusRing",
          "ControlOrder"}},
        // Escape and Return are never bound to a button; one button style.
        {"PushButton", {"Cancel", "ButtonStyle"}},
        {"BevelButton", {"ButtonType", "BevelType", "Bevel"}},
        // A text field always holds one line.
        {"TextField", {"Multiline"}},
        // A line takes no input and no focus.
        {"Line", {"Enabled", "TabIndex"}},
    };
    static const std::vector<std::string> none;
    auto it = ignored.find(kind);
    return it == ignored.end() ? none : it->second;
}

std::string CrToLf(std::string text)
{
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

std::string LfToCr(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', '\r');
    return text;
}

PropertyList Design(Place place, const PropertyList& shared, const PropertyList& own)
{
    PropertyList all = {
        {"Left", place.left}, {"Top", place.top}, {"Width", place.width}, {"Height", place.height}};
    all.insert(all.end(), shared.begin(), shared.end());
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

PropertyList Design(float textSize, Place place, const PropertyList& shared, const PropertyList& own)
{
    PropertyList all;
    if (textSize > 0)
        all.push_back({"TextSize", static_cast<double>(textSize)});
    all.push_back({"TextUnit", 0});
    const PropertyList rest = Design(place, shared, own);
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

} // namespace wl
