#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

#include "vekcore/Export.h"
#include "vekcore/SmallBlockAllocator.h"

namespace vekcore::config {

// A text that an error message can have put in place of its markers ^1 .. ^4.
// Empty (no text) by default.
struct VEKCORE_API ReplacementValue {
    ReplacementValue() = default;
    explicit ReplacementValue(utility::UTF16String text) : text(std::move(text)), present(true) {}

    bool HasValue() const { return present; }
    const utility::UTF16String& Text() const { return text; }

private:
    utility::UTF16String text;
    bool present = false;
};

// The error raised by ThrowError. what() is the localised message in UTF-8.
class VEKCORE_API Error : public std::exception {
public:
    Error(std::int32_t level, const char* messageKey, std::int32_t category, std::int32_t code, bool flag,
          const ReplacementValue& r1 = {}, const ReplacementValue& r2 = {}, const ReplacementValue& r3 = {},
          const ReplacementValue& r4 = {});
    Error(const Error&) noexcept;
    Error& operator=(const Error&) noexcept;
    ~Error() override;

    const char* what() const noexcept override;

    std::int32_t Level() const noexcept;
    std::int32_t Category() const noexcept;
    std::int32_t Code() const noexcept;
    bool Flag() const noexcept;
    const char* MessageKey() const noexcept;   // as given, e.g. "$$$/a/b=Text"
    utility::UTF16String Message() const;      // localised, replacements put in

private:
    struct Data;
    std::shared_ptr<const Data> data;  // shared so that copying never throws
};

// Raises the error: throws vekcore::config::Error.
[[noreturn]] VEKCORE_API void ThrowError(std::int32_t level, const char* messageKey, std::int32_t category,
                                         std::int32_t code, bool flag, const ReplacementValue& r1 = {},
                                         const ReplacementValue& r2 = {}, const ReplacementValue& r3 = {},
                                         const ReplacementValue& r4 = {});

// Turns key texts into display texts. Key texts have the form "$$$/path=Default text",
// optionally in parentheses; this library carries no translations, so the default text
// is the result. Text that is not a key text comes back unchanged.
class VEKCORE_API Localizer {
public:
    static Localizer& Get();

    utility::UTF16String Localize(const char* keyText) const;

private:
    Localizer() = default;
};

}  // namespace vekcore::config
