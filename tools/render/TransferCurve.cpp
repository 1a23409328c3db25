/*
 * Measures how output level follows input level by feeding constant signals through the processor,
 * then draws the result as an image. The measuring half yields one point per input level, and the
 * drawing half scales its axes to those points before laying down grid, unity line, curve and
 * pins. The drawing takes gains and pins from the processor it is handed, so that processor must
 * hold the same state the curve was measured with, or the dots will not match the line.
 */
#include "TransferCurve.h"

#include "OfflineRender.h"

std::vector<CurvePoint> measureTransferCurve (const juce::MemoryBlock& state, double sampleRate)
{
    constexpr double settleSeconds = 1.5; // far longer than the slowest smoother (315 ms)
    const int numFrames = (int) (settleSeconds * sampleRate);
    std::vector<CurvePoint> curve;

    // 121 levels half a dB apart: step 0 is -60 dB, step 40 is -40 dB, step 120 is 0 dB.
    for (int step = 0; step <= 120; ++step)
    {
        const double inputDb = -60.0 + 0.5 * step;
        // A new processor for each level, so that nothing still settling from the previous level
        // leaks into this reading.
        VantorelAudioProcessor processor;
        processor.setStateInformation (state.getData(), (int) state.getSize());

        juce::AudioBuffer<float> steady (2, numFrames);
        // The signal is a constant sample value rather than a tone, so its level is simply its
        // magnitude: -20 dB becomes 0.1.
        const auto amplitude = (float) std::pow (10.0, inputDb / 20.0);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (steady.getWritePointer (ch), amplitude, numFrames);

        renderInPlace (processor, steady, sampleRate, 512);
        // Only the last frame is read, where the smoothers have had the full settling time. The
        // magnitude is taken first because the logarithm needs a positive value; an output of
        // exactly 0 gives -infinity, which the plot leaves out.
        curve.push_back ({inputDb, 20.0 * std::log10 (std::abs ((double) steady.getSample (0, numFrames - 1)))});
    }
    return curve;
}

