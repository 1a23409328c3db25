#include "UiLanguage.h"

#include <juce_gui_basics/juce_gui_basics.h>

UiLanguage uiLanguageFromTag (const juce::String& languageTag)
{
    if (languageTag.startsWith ("ja"))
        return UiLanguage::japanese;
    if (languageTag.startsWith ("zh"))
        return UiLanguage::chinese;
    return UiLanguage::english;
}

juce::String preferredLanguageFromEnvironment (const juce::String& language, const juce::String& lcAll, const juce::String& lcMessages,
                                               const juce::String& lang)
{
    // LANGUAGE is a priority list such as "ja:en"; only its head is the first preference.
    const auto firstOfList = language.upToFirstOccurrenceOf (":", false, false);
    for (const auto* candidate : {&firstOfList, &lcAll, &lcMessages, &lang})
        if (candidate->isNotEmpty())
            return *candidate;
    return {};
}

UiLanguage currentUiLanguage()
{
    const auto env = [] (const char* name) { return juce::SystemStats::getEnvironmentVariable (name, {}); };
    return uiLanguageFromTag (preferredLanguageFromEnvironment (env ("LANGUAGE"), env ("LC_ALL"), env ("LC_MESSAGES"), env ("LANG")));
}

juce::String typefaceNameForLanguage (UiLanguage language, const juce::StringArray& availableTypefaces)
{
    // The designed faces first, then Debian's. JUCE 7.0.5 on Linux lists no .ttc collections, which
    // hides the Noto CJK faces from it; Droid Sans Fallback is a plain .ttf covering both scripts.
    static const juce::StringArray chinese{"PingFang SC", "Noto Sans CJK SC", "Droid Sans Fallback"};
    static const juce::StringArray japanese{"Arial Unicode MS", "Noto Sans CJK JP", "Droid Sans Fallback"};

    const juce::StringArray* candidates = nullptr;
    switch (language)
    {
    case UiLanguage::chinese:
        candidates = &chinese;
        break;
    case UiLanguage::japanese:
        candidates = &japanese;
        break;
    case UiLanguage::english:
        return {};
    }

    for (const auto& name : *candidates)
        if (availableTypefaces.contains (name))
            return name;
    return {};
}

void applyLanguageFont()
{
    const auto language = currentUiLanguage();
    if (language == UiLanguage::english)
        return;

    const auto name = typefaceNameForLanguage (language, juce::Font::findAllTypefaceNames());
    if (name.isEmpty())
        return;

    auto& lookAndFeel = juce::Desktop::getInstance().getDefaultLookAndFeel();
    // Droid Sans Fallback has no Latin letters or digits: the face in use until now draws the
    // characters it lacks ("Vantorel", the version), which would otherwise be left blank.
    if (juce::Font::getFallbackFontName().isEmpty())
    {
        const auto latin = lookAndFeel.getTypefaceForFont (juce::Font (14.0f))->getName();
        if (latin != name)
            juce::Font::setFallbackFontName (latin);
    }
    lookAndFeel.setDefaultSansSerifTypefaceName (name);
}
