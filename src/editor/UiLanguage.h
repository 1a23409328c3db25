#pragma once

#include <juce_core/juce_core.h>

/** The language of the dialogs, from the user's first preferred system language. */
enum class UiLanguage
{
    english,
    japanese,
    chinese
};

/** The two-letter rule: "ja..." is Japanese, else "zh..." is Chinese, else English. Case-sensitive. */
UiLanguage uiLanguageFromTag (const juce::String& languageTag);

/** The first preferred language from the POSIX locale variables, as gettext orders them:
    the first entry of LANGUAGE, then LC_ALL, LC_MESSAGES and LANG; the first non-empty one wins.
    Empty when none is set. */
juce::String preferredLanguageFromEnvironment (const juce::String& language, const juce::String& lcAll, const juce::String& lcMessages,
                                               const juce::String& lang);

/** Reads the list afresh at every call, so a changed system language shows at the next dialog. */
UiLanguage currentUiLanguage();

/** The typeface to make the default sans-serif for `language`, chosen from `availableTypefaces`;
    empty when nothing should change (English, or no typeface with the needed glyphs). */
juce::String typefaceNameForLanguage (UiLanguage language, const juce::StringArray& availableTypefaces);

/** Points the process-wide default look-and-feel at a typeface with CJK glyphs for a Japanese or
    Chinese user. Never reverted: dialogs opened later keep rendering their texts. */
void applyLanguageFont();
