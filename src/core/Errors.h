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
// One record was set aside: the store refused it or the ERP cannot hold it. It has been recorded in
// ERROVALIDACAO and counted for the run's log entry; the pass goes on with the next record.
ORBELO_ERROR_KIND(ERegistroIgnorado, Exception, "core.Errors")
// The ERP has nothing linked for a flow yet (the first run's "Não há produtos vinculados ..."): the
// step is reported and skipped, the cycle goes on.
ORBELO_ERROR_KIND(ESemRegistrosVinculados, Exception, "core.Errors")

// Raises `e` again as a new error whose message is `prefixo` followed by e's message: an
// ESemRegistrosVinculados keeps its kind, anything else becomes a plain Exception.
[[noreturn]] void RelancaComPrefixo(const std::string& prefixo, const std::exception& e);

// Writes the outer handler's log text for any error: kind name, ": ", message, ". ", qualified kind name.
std::string DescribeForLog(const std::exception& e);

}  // namespace orbelo
