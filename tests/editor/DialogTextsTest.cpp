/*
 * Checks the wording, buttons and icons of the update offer and the about box in English, Japanese
 * and Chinese, and that the font used can draw them. Two tests go through a whole editor: a locale
 * is set, the logo is clicked, and a DialogAnswerer records and answers what pops up. The answerer
 * runs from a timer, so it has to exist before the click. The last test asks for the about texts
 * directly, with and without the line on the disabled update check. Both routes share the glyph
 * check, which compares outlines with the font's missing-glyph box.
 */
#include "editor/DialogTexts.h"
#include "DialogAnswerer.h"
#include "EditorTestSupport.h"
#include "ScopedLocale.h"
#include "editor/UiLanguage.h"

using namespace editortest;

namespace
{
// The expected texts hold UTF-8 bytes, while juce::String's plain `const char*` constructor
// expects ASCII, so they have to be decoded explicitly.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// One locale and the exact texts expected under it. `lang` sets the system locale, while
// `language` selects which typeface check applies.
struct DialogRow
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
const DialogRow rows[] = {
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

/** The characters of `text` that `face` would draw as its missing-glyph box, or not at all
    (line breaks and blanks aside): the box is what it draws for U+FFFF, which no font maps. */
juce::String charactersWithoutGlyph (juce::Typeface& face, const juce::String& text)
{
    // If the face draws nothing for U+FFFF this path stays empty, and the `isEmpty` test below
    // still catches characters without an outline.
    juce::Path missing;
    face.getOutlineForGlyph (0xFFFF, missing);
    juce::String lacking;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '\n' || c == ' ')
            continue;
        juce::Path outline;
        // Three signs of a lacking glyph: no outline returned, an empty one, or one equal to the
        // box. Each such character is listed once, which keeps the failure message short.
        if (!face.getOutlineForGlyph ((int) c, outline) || outline.isEmpty() || outline == missing)
            if (!lacking.containsChar (c))
                lacking += juce::String::charToString (c);
    }
    return lacking;
}
} // namespace

TEST (DialogTexts, BothDialogsSpeakTheUsersLanguage)
{

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.lang);
        const ScopedLocale locale (row.lang);
        // Taken before the editor is built, so the English row can show that opening the editor
        // leaves the default face alone.
        const auto faceBefore = defaultSansSerifFace();
        OfflineProcessor processor;
        WindowedEditor editor (processor);
        // The tick is called by hand so that the editor takes up the available update before the
        // click, without waiting for its timer.
        editor->setUpdateAvailable (true);
        editor->timerCallback();

        // Answers in order: 2 is the "no" button of the offer, which leads on to the about box,
        // and 1 is that box's OK.
        DialogAnswerer answerer ({2, 1});
        Mouse (*editor).click (centreOf (logoButtonOf (*editor)));
        // Fatal on purpose, since the lines below index both entries.
        ASSERT_EQ (answerer.seen.size(), 2u);

        const auto& offer = answerer.seen[0];
        EXPECT_EQ (offer.title, utf8 (row.updateTitle));
        EXPECT_EQ (offer.message, utf8 (row.updateMessage));
        using Buttons = std::vector<std::pair<juce::String, int>>;
        // The answerer sorts buttons by x position, so this checks their order from left to right
        // as well as text and result.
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
            auto face = juce::Desktop::getInstance().getDefaultLookAndFeel().getTypefaceForFont (juce::Font (14.0f));
            EXPECT_EQ (face->getName(), typefaceNameForLanguage (row.language, juce::Font::findAllTypefaceNames()));
            juce::String shown;
            for (const auto* text : {row.updateTitle, row.updateMessage, row.yes, row.no, row.aboutTitle, row.aboutBody})
                shown += utf8 (text);
            const auto lacking = charactersWithoutGlyph (*face, shown);
            EXPECT_EQ (lacking, "") << face->getName() << " draws these as boxes";
        }
    }
}

// The locale changes while the editor is already open, so texts chosen once at construction would
// still be English here. With no update announced, the click leads straight to the about box and
// one answer is enough.
TEST (DialogTexts, ChangedSystemLanguageShowsAtTheNextClick)
{
    const ScopedLocale english ("en_US.UTF-8");
    OfflineProcessor processor;
    WindowedEditor editor (processor);

    const ScopedLocale japanese ("ja_JP.UTF-8");
    DialogAnswerer answerer ({1});
    Mouse (*editor).click (centreOf (logoButtonOf (*editor)));
    ASSERT_EQ (answerer.seen.size(), 1u);
    EXPECT_EQ (answerer.seen[0].title, utf8 ("Vantorelについて"));
}

TEST (DialogTexts, AboutBoxSaysWhenTheUserTurnedTheUpdateCheckOff)
{
    const std::pair<UiLanguage, const char*> rows[] = {
        {UiLanguage::english, "The update check is turned off."},
        {UiLanguage::japanese, "アップデートの確認はオフになっています。"},
        {UiLanguage::chinese, "更新检查已关闭。"},
    };
    for (const auto& [language, line] : rows)
    {
        SCOPED_TRACE (line);
        const auto usual = aboutBoxTexts (language);
        const auto off = aboutBoxTexts (language, true);
        EXPECT_EQ (off.title, usual.title);
        // The extra line comes after the usual message, set off by a blank line; title and button
        // stay as they are.
        EXPECT_EQ (off.message, usual.message + "\n\n" + utf8 (line));
        ASSERT_EQ (off.buttons.size(), 1u);
        EXPECT_EQ (off.buttons[0].text, usual.buttons[0].text);
        EXPECT_EQ (off.buttons[0].result, 1);

        // Drawn with the face the editor picks for the language, without a box for a missing glyph.
        const auto faceName = typefaceNameForLanguage (language, juce::Font::findAllTypefaceNames());
        // An empty name means no installed face was picked for the language, so there is nothing
        // to measure.
        if (faceName.isNotEmpty())
        {
            auto face = juce::Font (faceName, 14.0f, juce::Font::plain).getTypefacePtr();
            EXPECT_EQ (charactersWithoutGlyph (*face, utf8 (line)), "") << faceName << " draws these as boxes";
        }
    }
}
