// The description the module gives a recording host through its exported entry points.

#include "AaxModule.h"
#include "RecordingHost.h"
#include "RuntimeHost.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace aaxtest;

namespace
{
// Expected both when the host supplies no descriptor and when getSDKVersion is given a null
// pointer.
constexpr aax::Result notFound = -20004;
constexpr aax::Result unexpectedException = static_cast<aax::Result> (0x8000FFFFu);

// Uses EXPECT because gtest's fatal assertions need a function returning void. The error text is
// checked on each call, so a failed load shows up in every test that asks for the module, not just
// the first.
AaxModule& loadedModule()
{
    auto& module = builtModule();
    EXPECT_EQ (module.error(), "");
    return module;
}

// Drops texts and numbers, for tests where only the sequence of calls matters.
std::vector<std::string> ops (const CallLog& log)
{
    std::vector<std::string> names;
    for (const auto& call : log.calls)
        names.push_back (call.op);
    return names;
}

/** The calls one component makes, from its creation to its addition. */
std::vector<Call> componentCalls (int64_t inFormat, int64_t outFormat, int64_t nativeID, int64_t audioSuiteID)
{
    // Only the two formats and the two IDs vary between components. In the field calls the first
    // number runs from 0 to 7 without a gap, so a field added or moved shifts those after it. For
    // AddProperty the first number is the property and the second its value.
    return {
        {"NewComponentDescriptor", {}, 0, 0},
        {"AddAudioIn", {}, 0, 0},
        {"AddAudioOut", {}, 1, 0},
        {"AddAudioBufferLength", {}, 2, 0},
        {"AddDataInPort", {}, 3, 4},
        {"AddPrivateData", {}, 4, sizeof (void*)},
        {"AddPrivateData", {}, 5, 4},
        {"AddPrivateData", {}, 6, sizeof (void*)},
        {"AddPrivateData", {}, 7, sizeof (void*)},
        {"NewPropertyMap", {}, 0, 0},
        {"AddProperty", {}, 11, 0x4D616E75}, // 'Manu'
        {"AddProperty", {}, 12, 0x53766477}, // 'Svdw'
        {"AddProperty", {}, 60, 1},
        {"AddProperty", {}, 51, inFormat},
        {"AddProperty", {}, 52, outFormat},
        {"AddProperty", {}, 13, nativeID},
        {"AddProperty", {}, 14, audioSuiteID},
        {"AddProperty", {}, 304, 1},
        {"AddProcessProc_Native", {}, 0, 0},
        {"AddComponent", {}, 0, 0},
    };
}

void expectSameCalls (const std::vector<Call>& expected, const std::vector<Call>& actual)
{
    // The fatal check leaves this helper before the loop could index past the end of a shorter
    // actual list. It ends only the helper, so the calling test carries on.
    ASSERT_EQ (expected.size(), actual.size()) << "call counts differ";
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Adds the position and the expected operation to any failure below, since the four
        // comparisons look alike for every call.
        SCOPED_TRACE ("call " + std::to_string (i) + ": " + expected[i].op);
        EXPECT_EQ (expected[i].op, actual[i].op);
        EXPECT_EQ (expected[i].text, actual[i].text);
        EXPECT_EQ (expected[i].a, actual[i].a);
        EXPECT_EQ (expected[i].b, actual[i].b);
    }
}
} // namespace

TEST (AaxDescription, FourCharacterCodesAreBigEndianAscii)
{
    // The first character lands in the highest byte: 'j' is 0x6A, 'c' 0x63 and 'b' 0x62, which
    // gives 0x6A636262.
    EXPECT_EQ (aax::fourCC ("jcbb"), 0x6A636262u);
    EXPECT_EQ (aax::fourCC ("elck"), 0x656C636Bu);
    // The low sixteen bits equal the channel count, 1 for mono and 2 for stereo.
    EXPECT_EQ (aax::stem::mono, 0x00000001u);
    EXPECT_EQ (aax::stem::stereo, 0x00010002u);
}