juce::Image plotTransferCurve (const std::vector<CurvePoint>& curve, VantorelAudioProcessor& settings)
{
    constexpr int width = 720, height = 640;
    const juce::Rectangle<float> plot (70.0f, 50.0f, width - 100.0f, height - 140.0f);

    // A value of 0 is -20 dB, 0.5 is 0 dB and 1 is +20 dB.
    const auto inputGainDb = 40.0 * settings.inputParam.get() - 20.0;
    const auto outputGainDb = 40.0 * settings.outputParam.get() - 20.0;

    // The axis covers at least -60 to 0 dB. Points that are not finite are passed over, since one
    // of them would make the scale infinite.
    double highest = 0.0, lowest = -60.0;
    for (const auto& p : curve)
        if (std::isfinite (p.outputDb))
        {
            highest = std::max (highest, p.outputDb);
            lowest = std::min (lowest, p.outputDb);
        }
    // Rounded outwards to multiples of 6 with at least 1 dB to spare: a highest point of 0 gives
    // 6, a lowest of -60 gives -66.
    const double yMax = 6.0 * std::ceil ((highest + 1.0) / 6.0);
    const double yMin = 6.0 * std::floor ((lowest - 1.0) / 6.0);

    const auto xOf = [&] (double db) { return plot.getX() + (float) ((db + 60.0) / 60.0) * plot.getWidth(); };
    // Measured up from the bottom edge, because pixel rows count downwards.
    const auto yOf = [&] (double db) { return plot.getBottom() - (float) ((db - yMin) / (yMax - yMin)) * plot.getHeight(); };

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff1c1d20));
    g.setColour (juce::Colour (0xff25272b));
    g.fillRect (plot);

    g.setFont (13.0f);
    for (double db = -60.0; db <= 0.0; db += 6.0)
    {
        g.setColour (juce::Colour (0xff3a3d43));
        g.drawVerticalLine ((int) xOf (db), plot.getY(), plot.getBottom());
        g.setColour (juce::Colour (0xffb8bcc4));
        g.drawText (juce::String ((int) db), juce::Rectangle<float> (xOf (db) - 20.0f, plot.getBottom() + 6.0f, 40.0f, 16.0f),
                    juce::Justification::centred);
    }
    // yMin is a multiple of 6, so the steps are exact whole numbers: they land on 0, which gets
    // the brighter line, and on yMax.
    for (double db = yMin; db <= yMax; db += 6.0)
    {
        g.setColour (db == 0.0 ? juce::Colour (0xff5a5e66) : juce::Colour (0xff3a3d43));
        g.drawHorizontalLine ((int) yOf (db), plot.getX(), plot.getRight());
        g.setColour (juce::Colour (0xffb8bcc4));
        g.drawText (juce::String ((int) db), juce::Rectangle<float> (plot.getX() - 46.0f, yOf (db) - 8.0f, 40.0f, 16.0f),
                    juce::Justification::centredRight);
    }

    // Pins can fall outside the measured range, so drawing is clipped to the plot until
    // restoreState; the titles and legend lie outside it and must come after.
    g.saveState();
    g.reduceClipRegion (plot.toNearestInt());

    juce::Path identity;
    identity.startNewSubPath (xOf (-60.0), yOf (-60.0));
    identity.lineTo (xOf (0.0), yOf (0.0));
    juce::Path dashed;
    const float dashes[] = {6.0f, 5.0f};
    juce::PathStrokeType (1.2f).createDashedStroke (dashed, identity, dashes, 2);
    g.setColour (juce::Colour (0xff7d828c));
    g.fillPath (dashed);

    juce::Path line;
    bool started = false;
    for (const auto& p : curve)
    {
        // A skipped point leaves no gap: the line joins the finite points on either side of it.
        if (!std::isfinite (p.outputDb))
            continue;
        const auto x = xOf (p.inputDb), y = yOf (p.outputDb);
        if (!started)
            line.startNewSubPath (x, y);
        else
            line.lineTo (x, y);
        started = true;
    }
    g.setColour (juce::Colour (0xffff8a1f));
    g.strokePath (line, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Each pin stands where the curve meets its band's upper edge, shifted by the two gains.
    for (int k = 1; k <= VantorelAudioProcessor::numPins; ++k)
    {
        // Maps 0..1 to -30..-3 dB, so 0.5 is -16.5 dB. Pins count from 1, the array from 0.
        const auto pinDb = 27.0 * settings.pinParams[(size_t) k - 1]->get() - 30.0;
        // Input gain is subtracted because it is applied before the curve: with +6 dB of it, a pin
        // is reached by a signal 6 dB quieter and so moves left. Output gain just lifts the dot.
        const auto x = xOf (vantorel::pinPositionDb (k) - inputGainDb), y = yOf (pinDb + outputGainDb);
        g.setColour (juce::Colour (0xffe02020));
        g.fillEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f);
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.drawEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f, 1.2f);
    }
    g.restoreState();

    g.setColour (juce::Colour (0xffe8eaee));
    g.setFont (18.0f);
    g.drawText ("Vantorel - static transfer curve (measured)", juce::Rectangle<int> (0, 12, width, 26), juce::Justification::centred);
    g.setFont (13.0f);
    g.setColour (juce::Colour (0xffb8bcc4));
    g.drawText ("input level (dBFS)", juce::Rectangle<float> (plot.getX(), plot.getBottom() + 26.0f, plot.getWidth(), 18.0f),
                juce::Justification::centred);
    g.drawText ("output (dBFS)", juce::Rectangle<float> (4.0f, plot.getY() - 24.0f, 120.0f, 16.0f), juce::Justification::centredLeft);
    const auto legend =
        juce::String::formatted ("input %+.1f dB   output %+.1f dB   dots: pins   dashed: unity", inputGainDb, outputGainDb);
    g.drawText (legend, juce::Rectangle<float> (plot.getX(), (float) height - 28.0f, plot.getWidth(), 18.0f), juce::Justification::centred);
    return image;
}
