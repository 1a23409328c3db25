#include "platform/PlatformLanguage.h"
#include "editor/UiLanguage.h"

#include <gtest/gtest.h>

// Run once per display language, each set as Wine takes it from the locale (tests/windows/CMakeLists.txt).
TEST (PlatformLanguage, DialogsFollowTheDisplayLanguageOfWindows)
{
    const auto expected = juce::SystemStats::getEnvironmentVariable ("VANTOREL_EXPECTED_LANGUAGE", {});
    ASSERT_TRUE (expected.isNotEmpty()) << "set VANTOREL_EXPECTED_LANGUAGE to the tag's first two letters";

    // From the system's setting, not from LANG, which Windows programs do not get.
    const auto tag = platformLanguageTag();
    EXPECT_TRUE (tag.startsWith (expected)) << tag;
    EXPECT_EQ (currentUiLanguage(), uiLanguageFromTag (expected));
}
