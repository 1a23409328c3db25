// One instance at run time, created through the registered creation procedure: parameters,
// chunks, bypass.

#include "RuntimeHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <thread>

using namespace aaxtest;

namespace
{
constexpr aax::TypeId juceChunk = 0x6A756365;    // 'juce'
constexpr aax::TypeId libraryChunk = 0x656C636B; // 'elck'
// The result these tests expect when state data is requested on a thread that has no pending size
// request.
constexpr aax::Result invalidThread = 20700;

// Order matters: the parameter listing is compared with it element by element, and editedValues
// treats the first entry as the switch.
const std::vector<std::string> processorParameterIDs{"dbEnable", "dbInput",  "dbShape",  "dbAttack", "dbRelease", "dbOutput",
                                                     "dbPin_01", "dbPin_02", "dbPin_03", "dbPin_04", "dbPin_05",  "dbPin_06",
                                                     "dbPin_07", "dbPin_08", "dbPin_09", "dbPin_10"};

/** Non-default values on the parameters' 0.001 grid, one per parameter; the switch goes off. */
std::map<std::string, double> editedValues()
{
    std::map<std::string, double> values{{"dbEnable", 0.0}};
    // Gives 0.078 for index 1 up to 0.932 for index 15, so all stay within 0 to 1 and differ from
    // one another; values restored to the wrong parameter would be noticed.
    for (size_t i = 1; i < processorParameterIDs.size(); ++i)
        values[processorParameterIDs[i]] = 0.017 + 0.061 * (double) i;
    return values;
}

// ASSERT_EQ needs a void function, and a failure returns from this helper alone: the calling test
// is marked failed but carries on.
void applyFromHost (HostedInstance& instance, const std::map<std::string, double>& values)
{
    for (const auto& [id, value] : values)
        ASSERT_EQ (instance.effect->UpdateParameterNormalizedValue (id.c_str(), value), aax::result::success) << id;
}

bool isStateBlob (const std::vector<char>& bytes)
{
    // Built from the whole range, so zero bytes ahead of the tag do not end the search.
    const std::string text (bytes.begin(), bytes.end());
    return !bytes.empty() && bytes.back() == '\0' && text.find ("<MYPLUGINSETTINGS") != std::string::npos;
}

/** The data request alone, on whichever thread calls it. */
aax::Result requestData (const HostedInstance& instance, std::vector<char>& bytes, int32_t capacity = 4096)
{
    // The capacity must cover the whole blob. It travels in the chunk's size field, which holds
    // the real length after success.
    bytes.assign ((size_t) capacity, 0);
    aax::Chunk chunk{juceChunk, 0, capacity, bytes.data()};
    const auto result = instance.effect->GetChunk (juceChunk, &chunk);
    // Empties the buffer on failure, so a refused request cannot pass for data.
    bytes.resize (result == aax::result::success ? (size_t) chunk.size : 0);
    return result;
}
} // namespace

// Checks what a host reads right after creation: the parameter list in order, the bypass
// parameter's name and id, and the reported latency.
TEST (AaxRuntime, HostSeesSixteenParametersThenMasterBypass)
{
    HostedInstance instance;
    ASSERT_EQ (instance.initResult, aax::result::success);

    int32_t count = 0;
    ASSERT_EQ (instance.effect->GetNumberOfParameters (&count), aax::result::success);
    std::vector<std::string> ids;
    for (int32_t i = 0; i < count; ++i)
    {
        const char* id = nullptr;
        ASSERT_EQ (instance.effect->GetParameterID (i, &id), aax::result::success);
        ids.emplace_back (id);
    }
    auto expected = processorParameterIDs;
    expected.push_back ("MasterBypassID");
    EXPECT_EQ (ids, expected);

    char name[32] = {};
    ASSERT_EQ (instance.effect->GetParameterName ("MasterBypassID", name, sizeof (name)), aax::result::success);
    EXPECT_STREQ (name, "Master Bypass");
    const char* bypassID = nullptr;
    ASSERT_EQ (instance.effect->GetMasterBypassParameter (&bypassID), aax::result::success);
    EXPECT_STREQ (bypassID, "MasterBypassID");
    // An exact comparison also catches an unreadable parameter, since value() would then return
    // -1.
    EXPECT_EQ (instance.value ("MasterBypassID"), 0.0);

    // No latency, no response curve.
    EXPECT_EQ (instance.controller.latency, std::optional<int32_t> (0));
    const float in[] = {0.5f};
    float out[] = {0.0f};
    // Any error code will do; what matters is that no curve is offered.
    EXPECT_NE (instance.effect->GetCurveData (aax::fourCC ("AXcv"), in, 1, out), aax::result::success);
}

