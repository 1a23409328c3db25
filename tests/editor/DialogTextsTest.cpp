#include "DialogAnswerer.h"
#include "ScopedLocale.h"
#include "UiLanguage.h"

#include <fontconfig/fontconfig.h>

using namespace editortest;

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

struct LanguageRow
{
    const char* lang;
    UiLanguage language;
    const char* updateTitle;
    const char* updateMessage;
    const char* yes;
    const char* no;
    const char* aboutTitle;
    const char* aboutBody;
};

// Full-width question marks (U+FF1F) in the Japanese and Chinese offers; only the Japanese one ends in a blank.
const LanguageRow rows[] = {
    {"en_US.UTF-8", UiLanguage::english, "New Vantorel is released", "Do you want to get the new version ? ", "Yes, open the webpage",
     "No, check later", "About Vantorel",
     "Version:1.0.3\n\nSound design : PELMORA-AUDIO Sound Team\nUI Design : PELMORA-AUDIO Design Studio\n"
     "Development : PELMORA-AUDIO Engineering\nDistribute : PELMORA-AUDIO Distribution\n\n"
     "Thank you for making music with PELMORA-AUDIO."},
    {"ja_JP.UTF-8", UiLanguage::japanese, "新しいバージョンのVantorelがリリースされています",
     "Webサイトから新しいバージョンを入手しますか\xEF\xBC\x9F ", "はい", "いいえ", "Vantorelについて",
     "Version:1.0.3\n\nサウンドデザイン : PELMORA-AUDIO Sound Team\nUIデザイン : PELMORA-AUDIO Design Studio\n"
     "開発 : PELMORA-AUDIO Engineering\n販売 : PELMORA-AUDIO Distribution\n\n"
     "Thank you for making music with PELMORA-AUDIO."},
    // Traditional Chinese users get the simplified texts too.
    {"zh_TW.UTF-8", UiLanguage::chinese, "新Vantorel发布", "你想获得新版本吗\xEF\xBC\x9F", "是的", "没有", "关于Vantorel",
     "Version:1.0.3\n\n声音设计 : PELMORA-AUDIO Sound Team\nUI设计 : PELMORA-AUDIO Design Studio\n"
     "发展 : PELMORA-AUDIO Engineering\n销售 : PELMORA-AUDIO Distribution\n\n"
     "Thank you for making music with PELMORA-AUDIO."},
};

/** The characters of `text` that no font file of `family` has a glyph for (line breaks aside),
    asked of fontconfig, which reads each file's own character map. */
juce::String charactersWithoutGlyph (const juce::String& family, const juce::String& text)
{
    juce::String missing;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (family.toRawUTF8()));
    FcObjectSet* objects = FcObjectSetBuild (FC_CHARSET, nullptr);
    FcFontSet* fonts = FcFontList (nullptr, pattern, objects);
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '\n')
            continue;
        bool covered = false;
        for (int i = 0; fonts != nullptr && i < fonts->nfont && !covered; ++i)
        {
            FcCharSet* charset = nullptr;
            covered = FcPatternGetCharSet (fonts->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch &&
                      FcCharSetHasChar (charset, (FcChar32) c) != 0;
        }
        if (!covered && !missing.containsChar (c))
            missing += juce::String::charToString (c);
    }
    if (fonts != nullptr)
        FcFontSetDestroy (fonts);
    FcObjectSetDestroy (objects);
    FcPatternDestroy (pattern);
    return missing;
}

juce::String defaultSansSerifFace()
{
    auto& lookAndFeel = juce::Desktop::getInstance().getDefaultLookAndFeel();
    return lookAndFeel.getTypefaceForFont (juce::Font (14.0f))->getName();
}
} // namespace

TEST (DialogTexts, BothDialogsSpeakTheUsersLanguage)
{

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.lang);
        const ScopedLocale locale (row.lang);
        const auto faceBefore = defaultSansSerifFace();
        VantorelAudioProcessor processor;
        WindowedEditor editor (processor);
        editor->setUpdateAvailable (true);
        editor->timerCallback();

        DialogAnswerer answerer ({2, 1});
        Mouse (*editor).click (centreOf (editor->getLogoButton()));
        ASSERT_EQ (answerer.seen.size(), 2u);

        const auto& offer = answerer.seen[0];
        EXPECT_EQ (offer.title, utf8 (row.updateTitle));
        EXPECT_EQ (offer.message, utf8 (row.updateMessage));
        using Buttons = std::vector<std::pair<juce::String, int>>;
        EXPECT_EQ (offer.buttons, (Buttons{{utf8 (row.yes), 1}, {utf8 (row.no), 2}}));
        EXPECT_EQ (offer.icon, juce::MessageBoxIconType::WarningIcon);

        const auto& about = answerer.seen[1];
        EXPECT_EQ (about.title, utf8 (row.aboutTitle));
        EXPECT_EQ (about.message, utf8 (row.aboutBody));
        EXPECT_EQ (about.buttons, (Buttons{{"  OK  ", 1}}));
        EXPECT_EQ (about.icon, juce::MessageBoxIconType::NoIcon);

        // The dialogs draw with the default face, which must have a real glyph for every
        // character they show: a missing one is drawn as an empty box.
        if (row.language == UiLanguage::english)
        {
            EXPECT_EQ (defaultSansSerifFace(), faceBefore);
        }
        else
        {
            const auto face = defaultSansSerifFace();
            juce::String shown;
            for (const auto* text : {row.updateTitle, row.updateMessage, row.yes, row.no, row.aboutTitle, row.aboutBody})
                shown += utf8 (text);
            // What the face lacks is drawn from the framework's fallback face, which must have it.
            const auto lacking = charactersWithoutGlyph (face, shown);
            EXPECT_EQ (charactersWithoutGlyph (juce::Font::getFallbackFontName(), lacking), "")
                << face << " lacks \"" << lacking << "\"; fallback \"" << juce::Font::getFallbackFontName() << "\"";
            // The Japanese or Chinese characters themselves come from the chosen face.
            EXPECT_FALSE (lacking.containsAnyOf (utf8 (row.updateTitle).retainCharacters (utf8 ("新バ发布"))));
        }
    }
}

TEST (DialogTexts, ChangedSystemLanguageShowsAtTheNextClick)
{
    const ScopedLocale english ("en_US.UTF-8");
    VantorelAudioProcessor processor;
    WindowedEditor editor (processor);

    const ScopedLocale japanese ("ja_JP.UTF-8");
    DialogAnswerer answerer ({1});
    Mouse (*editor).click (centreOf (editor->getLogoButton()));
    ASSERT_EQ (answerer.seen.size(), 1u);
    EXPECT_EQ (answerer.seen[0].title, utf8 ("Vantorelについて"));
}
