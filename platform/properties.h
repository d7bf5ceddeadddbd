#pragma once
// Designed values: a window's or a control's design is a list of named values
// applied in their order by the object's own property table.

#include <cstdint>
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

// Designed texts use CR as their only line break; Qt controls break on LF.
std::string CrToLf(std::string text);
std::string LfToCr(std::string text);

} // namespace wl
