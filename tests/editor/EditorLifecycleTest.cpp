#include "DialogAnswerer.h"
#include "EditorTestSupport.h"
#include "ScopedLocale.h"

#include <atomic>
#include <thread>

using namespace editortest;

namespace
{
/** The processor runs as in a host: audio blocks on one thread, automation from another. */
class RunningProcessor
{
public:
    RunningProcessor()
    {
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
        audio = std::thread ([this] { runAudio(); });
        automation = std::thread ([this] { runAutomation(); });
    }

    ~RunningProcessor()
    {
        stop.store (true);
        audio.join();
        automation.join();
        processor.releaseResources();
    }

    OfflineProcessor processor;
    std::atomic<int> blocksProcessed{0};

private:
    static constexpr int blockSize = 256;

    void runAudio()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        float phase = 0.0f;
        while (!stop.load())
        {
            // A slow swell through every band, so the pins light and go out.
            const float level = 0.5f * (1.0f + std::sin (phase));
            phase += 0.05f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, level * ((i & 1) != 0 ? 1.0f : -1.0f));
            processor.processBlock (buffer, midi);
            blocksProcessed.fetch_add (1);
            std::this_thread::yield();
        }
    }

    void runAutomation()
    {
        juce::Random random (1);
        while (!stop.load())
        {
            auto* pin = processor.pinParams[(size_t) random.nextInt (VantorelAudioProcessor::numPins)];
            static_cast<juce::AudioProcessorParameter*> (pin)->setValue (random.nextFloat());
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    std::atomic<bool> stop{false};
    std::thread audio, automation;
};
} // namespace

TEST (EditorLifecycle, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    RunningProcessor running;
    auto& processor = running.processor;

    for (int round = 0; round < 30; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (processor.getActiveEditor(), editor.get());

        switch (round % 3)
        {
        case 0: // shown for a few ticks, as a user glancing at it
            editor->addToDesktop (0);
            editor->setVisible (true);
            pump (3 * VantorelAudioProcessorEditor::timerPeriodMs);
            break;
        case 1: // closed with a background rebuild still queued
            editor->addToDesktop (0);
            editor->setVisible (true);
            dynamic_cast<VantorelAudioProcessorEditor&> (*editor).timerCallback();
            break;
        default: // never shown at all
            pump (VantorelAudioProcessorEditor::timerPeriodMs);
            break;
        }

        closeEditor (processor, editor);
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        pump (5);
    }

    EXPECT_GT (running.blocksProcessed.load(), 0);
}

namespace
{
/** Plays a host that closes the plug-in's window while one of its dialogs waits for the user
    (the project is being closed, say), and then lets the user answer. */
class CloseWhileDialogIsUp : private juce::Timer
{
public:
    CloseWhileDialogIsUp (VantorelAudioProcessor& p, std::unique_ptr<VantorelAudioProcessorEditor>& e, int userAnswer)
        : processor (p), editor (e), answer (userAnswer)
    {
        startTimer (20);
    }

    std::unique_ptr<DialogAnswerer> answerer;

private:
    void timerCallback() override
    {
        if (dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) == nullptr)
            return;
        stopTimer();
        closeEditor (processor, editor);
        // A second answer, so that an About box opened after the close is seen, not waited for.
        answerer = std::make_unique<DialogAnswerer> (std::deque<int>{answer, 1});
    }

    VantorelAudioProcessor& processor;
    std::unique_ptr<VantorelAudioProcessorEditor>& editor;
    const int answer;
};
} // namespace

// Answering a dialog of an editor the host has already closed must touch nothing of that editor,
// and the About box that would follow is left out (run under AddressSanitizer too).
TEST (EditorLifecycle, HostClosesTheEditorWhileTheUpdateOfferWaits)
{
    const ScopedLocale english ("en_US.UTF-8");
    for (const int answer : {2, DialogAnswerer::escape})
    {
        SCOPED_TRACE (answer);
        OfflineProcessor processor;
        WindowedEditor window (processor);
        window->setUpdateAvailable (true);
        window->timerCallback();
        ASSERT_TRUE (noticeButtonOf (*window).isVisible());

        CloseWhileDialogIsUp host (processor, window.editor, answer);
        Mouse (*window).click (centreOf (noticeButtonOf (*window)));

        EXPECT_EQ (window.editor, nullptr) << "the host closed the editor during the dialog";
        ASSERT_NE (host.answerer, nullptr);
        ASSERT_EQ (host.answerer->seen.size(), 1u) << "only the update offer, no About box after the close";
        EXPECT_EQ (host.answerer->seen[0].title, "New Vantorel is released");
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        pump (50);
    }
}
