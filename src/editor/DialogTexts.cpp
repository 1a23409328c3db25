/*
 * Supplies the wording of the update and About dialogs for a chosen language. Each function
 * returns a complete set of texts by value, with button results that don't depend on the language.
 * Japanese and Chinese literals must pass through utf8 before they join a juce::String, while the
 * English ones are plain ASCII.
 */
#include "editor/DialogTexts.h"

namespace
{
const juce::String productName ("Vantorel");

// The source is UTF-8; juce::String would read a plain char literal as ASCII.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Holds raw UTF-8 pointers to literals; they are converted only when the body is put together.
struct CreditLabels
{
    const char* soundDesign;
    const char* uiDesign;
    const char* development;
    const char* distribution;
};

// The vendor's own teams in each role; the same in every language.
const char* const soundDesigner = "PELMORA-AUDIO Sound Team";
const char* const uiDesigner = "PELMORA-AUDIO Design Studio";
const char* const developer = "PELMORA-AUDIO Engineering";
const char* const distributor = "PELMORA-AUDIO Distribution";
// The names and this line go into the body without utf8, so they must stay ASCII.
const char* const closingLine = "Thank you for making music with PELMORA-AUDIO.";
} // namespace

DialogTexts updateDialogTexts (UiLanguage language)
{
    switch (language)
    {
    case UiLanguage::japanese:
        // Word order differs by language, so each case places the product name itself. Accepting
        // stays 1 and declining 2 in each, so the caller can act on the result without knowing the
        // language.
        return {utf8 ("新しいバージョンの") + productName + utf8 ("がリリースされています"),
                utf8 ("Webサイトから新しいバージョンを入手しますか？ "),
                {{utf8 ("はい"), 1}, {utf8 ("いいえ"), 2}}};
    case UiLanguage::chinese:
        return {utf8 ("新") + productName + utf8 ("发布"), utf8 ("你想获得新版本吗？"), {{utf8 ("是的"), 1}, {utf8 ("没有"), 2}}};
    case UiLanguage::english:
        // English leaves the switch for the return below, which also serves a value without a
        // case.
        break;
    }
    return {"New " + productName + " is released",
            "Do you want to get the new version ? ",
            {{"Yes, open the webpage", 1}, {"No, check later", 2}}};
}

DialogTexts aboutBoxTexts (UiLanguage language, bool updateCheckOff)
{
    juce::String title;
    CreditLabels labels{};
    const char* checkOffLine = "";
    // Picks only what varies by language; the body below is laid out once for all of them. A new
    // language needs its own case here, because the title starts empty and the labels null, with
    // no English text to fall back on.
    switch (language)
    {
    case UiLanguage::japanese:
        title = productName + utf8 ("について");
        labels = {"サウンドデザイン : ", "UIデザイン : ", "開発 : ", "販売 : "};
        checkOffLine = "アップデートの確認はオフになっています。";
        break;
    case UiLanguage::chinese:
        title = utf8 ("关于") + productName;
        labels = {"声音设计 : ", "UI设计 : ", "发展 : ", "销售 : "};
        checkOffLine = "更新检查已关闭。";
        break;
    case UiLanguage::english:
        title = "About " + productName;
        labels = {"Sound design : ", "UI Design : ", "Development : ", "Distribute : "};
        // Set whatever the flag says, and used only when updateCheckOff is true.
        checkOffLine = "The update check is turned off.";
        break;
    }

    juce::String body;
    body << "Version:" << VANTOREL_VERSION_TEXT << "\n\n";
    body << utf8 (labels.soundDesign) << soundDesigner << "\n";
    body << utf8 (labels.uiDesign) << uiDesigner << "\n";
    body << utf8 (labels.development) << developer << "\n";
    body << utf8 (labels.distribution) << distributor << "\n";
    body << "\n" << closingLine;
    // Said last, so the box reads as before for everybody who left the check on.
    if (updateCheckOff)
        body << "\n\n" << utf8 (checkOffLine);

    return {title, body, {{"  OK  ", 1}}};
}
