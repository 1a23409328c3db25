/*
 * Drives the update check end to end against a loopback server: what it sends, which answers make
 * the notice button visible, and whether its threads end. A typical test starts a server, builds a
 * processor with that server's address and opens an editor, which sets off the request. It then
 * pumps until the worker threads are gone or the request has arrived, and only then looks at the
 * button and the recorded requests. The SilentServer tests hold each request unanswered, to see
 * how closing, shutdown and the timeout end a waiting worker.
 */
#include "LocalHttpServer.h"
#include "UpdateThreads.h"
#include "editor/EditorTestSupport.h"

#include <chrono>

using namespace editortest;

namespace
{
// Compared literally and also used by answer() to recognise the first request, so it has to change
// together with the query the plug-in sends.
const std::string queryTarget = "/vantorel_update.php?v=1.0.3";
const std::string expectedRequestLine = "GET " + queryTarget + " HTTP/1.1";

// Linux lists each thread of the process as a directory here, so this counts the framework's and
// the server's threads as well as the update check's.
int threadsInProcess() { return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories); }

// Says only that the workers are gone, not that the editor has shown a result; callers that look
// at the badge pump on afterwards.
bool ourThreadsEnded()
{
    return pumpUntil ([] { return updateThreads() == 0; }, 10000);
}

UpdateServer serverAt (const juce::String& address, int timeoutMs = UpdateServer{}.timeoutMs) { return {address, timeoutMs}; }

/** Answers the query with `status`, after `redirects` hops through /hop/1, /hop/2 ... */
LocalHttpServer::Rule answer (int status, std::string body = {}, int redirects = 0)
{
    // Captures by value, since the rule outlives this call. With two redirects the query is sent
    // to /hop/1, that to /hop/2, and /hop/2 gets the final status: three requests in all.
    return [=] (const std::string& target)
    {
        const int hop = target == queryTarget ? 0 : std::stoi (target.substr (std::string ("/hop/").size()));
        if (hop < redirects)
            return LocalHttpServer::Reply{302, {}, "/hop/" + std::to_string (hop + 1), false};
        return LocalHttpServer::Reply{status, body, {}, false};
    };
}

LocalHttpServer::Rule holdEverything()
{
    return [] (const std::string&) { return LocalHttpServer::Reply{0, {}, {}, true}; };
}

void expectOnlyTheQuery (const LocalHttpServer::Request& request)
{
    EXPECT_EQ (request.requestLine(), expectedRequestLine);
    EXPECT_EQ (request.bodyBytes, "");
    // An empty body could still be announced by a Content-Length of 0, which the check on the body
    // bytes would miss.
    EXPECT_FALSE (juce::String (request.head).containsIgnoreCase ("Content-Length")) << request.head;
}
} // namespace

TEST (UpdateCheck, AddressesAreTheVendorsUnlessTheOwnerNamesAnother)
{
    EXPECT_EQ (UpdateCheck::queryUrl (UpdateServer{}).toString (true), "https://www.pelmora-audio.com/vantorel_update.php?v=1.0.3");
    EXPECT_EQ (UpdateCheck::homePageUrl (UpdateServer{}).toString (true), "https://www.pelmora-audio.com/");
    EXPECT_EQ (UpdateServer{}.timeoutMs, 60000) << "the plug-in's own bound";

    const auto local = serverAt ("http://127.0.0.1:8080");
    EXPECT_EQ (UpdateCheck::queryUrl (local).toString (true), "http://127.0.0.1:8080/vantorel_update.php?v=1.0.3");
    EXPECT_EQ (UpdateCheck::homePageUrl (local).toString (true), "http://127.0.0.1:8080/");
}

