/*
 * Reads a designed value as the asked type and throws the runtime's type-mismatch exception,
 * naming the property, when the variant holds another type. An int is accepted where a double is
 * asked, and a double where an int is asked. Two helpers swap CR and LF throughout a copied text.
 */
#include "properties.h"

#include "runtime.h"

#include <algorithm>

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

} // namespace wl
