// The five factory programs and the program interface.

#include "plugin/ProgramSet.h"
#include "support/ProcessorFixture.h"

namespace
{
// One row of the expected table. The row's position is the program number, so rows must stay in
// the order of the program list.
struct ProgramRow
{
    const char* name;
    // Same order as floatParams(), which leaves out the switch: values[i] belongs to host
    // parameter i + 1, and the pins start at values[5].
    std::array<float, 15> values;
};

// Written out again here, from the voicing sheet, so a slip in the code's table is caught.
const ProgramRow programTable[] = {
    {"Default", {0.5f, 0.64f, 0.0f, 0.1f, 0.63f, 0.0f, 0.111f, 0.222f, 0.333f, 0.444f, 0.555f, 0.667f, 0.778f, 0.889f, 0.889f}},
    {"Gate", {0.5f, 0.9f, 0.15f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.667f, 0.667f, 0.667f, 0.667f, 0.778f, 0.889f, 0.889f}},
    {"VocalLeveler", {0.5f, 0.9f, 0.2f, 0.15f, 0.5f, 0.1f, 0.34f, 0.58f, 0.778f, 0.778f, 0.778f, 0.778f, 0.778f, 0.778f, 0.778f}},
    {"INVERT", {0.5f, 0.64f, 0.0f, 0.1f, 0.63f, 1.0f, 0.889f, 0.778f, 0.666f, 0.555f, 0.444f, 0.333f, 0.222f, 0.111f, 0.0f}},
    {"Ducking", {0.5f, 0.64f, 0.0f, 0.1f, 0.5f, 0.889f, 0.889f, 0.889f, 0.889f, 0.889f, 0.889f, 0.889f, 0.889f, 0.0f, 0.0f}},
};

struct ProgramFixture : testing::Test
{
    VantorelAudioProcessor p;
    RecordingListener listener;
    void SetUp() override { p.addListener (&listener); }
    // Members are destroyed in reverse order, so the listener dies before the processor and must
    // be unregistered first.
    void TearDown() override { p.removeListener (&listener); }
};
} // namespace

TEST_F (ProgramFixture, EachProgramWritesItsFifteenValuesAndLeavesTheSwitch)
{
    // The switch starts on, so turning it off first would expose a program that turned it back on.
    p.enableParam.setValueNotifyingHost (0.0f);
    for (int program = 0; program < 5; ++program)
    {
        const auto& row = programTable[program];
        listener.reset();
        p.setCurrentProgram (program);
        EXPECT_EQ (p.getProgramName (program), row.name);
        EXPECT_EQ (p.getCurrentProgram(), program);
        const auto params = p.floatParams();
        for (size_t i = 0; i < 15; ++i)
            EXPECT_NEAR (params[i]->get(), row.values[i], 1e-6f) << row.name << " value " << i;
        EXPECT_FALSE (p.enableParam.get()) << row.name;
        // Fifteen holds even where neighbouring programs share a value, such as 0.5 for the input,
        // so unchanged values are sent too.
        EXPECT_EQ (listener.totalChanges(), 15) << row.name;
        EXPECT_EQ (listener.changes.count (0), 0u);
        EXPECT_EQ (listener.gestureBegins, 0);
    }
}

TEST_F (ProgramFixture, NewInstanceStartsFromDefaultAndItsFirstSelectionAlwaysApplies)
{
    EXPECT_EQ (p.getNumPrograms(), 5);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.enableParam.get());

    // The instance already reports 0, so comparing numbers alone would wrongly skip this call.
    p.setCurrentProgram (0);
    EXPECT_EQ (listener.totalChanges(), 15) << "the first call applies even program 0";
    p.setCurrentProgram (0);
    EXPECT_EQ (listener.totalChanges(), 15) << "the same number again does nothing";
}

TEST_F (ProgramFixture, ReselectingTheSameProgramKeepsEditsButAnotherFirstRewritesIt)
{
    p.setCurrentProgram (1);
    p.inputParam.setValueNotifyingHost (0.8f);
    p.setCurrentProgram (1);
    EXPECT_NEAR (p.inputParam.get(), 0.8f, 1e-6f);

    // Choosing 2 in between makes 1 a different number again, so its values are written and the
    // 0.8 edit is lost.
    p.setCurrentProgram (2);
    p.setCurrentProgram (1);
    EXPECT_NEAR (p.inputParam.get(), 0.5f, 1e-6f);
}

TEST_F (ProgramFixture, NumbersOutsideTheListAreRecordedButChangeNothing)
{
    const auto before = parameterValues (p);
    // Valid numbers are 0 to 4, so 5 is the first past the end. The number is reported back
    // unclamped, so it must not be used as an index unchecked.
    for (int number : {7, -1, 5})
    {
        p.setCurrentProgram (number);
        EXPECT_EQ (p.getCurrentProgram(), number);
        EXPECT_EQ (p.getProgramName (number), "Default");
    }
    EXPECT_EQ (parameterValues (p), before);
    EXPECT_EQ (listener.totalChanges(), 0);
    EXPECT_EQ (p.getProgramName (2), "VocalLeveler");
}

TEST_F (ProgramFixture, NamesCannotBeChangedAndStateDoesNotCarryTheProgram)
{
    p.changeProgramName (1, "Mine");
    EXPECT_EQ (p.getProgramName (1), "Gate");

    p.setCurrentProgram (3);
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    VantorelAudioProcessor other;
    other.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (other.getCurrentProgram(), 0);
    // INVERT's first and last pins are 1 and 0, where Default has 0 and 0.889, so the values did
    // travel although the program number did not.
    EXPECT_EQ (other.pinParams[0]->get(), 1.0f);
    EXPECT_EQ (other.pinParams[9]->get(), 0.0f);
}