TEST (AaxRuntime, ChunkListIsLibraryChunkThenStateBlob)
{
    HostedInstance instance;
    int32_t count = 0;
    ASSERT_EQ (instance.effect->GetNumberOfChunks (&count), aax::result::success);
    ASSERT_EQ (count, 2);
    aax::TypeId id = 0;
    ASSERT_EQ (instance.effect->GetChunkIDFromIndex (0, &id), aax::result::success);
    EXPECT_EQ (id, libraryChunk);
    ASSERT_EQ (instance.effect->GetChunkIDFromIndex (1, &id), aax::result::success);
    EXPECT_EQ (id, juceChunk);
    // Index 2 is one past the end of the two chunks and must fail.
    EXPECT_NE (instance.effect->GetChunkIDFromIndex (2, &id), aax::result::success);
}

// Walks through the life of a pending blob: a size request creates it for the calling thread, a
// failed read keeps it and a successful read uses it up. The order of the requests below is the
// test itself, so an extra size request in between would hide a failure.
TEST (AaxRuntime, StateChunkDataOnlyAfterASizeRequestOnTheSameThread)
{
    HostedInstance instance;
    uint32_t size = 0;
    ASSERT_EQ (instance.effect->GetChunkSize (juceChunk, &size), aax::result::success);
    // Also keeps the size - 1 capacity used below from going negative.
    ASSERT_GT (size, 0u);

    // Another thread has made no size request of its own.
    aax::Result otherThread = aax::result::success;
    // Joined at once, so otherThread can be read without a lock. The main thread's blob is still
    // pending here, which shows that it is tied to the thread and not to the instance.
    std::thread (
        [&]
        {
            std::vector<char> bytes;
            otherThread = requestData (instance, bytes);
        })
        .join();
    EXPECT_EQ (otherThread, invalidThread);

    // A buffer too small is refused and the blob kept for the retry.
    std::vector<char> bytes;
    // One byte short, to test the exact limit.
    EXPECT_NE (requestData (instance, bytes, (int32_t) size - 1), aax::result::success);
    // No new size request is made, so this succeeds only from the blob kept after the refusal.
    ASSERT_EQ (requestData (instance, bytes), aax::result::success);
    EXPECT_EQ (bytes.size(), size);
    EXPECT_TRUE (isStateBlob (bytes));

    // The blob is handed over once.
    EXPECT_EQ (requestData (instance, bytes), invalidThread);
}

