// What an open editor costs its message thread: CPU time per second of wall time, idle and with
// audio lighting the pins, at scale 1 and 2 and with the window enlarged to 150 % by the user. Run it on an X display
// (tests/editor/with-display.sh makes a virtual one); see bench/run-editor-bench.sh.

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

namespace
{
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

double wallSeconds() { return juce::Time::getMillisecondCounterHiRes() * 1e-3; }

std::string cpuModel()
{
    std::ifstream info ("/proc/cpuinfo");
    for (std::string line; std::getline (info, line);)
        if (line.rfind ("model name", 0) == 0)
            return line.substr (line.find (':') + 2);
    return "unknown";
}

/** Feeds the processor in real time: a tone whose level steps through the pins' bands every
    200 ms, so the lit pins keep changing, as music does. */
class AudioFeed
{
public:
    explicit AudioFeed (VantorelAudioProcessor& p) : processor (p)
    {
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
        thread = std::thread ([this] { run(); });
    }

    ~AudioFeed()
    {
        stop.store (true);
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        long frame = 0;
        const auto period = std::chrono::duration<double> (block / rate);
        auto next = std::chrono::steady_clock::now();
        while (!stop.load())
        {
            for (int i = 0; i < block; ++i, ++frame)
            {
                const int step = (int) ((frame / (long) (0.2 * rate)) % 12);
                const double level = std::pow (10.0, (-3.0 - 3.0 * step) / 20.0);
                const auto v = (float) (level * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) frame / rate));
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            processor.processBlock (buffer, midi);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    static constexpr double rate = 48000.0;
    static constexpr int block = 512;
    VantorelAudioProcessor& processor;
    std::atomic<bool> stop{false};
    std::thread thread;
};

/** Measures from a timer inside the message loop that hosts run, which sleeps while there is
    nothing to do (a polling loop would cost more than the editor). */
class Stopwatch : public juce::Timer
{
public:
    Stopwatch (double settleSeconds, double measureSeconds) : settle (settleSeconds), length (measureSeconds)
    {
        begin = wallSeconds();
        startTimer (250);
    }

    void timerCallback() override
    {
        const auto now = wallSeconds();
        if (cpu0 < 0.0 && now - begin >= settle)
        {
            cpu0 = threadCpuSeconds();
            wall0 = now;
        }
        else if (cpu0 >= 0.0 && now - wall0 >= length)
        {
            percent = 100.0 * (threadCpuSeconds() - cpu0) / (now - wall0);
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

    double percent = 0.0;

private:
    const double settle, length;
    double begin = 0.0, cpu0 = -1.0, wall0 = 0.0;
};

/** One case in this process: percent of one core the message thread spent while the editor showed. */
double measure (float scale, float zoom, bool withAudio, double seconds)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The loopback's port 1 refuses at once: the bench never asks the vendor.
    VantorelAudioProcessor processor (UpdateServer{"http://127.0.0.1:1"});
    std::unique_ptr<AudioFeed> feed;
    if (withAudio)
        feed = std::make_unique<AudioFeed> (processor);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->setScaleFactor (scale);
    if (auto* ours = dynamic_cast<VantorelAudioProcessorEditor*> (editor.get()))
        ours->setZoom (zoom);
    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // A second to map the window and settle, then the measured span.
    Stopwatch stopwatch (1.0, seconds);
    juce::MessageManager::getInstance()->runDispatchLoop();

    processor.editorBeingDeleted (editor.get());
    editor.reset();
    feed.reset();
    return stopwatch.percent;
}

/** The floor under every figure: an empty window of the editor's size in the same message loop. */
double measureFloor (float scale, float zoom, double seconds)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component plain;
    plain.setSize (juce::roundToInt (512 * scale * zoom), juce::roundToInt (640 * scale * zoom));
    plain.setTopLeftPosition (20, 20);
    plain.addToDesktop (0);
    plain.setVisible (true);
    Stopwatch stopwatch (1.0, seconds);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return stopwatch.percent;
}

/** Runs one case in a fresh process: a stopped message loop cannot be started again. */
double measureApart (const char* self, const char* which, float scale, float zoom, double seconds)
{
    juce::ChildProcess child;
    const juce::StringArray args{self, "--case", which, juce::String (scale), juce::String (zoom), juce::String (seconds)};
    if (!child.start (args, juce::ChildProcess::wantStdOut))
        return -1.0;
    const auto out = child.readAllProcessOutput();
    child.waitForProcessToFinish (-1);
    return out.trim().getDoubleValue();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1 && std::string (argv[1]) == "--case")
    {
        if (argc != 6)
            return 2;
        const std::string which = argv[2];
        const auto scale = (float) std::atof (argv[3]);
        const auto zoom = (float) std::atof (argv[4]);
        const auto seconds = std::atof (argv[5]);
        const auto percent = which == "floor" ? measureFloor (scale, zoom, seconds) : measure (scale, zoom, which == "audio", seconds);
        std::printf ("%.4f\n", percent);
        return 0;
    }

    // The 150 % case would be remembered as the window size of whoever runs the bench.
    const juce::TemporaryFile settings;
    settings.getFile().createDirectory();
    setenv ("XDG_CONFIG_HOME", settings.getFile().getFullPathName().toRawUTF8(), 1);

    const double seconds = argc > 1 ? juce::jlimit (1.0, 600.0, std::atof (argv[1])) : 10.0;
    std::printf ("Editor cost on the message thread, %% of one core (CPU time / wall time, %.0f s each)\n", seconds);
    std::printf ("processor: %s\n", cpuModel().c_str());
    std::printf ("command:   %s %.0f  (on an X display; bench/run-editor-bench.sh)\n\n", argv[0], seconds);
    std::printf ("| case | scale 1 | scale 2 | window at 150 %%, scale 1 |\n|---|---:|---:|---:|\n");
    const std::pair<const char*, const char*> cases[] = {
        {"idle", "idle"},
        {"audio", "audio lighting the pins"},
        {"floor", "floor: an empty window of the same size"},
    };
    for (const auto& [which, label] : cases)
    {
        const auto one = measureApart (argv[0], which, 1.0f, 1.0f, seconds);
        const auto two = measureApart (argv[0], which, 2.0f, 1.0f, seconds);
        const auto zoomed = measureApart (argv[0], which, 1.0f, 1.5f, seconds);
        std::printf ("| %s | %.2f %% | %.2f %% | %.2f %% |\n", label, one, two, zoomed);
        std::fflush (stdout);
    }
    settings.getFile().deleteRecursively();
    return 0;
}
