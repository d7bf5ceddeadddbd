#pragma once
// File types: a named set of file extensions that the open-file dialog offers.
// A type is registered with the layer when it is first converted to a string,
// and stays registered until one of its fields is set again.

#include <string>
#include <vector>

namespace wl {

class FileType {
public:
    FileType();
    ~FileType();
    FileType(const FileType&) = delete;
    FileType& operator=(const FileType&) = delete;

    // Setting any of the four fields un-registers the type.
    const std::string& Name() const { return m_name; }
    void Name(const std::string& value);
    // The extensions, each with its leading dot, separated by ";".
    const std::string& Extensions() const { return m_extensions; }
    void Extensions(const std::string& value);
    const std::string& MacType() const { return m_macType; }
    void MacType(const std::string& value);
    const std::string& MacCreator() const { return m_macCreator; }
    void MacCreator(const std::string& value);

    // Registers the type under its four fields unless it is registered
    // already; returns its Name.
    std::string Operator_Convert();
    operator std::string() { return Operator_Convert(); }

    bool Registered() const { return m_registration != 0; }

private:
    void Unregister();

    std::string m_name;
    std::string m_extensions;
    std::string m_macType;
    std::string m_macCreator;
    unsigned long m_registration = 0;
};

struct RegisteredFileType {
    std::string name;
    std::string macCreator;
    std::string macType;
    std::string extensions;
};

// The registered types, in the order of their registration.
std::vector<RegisteredFileType> RegisteredFileTypes();

// The extensions (each with its leading dot) that a filter stands for: the
// names of registered types separated by ";". Names not registered stand for
// nothing.
std::vector<std::string> FileTypeExtensions(const std::string& filter);

} // namespace wl