TEST (UpdateCheck, OnlyAFinal202ShowsTheBadge)
{
    struct Row
    {
        const char* what;
        LocalHttpServer::Rule rule;
        bool badge;
        size_t requests;
    };
    // The last column counts the query and the hops followed. Five redirects make six requests,
    // the last of which gets the 202. With six, the sixth request, /hop/5, is itself redirected;
    // that redirect is not followed, so the 202 waiting at /hop/6 is never reached and the badge
    // stays hidden.
    const Row rows[] = {
        {"202 with a body", answer (202, "a newer release exists"), true, 1},
        {"202 without a body", answer (202), true, 1},
        {"200", answer (200, "up to date"), false, 1},
        {"204", answer (204), false, 1},
        {"404", answer (404, "not found"), false, 1},
        {"500", answer (500, "server error"), false, 1},
        {"five redirects, then 202", answer (202, "yes", 5), true, 6},
        {"six redirects, then 202", answer (202, "yes", 6), false, 6},
        {"two redirects, then 200", answer (200, "no", 2), false, 3},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        LocalHttpServer server (row.rule);
        VantorelAudioProcessor processor (serverAt (server.baseAddress()));
        WindowedEditor editor (processor);

        // With the worker gone no further request can come, so the number compared below is final.
        ASSERT_TRUE (ourThreadsEnded());
        if (row.badge)
        {
            EXPECT_TRUE (pumpUntil ([&] { return noticeButtonOf (*editor).isVisible(); }));
        }
        else
        {
            // A badge that must stay hidden gives no event to wait for, so the editor gets three
            // timer periods in which it could wrongly appear.
            pump (3 * VantorelAudioProcessorEditor::timerPeriodMs);
            EXPECT_FALSE (noticeButtonOf (*editor).isVisible());
        }

        const auto requests = server.requests();
        ASSERT_EQ (requests.size(), row.requests);
        expectOnlyTheQuery (requests.front());
        for (size_t i = 1; i < requests.size(); ++i)
            EXPECT_EQ (requests[i].requestLine(), "GET /hop/" + std::to_string (i) + " HTTP/1.1");
    }
}

TEST (UpdateCheck, AnswerReachingAHiddenEditorShowsWhenItIsShown)
{
    LocalHttpServer server (answer (202));
    VantorelAudioProcessor processor (serverAt (server.baseAddress()));
    std::unique_ptr<VantorelAudioProcessorEditor> editor (dynamic_cast<VantorelAudioProcessorEditor*> (processor.createEditorIfNeeded()));

    ASSERT_TRUE (ourThreadsEnded());
    // The worker has finished and the timer has had its time, yet the badge must wait until the
    // editor is on the desktop and visible.
    pump (3 * VantorelAudioProcessorEditor::timerPeriodMs);
    EXPECT_FALSE (noticeButtonOf (*editor).isVisible());

    editor->addToDesktop (0);
    editor->setVisible (true);
    EXPECT_TRUE (pumpUntil ([&] { return noticeButtonOf (*editor).isVisible(); }));
    closeEditor (processor, editor);
}

TEST (UpdateCheck, NoAnswerLeavesTheBadgeHidden)
{
    // Port 1 on the loopback refuses at once; nothing listens there.
    VantorelAudioProcessor processor (serverAt ("http://127.0.0.1:1"));
    WindowedEditor editor (processor);
    // A refused connection has to end the worker within this ten-second wait, well before the
    // default timeout of a minute.
    ASSERT_TRUE (ourThreadsEnded());
    pump (3 * VantorelAudioProcessorEditor::timerPeriodMs);
    EXPECT_FALSE (noticeButtonOf (*editor).isVisible());
}

// Keeps a worker waiting on a request that gets no answer. The server is declared before the
// processor because the processor is built from its address, and so it also outlives the
// processor.
class SilentServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Let the framework start the threads it keeps (its timer, for one) before counting ours.
        {
            OfflineProcessor warmUp;
            WindowedEditor editor (warmUp);
        }
        ASSERT_TRUE (ourThreadsEnded());
        // The server's thread started with the fixture's members, before SetUp, so it is part of
        // this baseline.
        baselineThreads = threadsInProcess();
    }

    /** Closes the editor as a host does, saying how long the close took. */
    static double closeMs (std::unique_ptr<VantorelAudioProcessorEditor>& editor, VantorelAudioProcessor& owner)
    {
        const auto start = std::chrono::steady_clock::now();
        closeEditor (owner, editor);
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    static std::unique_ptr<VantorelAudioProcessorEditor> openShown (VantorelAudioProcessor& owner)
    {
        std::unique_ptr<VantorelAudioProcessorEditor> editor (dynamic_cast<VantorelAudioProcessorEditor*> (owner.createEditorIfNeeded()));
        editor->addToDesktop (0);
        editor->setVisible (true);
        return editor;
    }

    LocalHttpServer server{holdEverything()};
    VantorelAudioProcessor processor{serverAt (server.baseAddress())};
    int baselineThreads = 0;
};

