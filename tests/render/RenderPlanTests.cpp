// Outputs that are one file where their folder ignores case: refused before anything is written,
// whatever way the names come about (two inputs into one folder, two side files).

#include "FileIdentity.h"
#include "RenderPlan.h"

#include <gtest/gtest.h>

namespace
{
// Plans renders whose output names differ only in case and expects a refusal exactly when the
// folder is said to fold case. The two inputs with clashing names sit in separate folders, so
// SetUp can make both on any file system. The planning test passes its own answer about case to
// planRenders, while the last test calls the real probe, foldsCase, on the same temporary folder.
struct CaseFolding : testing::Test
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vantorel-plan", "");

    void SetUp() override
    {
        ASSERT_TRUE (folder.getChildFile ("a").createDirectory());
        ASSERT_TRUE (folder.getChildFile ("b").createDirectory());
        ASSERT_TRUE (folder.getChildFile ("a/Take.wav").replaceWithText ("x"));
        ASSERT_TRUE (folder.getChildFile ("b/take.wav").replaceWithText ("x"));
        ASSERT_TRUE (folder.getChildFile ("b/other.wav").replaceWithText ("x"));
    }
    void TearDown() override { folder.deleteRecursively(); }
};

struct FoldCase
{
    const char* name;
    std::vector<const char*> inputs;
    const char* report;
    const char* saveState;
    std::vector<const char*> named; ///< what the refusal names, when folding
};
} // namespace

TEST_F (CaseFolding, NamesThatDifferOnlyInCaseAreOneFileWhereTheFolderFoldsCase)
{
    // In the first row the clash comes from the input names once both land in out. In the second
    // it comes from the two side files, so the message has to name their options as well.
    const FoldCase cases[] = {
        {"two inputs into one folder", {"a/Take.wav", "b/take.wav"}, nullptr, nullptr, {"out/Take.wav", "out/take.wav"}},
        {"report and state",
         {"b/other.wav"},
         "out/Levels.json",
         "out/levels.JSON",
         {"Levels.json", "levels.JSON", "--report", "--save-state"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RenderOptions options;
        for (const auto* input : c.inputs)
            options.inputs.push_back (folder.getChildFile (input));
        options.output = folder.getChildFile ("out");
        // SetUp does not create out, so nothing on disk shows that it is meant as a folder.
        options.outputNamesFolder = true;
        if (c.report != nullptr)
            options.report = folder.getChildFile (c.report);
        if (c.saveState != nullptr)
            options.saveState = folder.getChildFile (c.saveState);

        // The callback replaces the probe, so both answers can be tried on one machine. The same
        // options are planned twice and only that answer differs, which pins the refusal below on
        // case folding.
        EXPECT_NO_THROW (planRenders (options, [] (const juce::File&) { return false; })) << "a folder that keeps case";
        try
        {
            planRenders (options, [] (const juce::File&) { return true; });
            ADD_FAILURE() << "taken where the folder folds case";
        }
        catch (const UsageError& e)
        {
            for (const auto* name : c.named)
                EXPECT_NE (std::string (e.what()).find (name), std::string::npos) << e.what();
        }
    }
}

TEST_F (CaseFolding, TheProbeReadsAFolderThatKeepsCaseAndLeavesNothing)
{
    // The temporary folder keeps case on Linux; a folder not made yet is judged by its parent.
    for (const auto& where : {folder, folder.getChildFile ("not/made/yet")})
    {
        EXPECT_FALSE (foldsCase (where)) << where.getFullPathName();
        // The two are a and b from SetUp. Hidden entries are left out here and counted on the next
        // line, where a leftover with a leading dot would show.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 2);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0) << "a probe was left";
        // Judging a path that does not exist must not create any part of it.
        EXPECT_FALSE (folder.getChildFile ("not").exists());
    }
}
