// The saved state: its bytes, round trips, and what damaged or foreign blobs do.

#include "plugin/StateBlob.h"
#include "support/ProcessorFixture.h"

#include <random>

namespace
{
// Builds a blob by hand: four bytes of magic, four of length, the UTF-8 text and a closing zero,
// so 9 bytes more than the text. lengthField replaces only the stored number; the text is still
// written in full, which lets a case claim a length that does not match its data.
juce::MemoryBlock blobWithText (const juce::String& text, std::optional<int> lengthField = std::nullopt,
                                juce::uint32 magic = StateBlob::magic)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (lengthField.value_or ((int) text.getNumBytesAsUTF8()));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// The attributes go in unescaped, so a caller can pass a broken or unclosed one on purpose. The
// single space after the declaration matches what the processor itself writes.
juce::String element (const juce::String& attributes, const juce::String& tag = "MYPLUGINSETTINGS")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + " " + attributes + "/>";
}

/** A processor whose values differ from every default and every value the cases write. */
struct StateFixture : testing::Test
{
    VantorelAudioProcessor p;
    RecordingListener listener;

    // Shared with DamagedBlobs, which chooses this same program again after a blob to show that
    // the choice is still remembered.
    static constexpr int selectedProgram = 3;

    void SetUp() override
    {
        // Not program 0, so that a blob resetting the program number would show.
        p.setCurrentProgram (selectedProgram);
        // Overwrites the program's values with a rising series: 0.301 for the input, 0.338 for the
        // shape, up to 0.819 for the last pin. Cases that expect a value to be kept rely on these
        // numbers.
        const auto params = p.floatParams();
        for (size_t i = 0; i < params.size(); ++i)
            writeParameter (*params[i], 0.301f + 0.037f * (float) i);
        // Registered last, so the writes made during setup are not counted.
        p.addListener (&listener);
    }
    void TearDown() override { p.removeListener (&listener); }

    void apply (const juce::MemoryBlock& blob) { p.setStateInformation (blob.getData(), (int) blob.getSize()); }
};
} // namespace

TEST_F (StateFixture, BlobBytesAreTheFrameworkLayoutWithAttributesInOrder)
{
    juce::MemoryBlock blob;
    blob.setSize (10000);
    blob.fillWith (0xAB); // old content must be replaced, not appended to
    p.getStateInformation (blob);

    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    // Must stop the test here: the size minus 9 below is unsigned and would wrap round on a
    // shorter blob.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The length field counts the text alone, leaving out the 8 header bytes and the closing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) blob.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MYPLUGINSETTINGS dbEnable=\"1\" dbInput=\""));
    EXPECT_TRUE (text.endsWith ("\"/>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    // Each search starts at the previous hit and must land strictly later. A missing name gives -1
    // and a name out of order is not found further on, so both fail. The leading space and the
    // trailing equals sign keep a name from matching inside a longer one.
    int position = 0;
    for (const auto* name : StateBlob::attributeNames)
    {
        const auto found = text.indexOf (position, juce::String (" ") + name + "=\"");
        ASSERT_GT (found, position) << name << " out of order";
        position = found;
    }

    // Byte for byte what the framework's own helper writes for the same element.
    juce::MemoryBlock framework;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), framework);
    EXPECT_EQ (framework, blob);
}

TEST_F (StateFixture, ValuesAreWrittenWithTheDoubleWriterDigits)
{
    VantorelAudioProcessor fresh;
    juce::MemoryBlock blob;
    fresh.getStateInformation (blob);
    const auto text = juce::String::fromUTF8 ((const char*) blob.getData() + 8, (int) blob.getSize() - 9);
    EXPECT_TRUE (text.contains (" dbInput=\"0.5\" "));
    EXPECT_TRUE (text.contains (" dbAttack=\"0.0\" "));
    // 0.64 has no exact float; widened to double it is 0.6399999856948853 at 16 decimals. The
    // expected text is made from the live value, with trailing zeros trimmed as the writer does.
    EXPECT_TRUE (text.contains (" dbShape=\"" + juce::String ((double) fresh.shapeParam.get(), 16).trimCharactersAtEnd ("0") + "\""))
        << "0.64 as a float, widened to double: " << text;
}