// Interleaves two threads in a fixed order: the first asks for its size at 0.2, the value moves to
// 0.8, the second fetches a whole chunk, and then the first collects its data. One blob shared by
// both threads would give the first the wrong state or none.
TEST (AaxRuntime, TwoThreadsAskingAtOnceEachGetTheirOwnBlob)
{
    HostedInstance instance;
    applyFromHost (instance, {{"dbInput", 0.2}});

    // The promises force that order; without them the outcome would depend on scheduling.
    std::promise<void> firstSized, secondDone;
    auto first = std::async (std::launch::async,
                             [&]
                             {
                                 uint32_t size = 0;
                                 instance.effect->GetChunkSize (juceChunk, &size);
                                 firstSized.set_value();
                                 secondDone.get_future().wait();
                                 std::vector<char> bytes;
                                 // An empty vector stands for failure and is caught by isStateBlob
                                 // on the main thread.
                                 return requestData (instance, bytes) == aax::result::success ? bytes : std::vector<char>{};
                             });

    // The change to 0.8 has to wait until the first thread's size request has captured 0.2.
    firstSized.get_future().wait();
    applyFromHost (instance, {{"dbInput", 0.8}});
    // get() waits for the complete second request before the first thread is released.
    const auto second = std::async (std::launch::async, [&] { return instance.chunk (juceChunk); }).get();
    secondDone.set_value();
    const auto firstBlob = first.get();

    ASSERT_TRUE (isStateBlob (firstBlob));
    ASSERT_TRUE (isStateBlob (second));
    EXPECT_NE (firstBlob, second);

    // Each blob holds the state of the moment its size was asked.
    HostedInstance restoredFirst, restoredSecond;
    // The results are not checked here, because a failed delivery shows in the values compared
    // below.
    restoredFirst.deliver (juceChunk, firstBlob);
    restoredSecond.deliver (juceChunk, second);
    EXPECT_NEAR (restoredFirst.value ("dbInput"), 0.2, 1e-6);
    EXPECT_NEAR (restoredSecond.value ("dbInput"), 0.8, 1e-6);
}

// Saves edited values from one instance and loads them into another, checking both the parameters
// and what the automation object was told.
TEST (AaxRuntime, SavedStateChunkRestoresEveryParameterAndReportsItToTheHost)
{
    const auto values = editedValues();
    HostedInstance saved;
    applyFromHost (saved, values);
    const auto blob = saved.chunk (juceChunk);
    ASSERT_TRUE (isStateBlob (blob));

    HostedInstance fresh;
    // Proves the starting values differ by far more than the 1e-6 tolerance used later, so a
    // delivery that did nothing could not pass.
    for (const auto& [id, value] : values)
        ASSERT_GT (std::abs (fresh.value (id) - value), 1e-3) << id << " starts at the value it should be restored to";

    // The second delivery changes nothing, and still every parameter is reported.
    for (const char* delivery : {"first", "second"})
    {
        SCOPED_TRACE (delivery);
        // Drops earlier reports, so the second round cannot pass on those of the first.
        fresh.automation.clear();
        ASSERT_EQ (fresh.deliver (juceChunk, blob), aax::result::success);

        // A parameter may be reported several times in one delivery; the last value is the one the
        // host ends up with.
        std::map<std::string, double> lastReported;
        for (const auto& [id, value] : fresh.automation.reports())
            lastReported[id] = value;
        for (const auto& [id, value] : values)
        {
            SCOPED_TRACE (id);
            EXPECT_NEAR (fresh.value (id), value, 1e-6);
            ASSERT_EQ (lastReported.count (id), 1u) << "not reported to the host";
            EXPECT_NEAR (lastReported[id], value, 1e-6);
        }
        // The host's own bypass is not the blob's to set.
        EXPECT_EQ (lastReported.count ("MasterBypassID"), 0u);
    }
}

// Tries a shortened chunk before the intact one, on the same instance, so a refusal must also
// leave it able to load a good chunk.
TEST (AaxRuntime, LibraryChunkCarriesParameterValuesAndRefusesDamage)
{
    const auto values = editedValues();
    HostedInstance saved;
    applyFromHost (saved, values);
    const auto chunk = saved.chunk (libraryChunk);
    ASSERT_FALSE (chunk.empty());

    HostedInstance fresh;
    const auto before = fresh.value ("dbInput");
    auto damaged = chunk;
    // Entries end in an 8-byte value, so losing 3 bytes cuts into the last one.
    damaged.resize (damaged.size() - 3);
    EXPECT_NE (fresh.deliver (libraryChunk, damaged), aax::result::success);
    // A refused chunk must not leave this value changed, even though much of its data was still
    // readable.
    EXPECT_EQ (fresh.value ("dbInput"), before);

    ASSERT_EQ (fresh.deliver (libraryChunk, chunk), aax::result::success);
    for (const auto& [id, value] : values)
        EXPECT_NEAR (fresh.value (id), value, 1e-6) << id;
}

