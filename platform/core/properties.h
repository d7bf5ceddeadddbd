#pragma once
// Designed values: a window's or a control's design is a list of named values
// applied in their order by the object's own property table.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

namespace wl {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

constexpr Color RGB(int r, int g, int b)
{
    return Color{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

using PropertyValue = std::variant<bool, int, double, std::string, Color>;

struct Property {
    std::string name;
    PropertyValue value;
};

using PropertyList = std::vector<Property>;

// Typed reads of a designed value; a value of the wrong type throws the
// runtime's type-mismatch exception naming the property.
bool AsBool(const Property& p);
int AsInt(const Property& p);
double AsDouble(const Property& p);
const std::string& AsString(const Property& p);
Color AsColor(const Property& p);

class Control;

// The designed values a control kind accepts: one row per name, with the
// setter that applies it. A kind's table extends its base's.
class PropertyTable {
public:
    using Setter = std::function<void(Control&, const Property&)>;
    struct Row {
        std::string name;
        Setter set; // empty: accepted, and nothing changes
    };

    explicit PropertyTable(std::vector<Row> rows);
    // The base's rows and these; a row replaces the base's row of its name.
    // `withdrawn` names base rows this kind does not accept.
    PropertyTable(const PropertyTable& base, std::vector<Row> rows, std::initializer_list<const char*> withdrawn = {});

    // The row of that name, or null.
    const Row* Find(const std::string& name) const;
    const std::vector<Row>& Rows() const { return m_rows; }

private:
    std::vector<Row> m_rows;
};

// The names a kind accepts and ignores, from the one list of them.
const std::vector<std::string>& IgnoredProperties(const std::string& kind);

// A row written against the kind itself.
template <class Kind>
struct KindRow {
    const char* name;
    void (*set)(Kind&, const Property&);
};

// The table of `Kind`, named `kindName` in the list of ignored names: the
// base's rows, the kind's ignored names, then its own rows.
template <class Kind>
PropertyTable ExtendTable(const PropertyTable& base, const std::string& kindName,
                          const std::vector<KindRow<Kind>>& rows, std::initializer_list<const char*> withdrawn = {})
{
    std::vector<PropertyTable::Row> own;
    for (const std::string& name : IgnoredProperties(kindName))
        own.push_back({name, nullptr});
    for (const auto& row : rows) {
        auto set = row.set;
        own.push_back({row.name, [set](Control& c, const Property& p) { set(static_cast<Kind&>(c), p); }});
    }
    return PropertyTable(base, std::move(own), withdrawn);
}

// A control's place: left and top in its window, width and height.
struct Place {
    int left, top, width, height;
};

// The one way a window writes a control's design: its place, then the values
// it shares with other controls of its window, then its own.
PropertyList Design(Place place, const PropertyList& shared, const PropertyList& own);
// The same for a kind that shows text, whose text size (where the design has
// one, above 0) and font unit come first, as such a control takes them
// before its other designed values.
PropertyList Design(float textSize, Place place, const PropertyList& shared, const PropertyList& own);

// Designed texts use CR as their only line break; Qt controls break on LF.
std::string CrToLf(std::string text);
std::string LfToCr(std::string text);

} // namespace wl