TEST_F (StateFixture, RoundTripRestoresAllSixteenAndNotifiesEachFloatOnce)
{
    // A new processor has its switch on, so saving it as off forces a real change in the second
    // instance.
    p.enableParam.setValueNotifyingHost (0.0f);
    const auto before = parameterValues (p);
    juce::MemoryBlock blob;
    p.getStateInformation (blob);

    VantorelAudioProcessor other;
    RecordingListener otherListener;
    other.addListener (&otherListener);
    other.setStateInformation (blob.getData(), (int) blob.getSize());
    // The listener was declared after the processor and is destroyed first, so it has to be
    // removed before the scope ends.
    other.removeListener (&otherListener);
    EXPECT_EQ (parameterValues (other), before);
    EXPECT_EQ (otherListener.changes[0], 1) << "the switch changed, so it is written once";

    // Second half: the same blob goes back into the instance that made it. Nothing differs now,
    // yet the floats are still sent once each, while the switch is sent only on a difference.
    listener.reset();
    apply (blob);
    EXPECT_EQ (parameterValues (p), before);
    EXPECT_EQ (listener.changes.count (0), 0u) << "an unchanged switch is not written";
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ (listener.changes[i], 1) << "float parameter " << i;
    EXPECT_EQ (listener.gestureBegins, 0);
}

namespace
{
// One row of the damaged-blob table, run by DamagedBlobs as a test of its own against a freshly
// set up fixture.
struct BlobCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // A function and not a finished blob, so that the texts with 200000 levels are built only when
    // their case runs.
    std::function<juce::MemoryBlock()> make;
    bool applied;                                ///< false: nothing may change, nothing is sent
    // Index 0 is the switch, 1 to 5 the other controls starting with the input, and 6 to 15 the
    // pins. Parameters not listed must keep the fixture's value.
    std::vector<std::pair<int, float>> expected; ///< parameter index -> value after applying
};