class AaxRuntimeBypass : public testing::TestWithParam<aax::StemFormat>
{
};

// First proves that the processor alters the tone, then that bypass returns it bit for bit, and
// last that processing resumes. The component and the instance must be made for the same format.
TEST_P (AaxRuntimeBypass, MasterBypassPassesAudioUnchanged)
{
    const auto format = GetParam();
    const int channels = (int) aax::stemFormatChannels (format);
    HostedInstance instance (format);
    ASSERT_EQ (instance.initResult, aax::result::success);
    // 512 is the largest block the runner accepts and matches the input length below.
    AlgorithmRunner runner (describedPlugIn().component (format), instance, channels, 512);

    // A loud tone the compressor does change.
    std::vector<std::vector<float>> input ((size_t) channels, std::vector<float> (512));
    for (size_t ch = 0; ch < input.size(); ++ch)
        for (size_t i = 0; i < 512; ++i)
            input[ch][i] = 0.9f * (float) std::sin (0.07 * (double) i + 0.5 * (double) ch);

    bool changed = false;
    // Allows eight blocks for the processor to react; once one differs, the || skips the remaining
    // runs.
    for (int block = 0; block < 8; ++block)
        changed = changed || runner.run (input) != input;
    ASSERT_TRUE (changed) << "the processor must change this signal, or bypass proves nothing";

    ASSERT_EQ (instance.effect->UpdateParameterNormalizedValue ("MasterBypassID", 1.0), aax::result::success);
    for (int block = 0; block < 8; ++block)
    {
        const auto output = runner.run (input);
        // memcmp compares bits, so even 0.0 against -0.0 would fail. The first block after the
        // switch is held to this too, which rules out a fade into bypass.
        for (size_t ch = 0; ch < input.size(); ++ch)
            ASSERT_EQ (0, std::memcmp (output[ch].data(), input[ch].data(), input[ch].size() * sizeof (float)))
                << "block " << block << ", channel " << ch;
    }
    EXPECT_EQ (instance.value ("dbEnable"), 1.0) << "the host's bypass leaves the plug-in's switch alone";

    ASSERT_EQ (instance.effect->UpdateParameterNormalizedValue ("MasterBypassID", 0.0), aax::result::success);
    // One block is enough here: processing must be back in the first block after bypass ends.
    EXPECT_NE (runner.run (input), input);
}

// The name generator knows two formats. A further one would also be called "Stereo" and clash, so
// extend it along with the values.
INSTANTIATE_TEST_SUITE_P (Formats, AaxRuntimeBypass, testing::Values (aax::stem::mono, aax::stem::stereo),
                          [] (const testing::TestParamInfo<aax::StemFormat>& param)
                          { return param.param == aax::stem::mono ? std::string ("Mono") : std::string ("Stereo"); });

