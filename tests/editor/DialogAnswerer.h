#pragma once

#include "EditorTestSupport.h"

#include <deque>
#include <utility>
#include <vector>

namespace editortest
{
/** What a modal dialog showed. */
struct SeenDialog
{
    juce::String title;
    juce::String message;
    std::vector<std::pair<juce::String, int>> buttons; // text and result, in order
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
};

/** Plays the user in front of the modal dialogs: notes what each one shows and answers it by
    clicking the button with the given result through the window system, or by pressing Escape. */
class DialogAnswerer : private juce::Timer
{
public:
    static constexpr int escape = -1;

    explicit DialogAnswerer (std::deque<int> answersInOrder) : answers (std::move (answersInOrder)) { startTimer (20); }

    std::vector<SeenDialog> seen;

private:
    void timerCallback() override
    {
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        if (alert == nullptr || alert->getProperties().contains ("answered") || answers.empty())
            return;
        alert->getProperties().set ("answered", true);
        seen.push_back (describe (*alert));

        const int answer = answers.front();
        answers.pop_front();
        if (answer == escape)
        {
            alert->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
            return;
        }
        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getCommandID() == answer)
                    Mouse (*alert).click (button->getBounds().getCentre().toFloat());
    }

    static SeenDialog describe (juce::AlertWindow& alert)
    {
        SeenDialog dialog;
        dialog.title = alert.getName();
        // The window offers its message only inside its accessible description, "title. message".
        const auto prefix = dialog.title + ". ";
        const auto description = alert.getDescription();
        dialog.message = description.startsWith (prefix) ? description.substring (prefix.length()) : "?" + description;
        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                dialog.buttons.emplace_back (button->getButtonText(), button->getCommandID());
        // Children are kept with the latest button in front; the window lays them out in the order added.
        std::sort (dialog.buttons.begin(), dialog.buttons.end(),
                   [&] (const auto& a, const auto& b) { return xOf (alert, a.first) < xOf (alert, b.first); });
        dialog.icon = alert.getAlertType();
        return dialog;
    }

    static int xOf (juce::AlertWindow& alert, const juce::String& text)
    {
        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getButtonText() == text)
                    return button->getX();
        return -1;
    }

    std::deque<int> answers;
};
} // namespace editortest