std::vector<BlobCase> blobCases()
{
    // The inner lambda copies the text, because the argument is gone by the time the case runs.
    const auto whole = [] (const juce::String& attributes) { return [attributes] { return blobWithText (element (attributes)); }; };
    // Repeats the level 200000 times and never closes it, so the nesting is far deeper than a
    // recursive parser's stack could be expected to hold.
    const auto deep = [] (const juce::String& head, const juce::String& level)
    { return [head, level] { return blobWithText (head + juce::String::repeatedString (level, 200000)); }; };
    // Our element holding `children` empty elements: 2 + children opening brackets in all.
    const auto nested = [] (int children)
    {
        // The closing tag counts as an opening bracket too: 62 children give 1 + 62 + 1 = 64,
        // which is accepted, and 63 give 65, which is refused. The children are siblings, so the
        // limit is on brackets and not on real depth.
        return [children] {
            return blobWithText ("<MYPLUGINSETTINGS dbInput=\"0.25\">" + juce::String::repeatedString ("<a/>", children) +
                                 "</MYPLUGINSETTINGS>");
        };
    };
    // A bad header, text that does not parse or a foreign tag refuses the whole blob; after that,
    // a bad attribute affects only its own parameter. A length beyond the data is tolerated, and
    // the tag matches in any letter case while attribute names do not. Text without a number reads
    // as 0, but nan keeps the old value, here 0.301 + 0.037 = 0.338.
    return {
        {"eight_bytes",
         []
         {
             auto b = blobWithText (element ("dbInput=\"0.25\""));
             // Leaves just the magic and the length field, one byte short of the smallest blob
             // that has a closing zero.
             b.setSize (8);
             return b;
         },
         false,
         {}},
        {"length_zero", [] { return blobWithText (element ("dbInput=\"0.25\""), 0); }, false, {}},
        {"length_negative", [] { return blobWithText (element ("dbInput=\"0.25\""), -5); }, false, {}},
        {"wrong_magic", [] { return blobWithText (element ("dbInput=\"0.25\""), std::nullopt, 0x21324357); }, false, {}},
        {"not_xml", [] { return blobWithText ("this is not xml at all"); }, false, {}},
        {"empty_text", [] { return blobWithText ("", 1); }, false, {}},
        {"other_tag", [] { return blobWithText (element ("dbInput=\"0.25\"", "OTHERSETTINGS")); }, false, {}},
        {"length_past_data", [] { return blobWithText (element ("dbInput=\"0.25\""), 100000); }, true, {{1, 0.25f}}},
        {"tag_other_case", [] { return blobWithText (element ("dbInput=\"0.25\"", "myPluginSettings")); }, true, {{1, 0.25f}}},
        {"attribute_other_case", whole ("dbinput=\"0.25\""), true, {{1, 0.301f}}},
        {"enable_0_4_is_on", whole ("dbEnable=\"0.4\""), true, {{0, 1.0f}}},
        {"enable_0_is_off", whole ("dbEnable=\"0\""), true, {{0, 0.0f}}},
        {"enable_no_number_is_off", whole ("dbEnable=\"yes\""), true, {{0, 0.0f}}},
        {"pin_above_range", whole ("dbPin_01=\"1.7\""), true, {{6, 1.0f}}},
        {"pin_below_range", whole ("dbPin_01=\"-3\""), true, {{6, 0.0f}}},
        {"pin_between_steps", whole ("dbPin_01=\"0.2504\""), true, {{6, 0.25f}}},
        {"float_no_number_is_zero", whole ("dbShape=\"abc\""), true, {{2, 0.0f}}},
        {"float_nan_keeps_value", whole ("dbShape=\"nan\""), true, {{2, 0.338f}}},
        // Deep nesting behind text the parser reads as plain characters; each overflowed its
        // recursion once a guard that tracked quotes or "/>" had been walked around.
        {"quote_in_text_then_deep_nesting", deep ("<MYPLUGINSETTINGS dbInput=\"0.25\">it's", "<a>"), false, {}},
        {"self_closing_marks_in_text", deep ("<MYPLUGINSETTINGS dbInput=\"0.25\">", "<a>/>"), false, {}},
        {"quote_in_comment", deep ("<!-- ' --><MYPLUGINSETTINGS dbInput=\"0.25\">", "<a>"), false, {}},
        {"quote_in_cdata", deep ("<MYPLUGINSETTINGS dbInput=\"0.25\"><![CDATA[ \" ]]>", "<a>"), false, {}},
        {"quote_in_doctype", deep ("<!DOCTYPE x [ <!ENTITY e \"'\"> ]><MYPLUGINSETTINGS dbInput=\"0.25\">", "<a>"), false, {}},
        {"sixty_four_openings_accepted", nested (62), true, {{1, 0.25f}}},
        {"sixty_five_openings_refused", nested (63), false, {}},
        {"extra_attributes_and_children",
         [] { return blobWithText ("<MYPLUGINSETTINGS dbOutput=\"0.75\" colour=\"red\"><child dbInput=\"0.9\"/>text</MYPLUGINSETTINGS>"); },
         true,
         {{5, 0.75f}}},
    };
}

// Joins the fixture to the case table, so SetUp runs again for each case and no blob sees what an
// earlier one left behind.
class DamagedBlobs : public StateFixture, public testing::WithParamInterface<BlobCase>
{
};
} // namespace

TEST_P (DamagedBlobs, ChangeExactlyWhatTheyShould)
{
    auto& f = *this;
    const auto& c = GetParam();
    // Starts from the values before the blob and overlays the listed ones, so an unwanted change
    // to some other parameter fails as well.
    auto expected = parameterValues (f.p);
    for (const auto& [index, value] : c.expected)
        expected[(size_t) index] = value;

    f.apply (c.make());

    const auto after = parameterValues (f.p);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR (after[i], expected[i], 1e-6f) << c.name << " parameter " << i;
    // At least 15 and not exactly 15, because a blob that also flips the switch adds a sixteenth
    // change.
    if (c.applied)
        EXPECT_GE (f.listener.totalChanges(), 15) << "every float parameter is sent to the host again";
    else
        EXPECT_EQ (f.listener.totalChanges(), 0) << c.name;
    EXPECT_EQ (f.p.getCurrentProgram(), StateFixture::selectedProgram) << "a blob never changes the program number";
    // Clears the blob's own notifications, so the count below belongs to the program call alone.
    f.listener.reset();
    f.p.setCurrentProgram (StateFixture::selectedProgram);
    EXPECT_EQ (f.listener.totalChanges(), 0) << "choosing the program last chosen again writes nothing";
}

