#pragma once
// Failures travel as exceptions carrying the message text a person reads.
#include <stdexcept>
#include <string>

namespace ks {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A database failure as the provider reports it: number, source and description.
// what() is the description, so screens show the provider's text unchanged.
class DbError : public Error {
public:
    DbError(long number, std::string source, const std::string& description)
        : Error(description), number_(number), source_(std::move(source)) {}
    long number() const noexcept { return number_; }
    const std::string& source() const noexcept { return source_; }
    std::string description() const { return what(); }

private:
    long number_;
    std::string source_;
};

}  // namespace ks
