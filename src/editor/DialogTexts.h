#pragma once

#include "editor/UiLanguage.h"

#include <vector>

/** The words of one dialog in one language, with the result each button returns. */
struct DialogTexts
{
    struct Button
    {
        juce::String text;
        int result;
    };

    juce::String title;
    juce::String message;
    std::vector<Button> buttons;
};

/** Offers the vendor's web page when a newer release is known: result 1 opens it, 2 declines. */
DialogTexts updateDialogTexts (UiLanguage language);

/** The About box: version, the four credits and the vendor's line, closed with "  OK  " (result 1);
    after them a line saying so when the user has turned the update check off. */
DialogTexts aboutBoxTexts (UiLanguage language, bool updateCheckOff = false);
