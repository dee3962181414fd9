// Errors of the exporter. Every error the program raises derives from Error,
// which the window's guard catches and reports; the subtypes say what went wrong.
#pragma once

#include <stdexcept>
#include <string>

namespace vrtq
{

// Base of every error the program raises itself. Messages are in the system's encoding
// (UTF-8 on Linux, the ANSI code page on Windows), so a path in them reads as typed.
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The registry value cannot be read as a string.
class RegistryError : public Error
{
public:
    using Error::Error;
};

// The client library, the attach, a query or a field read failed.
class DatabaseError : public Error
{
public:
    using Error::Error;
};

// The export file cannot be created: "Unable to create file "NAME"". A name with a NUL
// is shown up to the NUL, since the message is read as a C string.
class FileCreateError : public Error
{
public:
    explicit FileCreateError(const std::string& fileName)
        : Error("Unable to create file \"" + fileName.substr(0, fileName.find('\0')) + "\"")
    {
    }
};

// A write was not completed: "Stream write error".
class WriteError : public Error
{
public:
    WriteError()
        : Error("Stream write error")
    {
    }
};

} // namespace vrtq
