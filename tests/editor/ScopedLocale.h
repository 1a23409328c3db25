/*
 * Replaces four environment variables for the lifetime of one object and puts the previous values
 * back when it goes. The environment belongs to the whole process, so other code running meanwhile
 * reads the new values too.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace editortest
{
/** Sets the locale variables the interface language is read from, and restores them after. */
class ScopedLocale
{
public:
    ScopedLocale (const char* language, const char* lcAll, const char* lcMessages, const char* lang)
    {
        const char* values[] = {language, lcAll, lcMessages, lang};
        for (size_t i = 0; i < 4; ++i)
        {
            const char* old = std::getenv (names[i]);
            // getenv returns a pointer that the setenv below may invalidate, so the text is copied
            // first; nullopt marks a variable that was unset rather than empty.
            saved.push_back (old != nullptr ? std::optional<std::string> (old) : std::nullopt);
            ::setenv (names[i], values[i], 1);
        }
    }

    /** Only LANG set: the usual desktop session. */
    explicit ScopedLocale (const char* lang) : ScopedLocale ("", "", "", lang) {}

    ~ScopedLocale()
    {
        for (size_t i = 0; i < saved.size(); ++i)
        {
            if (saved[i].has_value())
                ::setenv (names[i], saved[i]->c_str(), 1);
            else
                ::unsetenv (names[i]);
        }
    }

    ScopedLocale (const ScopedLocale&) = delete;
    ScopedLocale& operator= (const ScopedLocale&) = delete;

private:
    static constexpr const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved;
};
} // namespace editortest
