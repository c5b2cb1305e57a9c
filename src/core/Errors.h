#pragma once
// The program's error family. Each error carries its message and, for the outer log entry, a kind name
// and a qualified kind name (module path and kind name).
#include <stdexcept>
#include <string>

namespace orbelo {

// Base of every error the program raises: a plain error with a message.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
    virtual const char* kindName() const { return "Exception"; }
    virtual const char* qualifiedKindName() const { return "core.Errors.Exception"; }
};

#define ORBELO_ERROR_KIND(Name, Base, Module)                                    \
    class Name : public Base {                                                  \
    public:                                                                     \
        using Base::Base;                                                       \
        const char* kindName() const override { return #Name; }                 \
        const char* qualifiedKindName() const override { return Module "." #Name; } \
    };

// The silent abort: stops a run without a message of its own.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
    const char* kindName() const override { return "EAbort"; }
    const char* qualifiedKindName() const override { return "core.Errors.EAbort"; }
};

// A value that does not convert (text to number, text to date).
ORBELO_ERROR_KIND(EConvertError, Exception, "core.Errors")
// A file that cannot be read or written.
ORBELO_ERROR_KIND(EInOutError, Exception, "core.Errors")
// A setting that is needed and missing.
ORBELO_ERROR_KIND(ESettingMissing, Exception, "core.Errors")

// Writes the outer handler's log text for any error: kind name, ": ", message, ". ", qualified kind name.
std::string DescribeForLog(const std::exception& e);

}  // namespace orbelo
