#include "editor/UiLanguage.h"
#include "platform/PlatformLanguage.h"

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
    if (const auto tag = platformLanguageTag(); tag.isNotEmpty())
        return uiLanguageFromTag (tag);
    const auto env = [] (const char* name) { return juce::SystemStats::getEnvironmentVariable (name, {}); };
    return uiLanguageFromTag (preferredLanguageFromEnvironment (env ("LANGUAGE"), env ("LC_ALL"), env ("LC_MESSAGES"), env ("LANG")));
}

juce::String typefaceNameForLanguage (UiLanguage language, const juce::StringArray& availableTypefaces)
{
    // The designed faces first, then Windows' own, then Debian's. JUCE 7.0.5 on Linux lists no .ttc
    // collections, which hides the Noto CJK faces from it; Droid Sans Fallback is a plain .ttf covering both scripts.
    static const juce::StringArray chinese{"PingFang SC", "Microsoft YaHei", "Noto Sans CJK SC", "Droid Sans Fallback"};
    static const juce::StringArray japanese{"Arial Unicode MS", "Yu Gothic UI", "Meiryo UI", "Noto Sans CJK JP", "Droid Sans Fallback"};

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

namespace
{
/**
    Takes each character from the CJK face where that face has it, else from the Latin face.
    Droid Sans Fallback has the Japanese and Chinese glyphs but no Latin letters or digits, and the
    framework draws a character a FreeType face lacks as that face's missing-glyph box instead of
    falling back: "Vantorel" and the version would come out as boxes.
*/
class MixedScriptTypeface : public juce::CustomTypeface
{
public:
    MixedScriptTypeface (juce::Typeface::Ptr cjkFace, juce::Typeface::Ptr latinFace)
        : cjk (std::move (cjkFace)), latin (std::move (latinFace))
    {
        keepOwnCharacteristics();
        // U+FFFF is a noncharacter that no face maps, so what comes back is the box.
        cjk->getOutlineForGlyph (0xFFFF, cjkMissingGlyph);
    }

protected:
    bool loadGlyphIfPossible (juce::juce_wchar character) override
    {
        juce::Path outline;
        const bool cjkHasIt = cjk->getOutlineForGlyph ((int) character, outline) && !(outline == cjkMissingGlyph);
        addGlyphsFromOtherTypeface (cjkHasIt ? *cjk : *latin, character, 1);
        keepOwnCharacteristics(); // copying a glyph takes on the source's ascent
        return true;
    }

private:
    void keepOwnCharacteristics() { setCharacteristics (cjk->getName(), cjk->getStyle(), cjk->getAscent(), L' '); }

    juce::Typeface::Ptr cjk, latin;
    juce::Path cjkMissingGlyph;
};
} // namespace

void applyLanguageFont()
{
    const auto language = currentUiLanguage();
    if (language == UiLanguage::english)
        return;

    const auto name = typefaceNameForLanguage (language, juce::Font::findAllTypefaceNames());
    if (name.isEmpty())
        return;

    auto& lookAndFeel = juce::Desktop::getInstance().getDefaultLookAndFeel();
    const auto current = lookAndFeel.getTypefaceForFont (juce::Font (14.0f));
    if (current->getName() == name)
        return; // already set by an earlier editor

    juce::Font cjkFont (14.0f);
    cjkFont.setTypefaceName (name);
    lookAndFeel.setDefaultSansSerifTypeface (new MixedScriptTypeface (juce::Typeface::createSystemTypefaceFor (cjkFont), current));
}
