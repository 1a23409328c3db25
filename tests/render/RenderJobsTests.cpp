// A batch of renders when a job's processor cannot be made: that job is reported and fails, the
// others finish, and nothing half-made is left behind.

#include "RenderJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <new>

namespace
{
// Runs three small renders through runJobs with a factory that fails on its second call, then
// checks the exit code, the message on stderr and the files left behind. SetUp writes the inputs
// and takes one settings block from a fresh processor, which the jobs share. From case to case
// only the way the factory fails changes, and the out folder is emptied before each run so that
// what is counted there belongs to that run.
struct RenderBatch : testing::Test
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vantorel-jobs", "");
    std::vector<RenderJob> jobs;
    juce::MemoryBlock settings;

    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (folder.getChildFile ("out").createDirectory());
        juce::AudioBuffer<float> tone (2, 4800);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (ch, i, 0.3f * std::sin (0.05f * (float) i));
        for (int n = 0; n < 3; ++n)
        {
            const auto input = folder.getChildFile ("in" + juce::String (n) + ".wav");
            AudioWriter writer (input, 2, 48000.0, OutputType::wav, BitDepth::int16, 1);
            writer.write (tone, tone.getNumSamples());
            writer.finish();
            // Input and output share a file name but not a folder, so no render writes over its
            // source.
            jobs.push_back ({input, folder.getChildFile ("out/in" + juce::String (n) + ".wav"), OutputType::wav, BitDepth::int24});
        }
        VantorelAudioProcessor().getStateInformation (settings);
    }
    void TearDown() override { folder.deleteRecursively(); }
};

struct FailingFactory
{
    const char* name;
    std::function<std::unique_ptr<VantorelAudioProcessor>()> fail;
    const char* reported;
};
} // namespace

TEST_F (RenderBatch, AJobWithoutAProcessorFailsAloneAndLeavesNothing)
{
    // Three ways to get no processor: an exception with a what() text, a thrown int that has none,
    // and a null pointer without any exception.
    const FailingFactory cases[] = {
        {"out of memory", []() -> std::unique_ptr<VantorelAudioProcessor> { throw std::bad_alloc(); }, "(std::bad_alloc)"},
        {"a foreign exception", []() -> std::unique_ptr<VantorelAudioProcessor> { throw 42; }, "(unknown error)"},
        {"nothing made", [] { return std::unique_ptr<VantorelAudioProcessor>(); }, "(none given)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.getChildFile ("out").deleteRecursively();
        ASSERT_TRUE (folder.getChildFile ("out").createDirectory());

        std::atomic<int> made{0};
        // The count starts at zero, so 1 marks the second call, whichever job makes it. The
        // counter is atomic so that exactly one call sees that value even when calls come from
        // several threads.
        const ProcessorFactory factory = [&] { return made++ == 1 ? c.fail() : makeProcessor(); };
        RenderOptions options;
        options.quiet = true;
        Progress progress ((int) jobs.size(), false);
        // Starts empty and is indexed by job below, so runJobs has to leave one entry per job, the
        // failed one included.
        std::vector<std::optional<RenderResult>> results;

        testing::internal::CaptureStderr();
        const int code = runJobs (jobs, settings, options, 2, progress, results, factory);
        const auto said = testing::internal::GetCapturedStderr();

        EXPECT_EQ (code, exitWriteFailed);
        EXPECT_NE (said.find ("no processor could be made " + std::string (c.reported)), std::string::npos) << said;
        int finished = 0;
        for (size_t i = 0; i < jobs.size(); ++i)
        {
            // Which job fails is not fixed, so each is judged by itself: a result without its file
            // is as wrong as a file without its result.
            EXPECT_EQ (results[i].has_value(), jobs[i].output.existsAsFile()) << jobs[i].output.getFullPathName();
            finished += results[i].has_value() ? 1 : 0;
        }
        EXPECT_EQ (finished, 2);
        EXPECT_EQ (folder.getChildFile ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "a temporary was left";
    }
}