INSTANTIATE_TEST_SUITE_P (State, DamagedBlobs, testing::ValuesIn (blobCases()),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (StateFixture, OnlyInputGivenLeavesTheSwitchAndResendsTheRest)
{
    p.enableParam.setValueNotifyingHost (0.0f);
    // Drops the switch change made just above, which would otherwise be counted against the blob.
    listener.reset();
    const auto before = parameterValues (p);
    apply (blobWithText (element ("dbInput=\"0.25\"")));
    EXPECT_EQ (p.inputParam.get(), 0.25f);
    EXPECT_EQ (p.enableParam.get(), false);
    EXPECT_EQ (listener.changes.count (0), 0u);
    EXPECT_EQ (listener.totalChanges(), 15);
    // Starts at 2 because 1 is the input, the one value the blob gives. The others are absent from
    // the text and are sent again with their present values.
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ (listener.lastValue[i], before[(size_t) i]) << i;
}

// Hostile data from a damaged project file must never take the host down.
TEST_F (StateFixture, HostileDataLeavesTheInstanceUnharmed)
{
    // Compared after the truncated blob, after the random bytes and after the malformed tags, so a
    // value altered by one of those inputs shows up at the next comparison.
    const auto before = parameterValues (p);

    p.setStateInformation (nullptr, 100);
    p.setStateInformation (nullptr, -1);
    // The magic is right, so the size alone must be the reason to refuse it.
    const char small[] = "VC2!";
    p.setStateInformation (small, -20);
    p.setStateInformation (small, 0);

    // Nesting deep enough to overflow the stack of a recursive parser.
    apply (blobWithText ("<MYPLUGINSETTINGS dbInput=\"0.9\">" + juce::String::repeatedString ("<a>", 200000)));

    // A truncated multi-byte sequence right at the end of the data.
    auto broken = blobWithText (element ("dbInput=\"0.9\" x=\"") + "\xe3\x81");
    // Cuts off the closing zero, so the data ends with the text itself. A reader that counted on a
    // terminator would run past the end of the block.
    broken.setSize (broken.getSize() - 1);
    apply (broken);
    EXPECT_EQ (parameterValues (p), before);

    // Random bytes behind a valid header.
    std::mt19937 rng (11);
    for (int trial = 0; trial < 2000; ++trial)
    {
        // Sizes run from 9 to 308 bytes, so the smallest still has room for the header written
        // below.
        juce::MemoryBlock junk ((size_t) (9 + rng() % 300));
        auto* bytes = static_cast<juce::uint8*> (junk.getData());
        for (size_t i = 0; i < junk.getSize(); ++i)
            bytes[i] = (juce::uint8) rng();
        // Only the magic is put right. The length field in bytes 4 to 7 stays random, so it may be
        // negative or far larger than the block.
        bytes[0] = 0x56, bytes[1] = 0x43, bytes[2] = 0x32, bytes[3] = 0x21;
        apply (junk);
    }

    // Inputs that hung or overflowed the framework's parser before they were guarded.
    apply (blobWithText ("<MYPLUGINSETTINGS dbInput=\"0.9\"> <?>< Mng?> x</MYPLUGINSETTINGS>"));
    EXPECT_EQ (parameterValues (p), before);
    for (const char* number : {"0e2220000177621841", "2e+000000000000000000009", "-7e99999999999"})
    {
        apply (blobWithText (element (juce::String ("dbPin_08=\"") + number + "\"")));
        const auto pin = p.pinParams[7]->get();
        // Extreme exponents may be applied, so only the range is checked. A NaN fails too, since
        // both comparisons are false for it.
        EXPECT_TRUE (pin >= 0.0f && pin <= 1.0f) << number;
    }
    apply (blobWithText (element ("dbPin_08=\"0.745\"")));

    // A huge attribute is just a long number text.
    apply (blobWithText (element ("dbInput=\"0." + juce::String::repeatedString ("1", 1 << 20) + "\"")));
    // The text is 0. followed by 1048576 ones; the parameter rounds 0.1111... to its step, which
    // gives 0.111.
    EXPECT_NEAR (p.inputParam.get(), 0.111f, 1e-6f);
}