// Without stem-format information from the host: every call, its values and their order.
TEST (AaxDescription, WithoutHostInformationRegistersMonoThenStereoWithEveryValue)
{
    RecordingCollection collection;
    ASSERT_EQ (loadedModule().registerPlugin (&collection), aax::result::success);

    // The list is built in call order: the descriptor's own entries, then both components, then
    // the effect and package details. The comparison goes by position, so reordering the
    // registration fails even when every value is right.
    std::vector<Call> expected{
        {"DescriptionHost", {}, 0, 0}, {"NewDescriptor", {}, 0, 0}, {"AddName", "Vantorel", 0, 0},
        {"AddCategory", {}, 2, 0},     {"AddProcPtr", {}, 1, 0}, // view
        {"AddProcPtr", {}, 0, 0},                                // effect parameters
    };
    for (const auto& call : componentCalls (0x00000001, 0x00000001, 0x6A636262, 0x6A796262)) // 'jcbb', 'jybb'
        expected.push_back (call);
    for (const auto& call : componentCalls (0x00010002, 0x00010002, 0x6A636363, 0x6A796363)) // 'jccc', 'jycc'
        expected.push_back (call);
    // The effect is added only once both components are complete. The package name is expected
    // twice with the same text, so dropping either call changes the count and fails.
    for (const auto& call : std::vector<Call>{{"AddEffect", "com.pelmora-audio.Vantorel", 0, 0},
                                              {"SetManufacturerName", "PELMORA-AUDIO", 0, 0},
                                              {"AddPackageName", "Vantorel", 0, 0},
                                              {"AddPackageName", "Vantorel", 0, 0},
                                              {"SetPackageVersion", {}, 0x00010003, 0}})
        expected.push_back (call);

    expectSameCalls (expected, collection.log.calls);

    // The objects handed over are the ones the host made.
    ASSERT_NE (collection.effect, nullptr);
    // Compares addresses, not contents: a copy of the descriptor would fail here.
    EXPECT_EQ (collection.effect, collection.descriptors.front().get());
    ASSERT_EQ (collection.effect->components.size(), 2u);
    for (const auto* component : collection.effect->components)
    {
        EXPECT_NE (component->process, nullptr);
        // The properties given along with the process function must be the very map the component
        // created, not an equal one.
        EXPECT_EQ (component->processProperties, component->propertyMaps.front().get());
    }
    // The keys 0 and 1 are the numbers of the two AddProcPtr calls listed above; at() throws if
    // either was never registered.
    EXPECT_NE (collection.effect->procedures.at (0), nullptr);
    EXPECT_NE (collection.effect->procedures.at (1), nullptr);
}

// What a host answers about stem formats and which components should result. The expected list is
// compared in order, so mono has to stand before stereo.
struct HostSupportCase
{
    const char* name;
    aax::SupportLevel level;
    std::map<aax::StemFormat, aax::SupportLevel> formats;
    std::vector<aax::StemFormat> expectedComponents;
};

// gtest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo (const HostSupportCase& hostCase, std::ostream* out) { *out << hostCase.name; }

class AaxDescriptionHostSupport : public testing::TestWithParam<HostSupportCase>
{
};

TEST_P (AaxDescriptionHostSupport, RegistersOnlyFormatsBothSidesAccept)
{
    // Declared before the collection that points to it, so it is destroyed after it.
    StemFormatHost host;
    host.level = GetParam().level;
    host.formats = GetParam().formats;
    RecordingCollection collection;
    collection.descriptionHost = &host;

    ASSERT_EQ (loadedModule().registerPlugin (&collection), aax::result::success);
    // Holds even for BothUnsupported: the effect is still added, with no components in it.
    ASSERT_NE (collection.effect, nullptr);

    std::vector<aax::StemFormat> registered;
    for (const auto* component : collection.effect->components)
    {
        // Only the input format is recorded below, so this check is what ties the output format to
        // it.
        EXPECT_EQ (component->property (aax::property::inputStemFormat), component->property (aax::property::outputStemFormat));
        registered.push_back ((aax::StemFormat) component->property (aax::property::inputStemFormat));
    }
    EXPECT_EQ (registered, GetParam().expectedComponents);
}

namespace
{
using L = aax::SupportLevel;
// Eighteen formats, all accepted by the host, of which only mono and stereo are expected to be
// registered.
const std::map<aax::StemFormat, L> everyFormatSupported{
    {aax::stem::mono, L::supported},           {aax::stem::stereo, L::supported},        {aax::stem::lcr, L::supported},
    {aax::stem::quad, L::supported},           {aax::stem::surround51, L::supported},    {aax::stem::surround712, L::supported},
    {aax::stem::ambisonics1, L::supported},    {aax::stem::ambisonics3, L::supported},   {aax::stem::surround71DTS, L::supported},
    {aax::stem::surround70SDDS, L::supported}, {aax::stem::surround702, L::supported},   {aax::stem::lcrs, L::supported},
    {aax::stem::surround50, L::supported},     {aax::stem::surround60, L::supported},    {aax::stem::surround61, L::supported},
    {aax::stem::surround71SDDS, L::supported}, {aax::stem::surround70DTS, L::supported}, {aax::stem::ambisonics2, L::supported}};
} // namespace

