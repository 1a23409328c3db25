/*
 * Checks how the interface language is picked from environment values and which font face is then
 * chosen for it. The first two tests run tables through the lookup functions, with the variables
 * or the font list supplied by each row. The last one constructs real editors under successive
 * locales and reads back the process-wide default sans-serif face, so its steps build on each
 * other.
 */
#include "editor/UiLanguage.h"
#include "EditorTestSupport.h"
#include "ScopedLocale.h"

#include <gtest/gtest.h>

#include <cstdlib>

using editortest::ScopedLocale;

namespace
{
struct LanguageRow
{
    const char* language; // LANGUAGE
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    UiLanguage expected;
};

// An empty value is passed over, but "C" and "POSIX" count as an answer: with LC_ALL "C" and LANG
// "ja_JP.UTF-8" the result is English, because the search ends at LC_ALL and LANG is not reached.
const LanguageRow languageRows[] = {
    // The first two letters decide, case-sensitively.
    {"", "", "", "zh-Hant-TW", UiLanguage::chinese},
    {"", "", "", "zh_TW", UiLanguage::chinese},
    {"", "", "", "zh_CN.UTF-8", UiLanguage::chinese},
    {"", "", "", "ja", UiLanguage::japanese},
    {"", "", "", "ja_JP.UTF-8", UiLanguage::japanese},
    {"", "", "", "en_US", UiLanguage::english},
    {"", "", "", "ko_KR", UiLanguage::english},
    {"", "", "", "ZH_CN", UiLanguage::english},
    {"", "", "", "JA_JP", UiLanguage::english},
    {"", "", "", "C", UiLanguage::english},
    {"", "", "", "POSIX", UiLanguage::english},
    {"", "", "", "", UiLanguage::english},
    // Which variable is the first preference.
    {"ja:zh_CN", "", "", "zh_CN.UTF-8", UiLanguage::japanese},
    {"en_US:ja", "", "", "ja_JP.UTF-8", UiLanguage::english},
    {"", "zh_CN.UTF-8", "ja_JP.UTF-8", "en_US.UTF-8", UiLanguage::chinese},
    {"", "", "ja_JP.UTF-8", "zh_CN.UTF-8", UiLanguage::japanese},
    {"", "C", "", "ja_JP.UTF-8", UiLanguage::english},
    {"", "POSIX", "zh_CN.UTF-8", "", UiLanguage::english},
};
} // namespace

TEST (UiLanguage, FirstPreferredLanguageDecides)
{
    for (const auto& row : languageRows)
    {
        SCOPED_TRACE (juce::String ("LANGUAGE=") + row.language + " LC_ALL=" + row.lcAll + " LC_MESSAGES=" + row.lcMessages +
                      " LANG=" + row.lang);
        EXPECT_EQ (uiLanguageFromTag (preferredLanguageFromEnvironment (row.language, row.lcAll, row.lcMessages, row.lang)), row.expected);

        // The live lookup reads the same variables, afresh at every call.
        const ScopedLocale locale (row.language, row.lcAll, row.lcMessages, row.lang);
        EXPECT_EQ (currentUiLanguage(), row.expected);
    }
}

// The order of the system's list does not decide: the windows list has Noto Sans CJK JP ahead of
// Yu Gothic UI, yet Japanese gets Yu Gothic UI. English, or a list without a suitable face such as
// bare, gives an empty name.
TEST (UiLanguage, TypefaceFallsBackToWhatTheSystemHas)
{
    const juce::StringArray mac{"Helvetica", "PingFang SC", "Arial Unicode MS", "Noto Sans CJK SC", "Noto Sans CJK JP"};
    const juce::StringArray noto{"DejaVu Sans", "Droid Sans Fallback", "Noto Sans CJK JP", "Noto Sans CJK SC", "Noto Sans CJK TC"};
    const juce::StringArray droid{"DejaVu Sans", "Droid Sans Fallback"};
    const juce::StringArray bare{"DejaVu Sans", "Noto Sans CJK KR"};
    const juce::StringArray windows{"Segoe UI", "Meiryo UI", "Microsoft YaHei", "Noto Sans CJK JP", "Yu Gothic UI"};

    struct Row
    {
        UiLanguage language;
        // Borrowed from the arrays above, which must outlive the rows.
        const juce::StringArray& available;
        const char* expected;
    };
    const Row rows[] = {
        {UiLanguage::chinese, mac, "PingFang SC"},
        {UiLanguage::japanese, mac, "Arial Unicode MS"},
        {UiLanguage::chinese, noto, "Noto Sans CJK SC"},
        {UiLanguage::japanese, noto, "Noto Sans CJK JP"},
        {UiLanguage::chinese, droid, "Droid Sans Fallback"},
        {UiLanguage::japanese, droid, "Droid Sans Fallback"},
        {UiLanguage::chinese, windows, "Microsoft YaHei"},
        {UiLanguage::japanese, windows, "Yu Gothic UI"},
        {UiLanguage::english, mac, ""},
        {UiLanguage::chinese, bare, ""},
        {UiLanguage::japanese, bare, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ (typefaceNameForLanguage (row.language, row.available), row.expected) << (int) row.language;
}

// One process-wide setting: the steps run in order in one test.
TEST (UiLanguage, EditorSetsTheDefaultFaceOnceAndNeverRevertsIt)
{
    // Read before this test opens its first editor, because a face that an editor installs stays
    // after that editor is gone.
    const auto englishFace = editortest::defaultSansSerifFace();
    editortest::OfflineProcessor processor;

    {
        // Declared before the editor, so the variables are set when it is constructed and restored
        // only after it is destroyed.
        const ScopedLocale locale ("", "", "", "en_US.UTF-8");
        VantorelAudioProcessorEditor editor (processor.editorContext());
        EXPECT_EQ (editortest::defaultSansSerifFace(), englishFace);
    }

    const auto installed = juce::Font::findAllTypefaceNames();
    // An empty name would leave the later comparisons without a face to look for, so the test
    // stops here. If Droid Sans Fallback is the only CJK face, both languages give the same name.
    ASSERT_TRUE (typefaceNameForLanguage (UiLanguage::japanese, installed).isNotEmpty() &&
                 typefaceNameForLanguage (UiLanguage::chinese, installed).isNotEmpty())
        << "no CJK face among " << installed.joinIntoString (", ") << " (Debian: fonts-droid-fallback)";

    {
        const ScopedLocale locale ("", "", "", "ja_JP.UTF-8");
        VantorelAudioProcessorEditor editor (processor.editorContext());
        EXPECT_EQ (editortest::defaultSansSerifFace(), typefaceNameForLanguage (UiLanguage::japanese, installed));
    }
    {
        const ScopedLocale locale ("zh_TW", "", "", "");
        VantorelAudioProcessorEditor editor (processor.editorContext());
        EXPECT_EQ (editortest::defaultSansSerifFace(), typefaceNameForLanguage (UiLanguage::chinese, installed));
    }
    {
        // English asks for no face of its own, so the Chinese one from the step before has to
        // remain.
        const ScopedLocale locale ("", "", "", "en_US.UTF-8");
        VantorelAudioProcessorEditor editor (processor.editorContext());
        EXPECT_EQ (editortest::defaultSansSerifFace(), typefaceNameForLanguage (UiLanguage::chinese, installed));
    }
}
