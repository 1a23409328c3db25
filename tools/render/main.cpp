// vantorel-render: runs audio files through the Vantorel processor offline, as a host would.

#include "EditorPicture.h"
#include "Numbers.h"
#include "OfflineRender.h"
#include "OutputFiles.h"
#include "RenderJobs.h"
#include "SettingUnits.h"
#include "TransferCurve.h"

#include <clocale>
#include <iostream>
#include <thread>
#include <unistd.h>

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
            std::cout << id.paddedRight (' ', 10) << " " << formatFixed (value, 3) << "  " << describeSetting (id, value) << "\n";
        }
}

int run (const RenderOptions& options)
{
    if (options.help)
    {
        std::cout << renderUsage();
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
    Progress progress ((int) jobs.size(), !options.quiet && isatty (STDERR_FILENO) != 0);
    int code = exitDone;
    std::vector<std::optional<RenderResult>> results (jobs.size());
    if (jobs.size() == 1)
    {
        // One file renders on this, the message thread, which may then draw the editor.
        VantorelAudioProcessor processor;
        code = runJob (jobs.front(), 0, processor, settingsUsed, options, progress, results.front());
        if (code == exitDone && options.editorPng != juce::File())
        {
            writeEditorPicture (options.editorPng, processor, options.editorScale);
            if (!options.quiet)
                progress.print (stdout, "editor  " + options.editorPng.getFullPathName().toStdString());
        }
    }
    else
    {
        code = runJobs (jobs, settingsUsed, options, threads, progress, results);
    }

    // The report covers every file that was rendered, even when others failed.
    if (options.report != juce::File())
    {
        const auto json = reportJson (results);
        writeBytesAtomically (options.report, juce::MemoryBlock (json.data(), json.size()));
    }

    // Settings files describe a finished run only.
    if (code != exitDone)
        return code;
    if (options.saveState != juce::File())
    {
        writeBytesAtomically (options.saveState, settingsUsed);
        if (!options.quiet)
            progress.print (stdout, "state   " + options.saveState.getFullPathName().toStdString());
    }
    if (options.curvePng != juce::File())
    {
        VantorelAudioProcessor settings;
        settings.setStateInformation (settingsUsed.getData(), (int) settingsUsed.getSize());
        const double rate = options.inputs.empty() ? options.demoRate : 48000.0;
        writePng (options.curvePng, plotTransferCurve (measureTransferCurve (settingsUsed, rate), settings));
        if (!options.quiet)
            progress.print (stdout, "curve   " + options.curvePng.getFullPathName().toStdString());
    }
    return code;
}
} // namespace

int main (int argc, char* argv[])
{
    // As any host does; our own number parsing and printing do not depend on it.
    std::setlocale (LC_ALL, "");
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (parseRenderOptions (args));
    }
    catch (const UsageError& e)
    {
        std::cerr << "vantorel-render: error: " << e.what() << "\n";
        return exitBadInput;
    }
    catch (const std::exception& e)
    {
        std::cerr << "vantorel-render: error: " << e.what() << "\n";
        return exitWriteFailed;
    }
}