// In StereoUnsupported the host wants formats looked up and refuses stereo, so mono alone remains.
// With the same refusal but a general level of supported, both stay. A format the host does not
// list counts as accepted. The last argument builds the test names from the case names, which
// gtest requires to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P (
    Hosts, AaxDescriptionHostSupport,
    testing::Values (
        HostSupportCase{"StereoUnsupported", L::byProperty, {{aax::stem::stereo, L::unsupported}}, {aax::stem::mono}},
        HostSupportCase{"MonoUnsupported", L::byProperty, {{aax::stem::mono, L::unsupported}}, {aax::stem::stereo}},
        HostSupportCase{"BothUnsupported", L::byProperty, {{aax::stem::mono, L::unsupported}, {aax::stem::stereo, L::unsupported}}, {}},
        // Per-format answers only count when the host says to look them up.
        HostSupportCase{"AnswerNotByProperty", L::supported, {{aax::stem::stereo, L::unsupported}}, {aax::stem::mono, aax::stem::stereo}},
        HostSupportCase{"FormatsNotListed", L::byProperty, {}, {aax::stem::mono, aax::stem::stereo}},
        // The processor's own rule still holds when the host takes everything.
        HostSupportCase{"EverythingSupported", L::byProperty, everyFormatSupported, {aax::stem::mono, aax::stem::stereo}}),
    [] (const testing::TestParamInfo<HostSupportCase>& param) { return std::string (param.param.name); });

TEST (AaxDescription, CollectionWithoutDescriptorGivesNullObjectAndAddsNothing)
{
    RecordingCollection collection;
    collection.givesDescriptor = false;
    EXPECT_EQ (loadedModule().registerPlugin (&collection), notFound);
    // The log has to stop at NewDescriptor: with no descriptor to fill, neither an effect nor
    // package details may follow.
    EXPECT_EQ (ops (collection.log), (std::vector<std::string>{"DescriptionHost", "NewDescriptor"}));
}

// An exception from the host, wherever it strikes, leaves the export as a result code.
TEST (AaxDescription, ExceptionInsideTheLibraryComesOutAsUnexpected)
{
    // The operations are spread over the whole registration, from its first call to its last, so
    // the exception strikes with nothing built, with a component half built and with the effect
    // already added.
    for (const std::string failingOp : {"DescriptionHost", "NewDescriptor", "AddProperty", "AddComponent", "SetPackageVersion"})
    {
        SCOPED_TRACE (failingOp);
        // A new collection for each pass keeps the calls and the throwing callback of one failure
        // out of the next.
        RecordingCollection collection;
        collection.log.onCall = [failingOp] (const std::string& op)
        {
            if (op == failingOp)
                throw std::runtime_error ("host failure in " + op);
        };
        EXPECT_EQ (loadedModule().registerPlugin (&collection), unexpectedException);
    }

    // The module keeps working afterwards.
    RecordingCollection collection;
    // Uses a host that does not throw, and expects both components again: the aborted
    // registrations must leave nothing behind in the module that blocks a complete one.
    EXPECT_EQ (loadedModule().registerPlugin (&collection), aax::result::success);
    ASSERT_NE (collection.effect, nullptr);
    EXPECT_EQ (collection.effect->components.size(), 2u);
}

TEST (AaxDescription, OtherEntryPointsForwardToTheLibrary)
{
    auto& module = loadedModule();

    uint64_t version = 0;
    EXPECT_EQ (module.getSDKVersion (&version), aax::result::success);
    EXPECT_EQ (version, aax::layerVersion);
    EXPECT_EQ (module.getSDKVersion (nullptr), notFound);

    // The order matters: one startup pays for one shutdown, and the second shutdown must then be
    // refused. Any failure code will do for that.
    EXPECT_EQ (module.startup(), aax::result::success);
    EXPECT_EQ (module.shutdown(), aax::result::success);
    EXPECT_NE (module.shutdown(), aax::result::success) << "a shutdown without a startup";

    aax::TypeId component = 0;
    // Index 0 yields the ID that getClassFactory needs below; index 1 is already out of range, so
    // the module offers exactly one component.
    EXPECT_EQ (module.registerComponent (0, &component), aax::result::success);
    EXPECT_NE (module.registerComponent (1, &component), aax::result::success);
    aax::RegisterProc factory = nullptr;
    // Fatal, because the returned function is called straight afterwards.
    ASSERT_EQ (module.getClassFactory (component, &factory), aax::result::success);
    RecordingCollection collection;
    // Registering through the factory must lead to the same effect ID as calling registerPlugin
    // directly.
    EXPECT_EQ (factory (&collection), aax::result::success);
    EXPECT_EQ (collection.effectID, "com.pelmora-audio.Vantorel");

    // The module may go only while none of its objects is alive.
    EXPECT_EQ (module.canUnloadNow(), aax::result::success);
    {
        // The inner scope destroys the instance before the final check, which shows that the
        // module notices the release as well as the creation.
        const HostedInstance instance;
        EXPECT_EQ (module.canUnloadNow(), aax::result::stillInUse);
    }
    EXPECT_EQ (module.canUnloadNow(), aax::result::success);
}
