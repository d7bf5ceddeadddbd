/*
 * Keeps a process-wide list of file types. A FileType joins the list with a fresh id the first
 * time Operator_Convert is called on it. It leaves the list when any of its four fields is set or
 * when it is destroyed, so each listed entry is a snapshot of current values. It joins again on
 * the next conversion. FileTypeExtensions turns a semicolon-separated list of type names into the
 * extensions registered for them.
 */
#include "platform/files/filetype.h"

#include <algorithm>
#include <utility>

namespace wl {

namespace {

struct Registration {
    unsigned long id;
    RegisteredFileType type;
};

// Never destroyed: a file type held by a static elsewhere may un-register
// itself after this file's statics are gone.
std::vector<Registration>& Registry()
{
    static auto* registry = new std::vector<Registration>;
    return *registry;
}

// Counting starts at 1 because an m_registration of 0 means the type is not in the list.
unsigned long g_nextRegistration = 1;

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // `<=` lets the part after the last ';' be read. Empty parts are skipped: "Text;;Image;" gives
    // "Text" and "Image".
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace

FileType::FileType() = default;

FileType::~FileType() { Unregister(); }

void FileType::Name(const std::string& value)
{
    Unregister();
    m_name = value;
}

void FileType::Extensions(const std::string& value)
{
    Unregister();
    m_extensions = value;
}

void FileType::MacType(const std::string& value)
{
    Unregister();
    m_macType = value;
}

void FileType::MacCreator(const std::string& value)
{
    Unregister();
    m_macCreator = value;
}

std::string FileType::Operator_Convert()
{
    // Later conversions add nothing while the type stays registered.
    if (!m_registration) {
        m_registration = g_nextRegistration++;
        Registry().push_back({m_registration, {m_name, m_macCreator, m_macType, m_extensions}});
    }
    return m_name;
}

void FileType::Unregister()
{
    if (!m_registration)
        return;
    auto& registry = Registry();
    // Removal goes by id, so two types with the same name remain separate entries.
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [this](const Registration& r) { return r.id == m_registration; }),
                   registry.end());
    m_registration = 0;
}

std::vector<RegisteredFileType> RegisteredFileTypes()
{
    std::vector<RegisteredFileType> types;
    for (const auto& registration : Registry())
        types.push_back(registration.type);
    return types;
}

std::vector<std::string> FileTypeExtensions(const std::string& filter)
{
    std::vector<std::string> extensions;
    // For the filter "Text", with Text registered once with "txt;md" and once with "txt", the
    // result is "txt", "md", in order of first appearance. Names that are not registered add
    // nothing.
    for (const std::string& name : Split(filter))
        for (const auto& registration : Registry())
            if (registration.type.name == name)
                for (std::string& extension : Split(registration.type.extensions))
                    if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
                        extensions.push_back(std::move(extension));
    return extensions;
}

} // namespace wl
