// vantorel-render: runs audio files through the Vantorel processor offline, as a host would.

#include "Console.h"
#include "EditorPicture.h"
#include "Interruption.h"
#include "Numbers.h"
#include "OfflineRender.h"
#include "OutputFiles.h"
#include "RenderJobs.h"
#include "SettingUnits.h"
#include "TransferCurve.h"

#include <algorithm>
#include <clocale>
#include <thread>

namespace
{
/** Each parameter as the render would set it: its ID, its 0..1 value and the same in its unit. */
void showSettings (VantorelAudioProcessor& processor)
{
    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
        {
            const double value = ranged->convertFrom0to1 (ranged->getValue());
            const auto id = ranged->getParameterID();
            printText (stdout,
                       (id.paddedRight (' ', 10) + " " + formatFixed (value, 3) + "  " + describeSetting (id, value) + "\n").toStdString());
        }
}

int run (const RenderOptions& options)
{
    if (options.help)
    {
        printText (stdout, renderUsage().toStdString());
        return exitDone;
    }
    if (options.version)
    {
        // The one version the build gives the plug-in, its About box and its package.
        printText (stdout, std::string ("vantorel-render ") + VANTOREL_VERSION_TEXT + "\n");
        return exitDone;
    }

    // The settings are checked once, before any file is touched; every job starts from the result.
    juce::MemoryBlock settingsUsed;
    {
        VantorelAudioProcessor probe;
        applySettings (probe, options);
        probe.getStateInformation (settingsUsed);
        if (options.showSettings)
        {
            showSettings (probe);
            return exitDone;
        }
    }

    const auto jobs = planRenders (options);
    const int threads = options.jobs > 0 ? options.jobs : (int) std::max (1u, std::thread::hardware_concurrency());
    Progress progress ((int) jobs.size(), !options.quiet && stderrIsTerminal());
    int code = exitDone;
    std::vector<std::optional<RenderResult>> results (jobs.size());
    std::vector<int> codes (jobs.size(), exitInterrupted);
    std::vector<juce::File> written; // side files finished, not to be named as unfinished
    if (jobs.size() == 1)
    {
        // One file renders on this, the message thread, which may then draw the editor.
        VantorelAudioProcessor processor;
        if (interruptingSignal() == 0)
            code = codes.front() = runJob (jobs.front(), 0, processor, settingsUsed, options, progress, results.front());
        if (code == exitDone && options.editorPng != juce::File() && interruptingSignal() == 0)
        {
            writeEditorPicture (options.editorPng, processor, options.editorScale);
            written.push_back (options.editorPng);
            if (!options.quiet)
                progress.print (stdout, "editor  " + options.editorPng.getFullPathName().toStdString());
        }
    }
    else
    {
        code = runJobs (jobs, settingsUsed, options, threads, progress, results, makeProcessor, &codes);
    }

    // The report covers every file that was rendered, even when others failed.
    if (options.report != juce::File() && interruptingSignal() == 0)
    {
        const auto json = reportJson (results);
        writeBytesAtomically (options.report, juce::MemoryBlock (json.data(), json.size()));
        written.push_back (options.report);
    }

    // Settings files describe a finished run only.
    if (code == exitDone && options.saveState != juce::File() && interruptingSignal() == 0)
    {
        writeBytesAtomically (options.saveState, settingsUsed);
        written.push_back (options.saveState);
        if (!options.quiet)
            progress.print (stdout, "state   " + options.saveState.getFullPathName().toStdString());
    }
    if (code == exitDone && options.curvePng != juce::File() && interruptingSignal() == 0)
    {
        VantorelAudioProcessor settings;
        settings.setStateInformation (settingsUsed.getData(), (int) settingsUsed.getSize());
        const double rate = options.inputs.empty() ? options.demoRate : 48000.0;
        const auto curve = measureTransferCurve (settingsUsed, rate);
        if (interruptingSignal() == 0)
        {
            writePng (options.curvePng, plotTransferCurve (curve, settings));
            written.push_back (options.curvePng);
            if (!options.quiet)
                progress.print (stdout, "curve   " + options.curvePng.getFullPathName().toStdString());
        }
    }

    if (const int signal = interruptingSignal(); signal != 0)
    {
        // One line for the whole run: what is missing, so the user knows what to render again.
        std::string unfinished;
        const auto add = [&] (const juce::File& file)
        {
            if (file != juce::File() && std::find (written.begin(), written.end(), file) == written.end())
                unfinished += (unfinished.empty() ? "'" : ", '") + file.getFullPathName().toStdString() + "'";
        };
        for (size_t i = 0; i < jobs.size(); ++i)
            if (codes[i] == exitInterrupted)
                add (jobs[i].output);
        for (const auto& side : {options.report, options.saveState, options.curvePng, options.editorPng})
            add (side);
        progress.print (stderr, "vantorel-render: stopped by " + signalName (signal) +
                                    (unfinished.empty() ? std::string ("; every file was finished")
                                                        : "; not written (any earlier file of that name is as it was): " + unfinished));
        return 128 + signal;
    }
    return code;
}
} // namespace

int main (int argc, char* argv[])
{
    // First, so that every message, a usage error's too, reaches the terminal as UTF-8; destroyed
    // last, so that the terminal gets its own code page back on every return.
    ConsoleSetup console;
    // Before any thread starts, so that every thread the run makes inherits the handlers' mask.
    installInterruptionHandlers();
    // As any host does; our own number parsing and printing do not depend on it.
    std::setlocale (LC_ALL, "");
    juce::ScopedJuceInitialiser_GUI framework;
    const auto args = commandLineArguments (argc, argv);

    try
    {
        return run (parseRenderOptions (args));
    }
    catch (const UsageError& e)
    {
        printText (stderr, std::string ("vantorel-render: error: ") + e.what() + "\n");
        return exitBadInput;
    }
    catch (const std::exception& e)
    {
        printText (stderr, std::string ("vantorel-render: error: ") + e.what() + "\n");
        return exitWriteFailed;
    }
}