namespace
{
/** The library chunk with the value of `id` replaced by `value`, bit for bit. */
std::vector<char> withValue (std::vector<char> chunk, const std::string& id, double value)
{
    // Entries follow the 8-byte header: a 2-byte id length, the id, then an 8-byte value. If
    // "dbInput" came first, its length would sit at 8, its id at 10 and its value at 17, and the
    // next entry would start at 25.
    size_t at = 8; // version, count
    while (at + 2 <= chunk.size())
    {
        uint16_t length = 0;
        std::memcpy (&length, chunk.data() + at, sizeof length);
        const std::string entry (chunk.data() + at + 2, length);
        at += 2 + length;
        if (entry == id)
        {
            // Copying raw bytes keeps the sign and payload of a NaN and needs no alignment; the
            // chunk's length stays the same.
            std::memcpy (chunk.data() + at, &value, sizeof value);
            return chunk;
        }
        // Steps over the value of an entry that does not match.
        at += 8;
    }
    // Fails the test without stopping it; the caller gets the chunk unchanged.
    ADD_FAILURE() << id << " is not in the library chunk";
    return chunk;
}

// A sine of 0.9 peak at 0.07 radians per sample, about 90 samples per cycle, so a block holds
// between five and six cycles. Channels are 0.5 radians apart, which makes swapped channels
// visible.
std::vector<std::vector<float>> loudTone (int channels)
{
    std::vector<std::vector<float>> input ((size_t) channels, std::vector<float> (512));
    for (size_t ch = 0; ch < input.size(); ++ch)
        for (size_t i = 0; i < 512; ++i)
            input[ch][i] = 0.9f * (float) std::sin (0.07 * (double) i + 0.5 * (double) ch);
    return input;
}
} // namespace

// Hostile values through every door the host has: NaN and infinities are refused and change
// nothing, so the instance sounds exactly like one that never saw them; huge finite values clamp.
TEST (AaxRuntime, NonFiniteParameterValuesAreRefusedAtEveryDoor)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    auto ids = processorParameterIDs;
    ids.push_back ("MasterBypassID");

    // 17 ids, 6 values and 3 doors make 306 cases, each with new instances so that nothing carries
    // over.
    for (const auto& id : ids)
        for (const double hostile : {nan, -nan, inf, -inf, 1e30, -1e30})
            for (const char* door : {"set", "update", "chunk"})
            {
                SCOPED_TRACE (id + " <- " + std::to_string (hostile) + " through " + door);
                // The twin never receives the hostile value and serves as the reference for the
                // audio.
                HostedInstance instance, twin;
                AlgorithmRunner runner (describedPlugIn().component (aax::stem::stereo), instance, 2, 512);
                AlgorithmRunner twinRunner (describedPlugIn().component (aax::stem::stereo), twin, 2, 512);
                const double before = instance.value (id);

                const auto through = [&] (HostedInstance& target, double value)
                {
                    // Compared as a string, since == on two char pointers would compare addresses.
                    if (door == std::string ("set"))
                        return target.effect->SetParameterNormalizedValue (id.c_str(), value);
                    if (door == std::string ("update"))
                        return target.effect->UpdateParameterNormalizedValue (id.c_str(), value);
                    if (id == "MasterBypassID") // the host's bypass is not in the chunk
                        return aax::result::success;
                    // Starts from the target's own current chunk, so the one value replaced is the
                    // only difference.
                    return target.deliver (libraryChunk, withValue (target.chunk (libraryChunk), id, value));
                };
                const auto result = through (instance, hostile);

                const double after = instance.value (id);
                if (std::isfinite (hostile))
                {
                    EXPECT_TRUE (after >= 0.0 && after <= 1.0) << after;
                    // The twin gets the value the instance settled on, through the same door. If
                    // 1e30 ends as 1.0, the twin is set to 1.0 and both must then sound alike.
                    ASSERT_EQ (through (twin, after), aax::result::success);
                }
                else
                {
                    EXPECT_EQ (after, before) << "a non-finite value must change nothing";
                    // The chunk door's result is left open: the requirement there is that the
                    // value does not change. For the bypass id, that door sends nothing at all.
                    if (door != std::string ("chunk"))
                    {
                        EXPECT_NE (result, aax::result::success) << "refused, not reported as done";
                    }
                }

                const auto input = loudTone (2);
                for (int block = 0; block < 4; ++block)
                {
                    const auto output = runner.run (input);
                    // Both runners see the same blocks from the start, so hidden damage to the
                    // processing state would show even where the parameter reads correctly.
                    ASSERT_EQ (output, twinRunner.run (input)) << "block " << block;
                    for (const auto& channel : output)
                        for (const float sample : channel)
                            ASSERT_TRUE (std::isfinite (sample));
                }
            }
}