TEST_F (SilentServer, EditorOpensAtOnceAndClosesAtOnceLeavingNoThread)
{
    auto editor = openShown (processor);

    // The constructor has returned, and only now does the request arrive: it never waited for it.
    ASSERT_TRUE (pumpUntil ([&] { return server.requestCount() == 1; }));
    expectOnlyTheQuery (server.requests().front());
    pump (3 * VantorelAudioProcessorEditor::timerPeriodMs);
    EXPECT_FALSE (noticeButtonOf (*editor).isVisible());
    EXPECT_EQ (updateThreads(), 1);

    // The request still has most of its 60-second timeout left, so a close under two seconds shows
    // that the editor did not wait for it.
    const auto closing = closeMs (editor, processor);
    EXPECT_LT (closing, 2000.0) << "closing hung on the pending request";

    // The cancelled request ends by itself; its thread is gone, so the library could go too.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE (ourThreadsEnded());
    // The first check finds threads by name; comparing the process total also catches helper
    // threads under other names.
    EXPECT_TRUE (pumpUntil ([&] { return threadsInProcess() == baselineThreads; }));
    std::printf ("[ figures  ] closing took %.1f ms; its threads ended %.1f ms later\n", closing,
                 std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
}

TEST_F (SilentServer, ShutdownStopsWorkersOfEditorsStillOpen)
{
    auto first = openShown (processor);
    ASSERT_TRUE (pumpUntil ([&] { return server.requestCount() == 1; }));
    // Closed with its request still held, so the shutdown below may meet a cancelled worker as
    // well as the one of the open second editor.
    closeEditor (processor, first);
    auto second = openShown (processor);
    ASSERT_TRUE (pumpUntil ([&] { return server.requestCount() == 2; }));

    // What the framework's shutdown, and at the latest the library's unloading, does.
    UpdateCheck::stopAllWorkers();
    // Checked without pumping: stopAllWorkers() has to return only after the workers have ended.
    EXPECT_EQ (updateThreads(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return threadsInProcess() == baselineThreads; }));

    // The editor goes on without an answer, and closes as usual.
    pump (3 * VantorelAudioProcessorEditor::timerPeriodMs);
    EXPECT_FALSE (noticeButtonOf (*second).isVisible());
    EXPECT_LT (closeMs (second, processor), 2000.0);
}

TEST_F (SilentServer, ManyQuickOpeningsLeaveNoThreadBehind)
{
    for (int round = 0; round < 20; ++round)
    {
        auto editor = openShown (processor);
        // Rounds 0, 3, 6 and so on to 18 give the worker about 20 ms; the other thirteen close
        // almost at once, so closing meets workers at different stages of their start.
        pump (round % 3 == 0 ? 20 : 0);
        closeEditor (processor, editor);
    }
    ASSERT_TRUE (ourThreadsEnded());
    EXPECT_TRUE (pumpUntil ([&] { return threadsInProcess() == baselineThreads; }));
}

// Nobody closes the editor: the request that the server holds must still end by itself, or a
// worker would wait for ever on a server that accepted and never answered.
TEST_F (SilentServer, AHeldRequestGivesUpAfterTheTimeout)
{
    // A processor of its own with a 500 ms limit, because the fixture's keeps the default minute,
    // far longer than the ten-second wait below.
    VantorelAudioProcessor impatient (serverAt (server.baseAddress(), 500));
    auto editor = openShown (impatient);
    ASSERT_TRUE (pumpUntil ([&] { return server.requestCount() == 1; }));
    EXPECT_EQ (updateThreads(), 1);

    // The transfer library counts whole seconds; ten are far more than the bound needs.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE (pumpUntil ([] { return updateThreads() == 0; }, 10000)) << "the request is still held";
    std::printf ("[ figures  ] the held request gave up after %.0f ms\n",
                 std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    pump (3 * VantorelAudioProcessorEditor::timerPeriodMs);
    EXPECT_FALSE (noticeButtonOf (*editor).isVisible()) << "no answer leaves the badge hidden";
    closeEditor (impatient, editor);
}
