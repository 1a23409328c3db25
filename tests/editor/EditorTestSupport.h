#pragma once

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace editortest
{
inline void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

/** Pumps the message loop until `condition` holds or `limitMs` of real time have passed; says
    whether it held. Real time, because one pass of a busy loop may take far longer than asked. */
template <typename Condition>
bool pumpUntil (Condition condition, int limitMs = 3000)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (!condition() && juce::Time::getMillisecondCounterHiRes() < deadline)
        pump (10);
    return condition();
}

/** The face the default look and feel gives an ordinary font: what the interface language chose. */
inline juce::String defaultSansSerifFace()
{
    auto& lookAndFeel = juce::Desktop::getInstance().getDefaultLookAndFeel();
    return lookAndFeel.getTypefaceForFont (juce::Font (14.0f))->getName();
}

inline juce::Image picture (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }
inline juce::Image backgroundPicture() { return picture (BinaryData::background_png, BinaryData::background_pngSize); }
inline juce::Image pinPicture() { return picture (BinaryData::pin_png, BinaryData::pin_pngSize); }
inline juce::Image knobPicture() { return picture (BinaryData::knob_png, BinaryData::knob_pngSize); }
inline juce::Image powerPicture() { return picture (BinaryData::power_png, BinaryData::power_pngSize); }
inline juce::Image logoPicture() { return picture (BinaryData::logo_png, BinaryData::logo_pngSize); }
inline juce::Image resetPicture() { return picture (BinaryData::reset_png, BinaryData::reset_pngSize); }
inline juce::Image digitsPicture() { return picture (BinaryData::digits_png, BinaryData::digits_pngSize); }
inline juce::Image pointPicture() { return picture (BinaryData::point_png, BinaryData::point_pngSize); }

/** Premultiplied components, as the renderer blends them. */
inline juce::PixelARGB rawPixel (juce::Image image, int x, int y)
{
    const juce::Image::BitmapData data (image, x, y, 1, 1, juce::Image::BitmapData::readOnly);
    if (image.getFormat() == juce::Image::RGB)
    {
        const auto* p = reinterpret_cast<const juce::PixelRGB*> (data.getPixelPointer (0, 0));
        return juce::PixelARGB (255, p->getRed(), p->getGreen(), p->getBlue());
    }
    return *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (0, 0));
}

/** Counts the pixels of `actual` at (x, y) that differ from the `source` part of `picture` drawn
    over `under` at natural size. Opaque and clear picture pixels must match exactly; partly clear
    ones within `tolerance`, for the renderer's rounding. */
inline int countMismatches (const juce::Image& actual, int x, int y, const juce::Image& picture, juce::Rectangle<int> source,
                            const juce::Image& under, int tolerance = 2)
{
    int mismatches = 0;
    for (int dy = 0; dy < source.getHeight(); ++dy)
    {
        for (int dx = 0; dx < source.getWidth(); ++dx)
        {
            const auto src = rawPixel (picture, source.getX() + dx, source.getY() + dy);
            const auto dst = rawPixel (under, x + dx, y + dy);
            const auto got = rawPixel (actual, x + dx, y + dy);
            const int alpha = src.getAlpha();
            const int allowed = (alpha == 0 || alpha == 255) ? 0 : tolerance;

            const auto blend = [alpha] (int s, int d) { return s + (d * (255 - alpha) + 127) / 255; };
            const bool same = std::abs (got.getRed() - blend (src.getRed(), dst.getRed())) <= allowed &&
                              std::abs (got.getGreen() - blend (src.getGreen(), dst.getGreen())) <= allowed &&
                              std::abs (got.getBlue() - blend (src.getBlue(), dst.getBlue())) <= allowed;
            if (!same)
                ++mismatches;
        }
    }
    return mismatches;
}

/** Frame `frame` of a picture whose frames of `frameHeight` are stacked vertically. */
inline juce::Rectangle<int> frameOf (const juce::Image& image, int frame, int frameHeight)
{
    return {0, frame * frameHeight, image.getWidth(), frameHeight};
}

/** What the host sees of the processor: parameter changes and gestures, in order. */
class HostLog : public juce::AudioProcessorListener
{
public:
    struct Event
    {
        enum Kind
        {
            begin,
            change,
            end
        };
        Kind kind;
        int index;
        float value;
    };

    explicit HostLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({Event::change, index, value});
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({Event::begin, index, 0.0f});
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({Event::end, index, 0.0f});
    }

    int count (Event::Kind kind) const
    {
        return (int) std::count_if (events.begin(), events.end(), [kind] (const Event& e) { return e.kind == kind; });
    }

    /** "b3 c3=0.150 e3": compact enough to compare a whole sequence in one assertion. */
    std::string describe() const
    {
        std::string text;
        for (const auto& e : events)
        {
            if (!text.empty())
                text += ' ';
            text += e.kind == Event::begin ? 'b' : (e.kind == Event::end ? 'e' : 'c');
            text += std::to_string (e.index);
            if (e.kind == Event::change)
                text += "=" + juce::String (e.value, 3).toStdString();
        }
        return text;
    }

    std::vector<Event> events;

private:
    juce::AudioProcessor& processor;
};

/** Plays the windowing system: mouse events enter through the window's peer, as X11 events do. */
class Mouse
{
public:
    explicit Mouse (juce::Component& window) : peer (*window.getPeer()) {}
    ~Mouse() { juce::ModifierKeys::currentModifiers = {}; }

    void press (juce::Point<float> p, juce::ModifierKeys keys = {}) { send (p, keys.withFlags (juce::ModifierKeys::leftButtonModifier)); }
    void moveTo (juce::Point<float> p) { send (p, juce::ModifierKeys::currentModifiers); }
    void release (juce::Point<float> p) { send (p, juce::ModifierKeys::currentModifiers.withoutMouseButtons()); }

    void click (juce::Point<float> p, juce::ModifierKeys keys = {})
    {
        press (p, keys);
        release (p);
    }

    void rightClick (juce::Point<float> p)
    {
        send (p, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
        release (p);
    }

    void drag (juce::Point<float> from, juce::Point<float> to, int steps)
    {
        press (from);
        for (int i = 1; i <= steps; ++i)
            moveTo (from + (to - from) * ((float) i / (float) steps));
        release (to);
    }

    void wheel (juce::Point<float> p, float deltaY)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        peer.handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p, advance(), details);
    }

private:
    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, advance());
    }

    // Event times a little apart, like a quick hand: two clicks make a double-click.
    juce::int64 advance() { return time += 20; }

    juce::ComponentPeer& peer;
    juce::int64 time = juce::Time::currentTimeMillis();
};

/** Closes a window the way a plug-in wrapper does: the processor forgets the editor first. */
template <typename Editor>
void closeEditor (juce::AudioProcessor& processor, std::unique_ptr<Editor>& editor)
{
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

/** An editor in a real top-level window, as a host shows it. */
struct WindowedEditor
{
    explicit WindowedEditor (VantorelAudioProcessor& p)
        : processor (p), editor (dynamic_cast<VantorelAudioProcessorEditor*> (p.createEditorIfNeeded()))
    {
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (30);
    }

    ~WindowedEditor()
    {
        closeEditor (processor, editor);
        pump (10);
    }

    VantorelAudioProcessorEditor& operator*() const { return *editor; }
    VantorelAudioProcessorEditor* operator->() const { return editor.get(); }

    VantorelAudioProcessor& processor;
    std::unique_ptr<VantorelAudioProcessorEditor> editor;
};

/** A processor whose editors ask the loopback about updates: port 1 refuses at once, so no test
    ever reaches the internet. Tests that want answers run a server of their own. */
inline UpdateServer offlineServer() { return UpdateServer{"http://127.0.0.1:1"}; }

struct OfflineProcessor : VantorelAudioProcessor
{
    OfflineProcessor() : VantorelAudioProcessor (offlineServer()) {}
};

/** The editor's control with component ID `id`, as the type the test expects. */
template <typename Control = juce::Component>
Control& controlOf (const juce::Component& editor, const juce::String& id)
{
    if (auto* control = dynamic_cast<Control*> (editor.findChildWithID (id)))
        return *control;
    throw std::runtime_error ("the editor has no control " + id.toStdString());
}

/** Knobs by number: input, shape, attack, release, output. */
inline juce::Slider& knobOf (const juce::Component& editor, int index)
{
    static const char* const ids[] = {"dbInput", "dbShape", "dbAttack", "dbRelease", "dbOutput"};
    return controlOf<juce::Slider> (editor, ids[index]);
}

/** Pin sliders by number, 0..9. */
inline juce::Slider& pinSliderOf (const juce::Component& editor, int index)
{
    return controlOf<juce::Slider> (editor, "dbPin_" + juce::String (index + 1).paddedLeft ('0', 2));
}

inline juce::ToggleButton& enableButtonOf (const juce::Component& editor) { return controlOf<juce::ToggleButton> (editor, "dbEnable"); }
inline juce::Button& logoButtonOf (const juce::Component& editor) { return controlOf<juce::Button> (editor, "logo"); }
inline juce::Button& resetButtonOf (const juce::Component& editor) { return controlOf<juce::Button> (editor, "reset"); }
inline juce::Button& noticeButtonOf (const juce::Component& editor) { return controlOf<juce::Button> (editor, "notice"); }

inline juce::Point<float> centreOf (const juce::Component& c) { return c.getBounds().getCentre().toFloat(); }

/** 100 ms of a constant level through the processor: a loud one lights pins, silence darkens them. */
inline void playLevel (VantorelAudioProcessor& processor, float level)
{
    constexpr int frames = 4800;
    processor.setRateAndBufferSizeDetails (48000.0, frames);
    processor.prepareToPlay (48000.0, frames);
    juce::AudioBuffer<float> buffer (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, frames);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

/** Writes every pin, or every knob, the way the program itself writes. */
inline void setAllPins (VantorelAudioProcessor& processor, float value)
{
    for (auto* pin : processor.pinParams)
        writeParameter (*pin, value);
}

inline void setAllKnobs (VantorelAudioProcessor& processor, float value)
{
    for (auto* knob :
         {&processor.inputParam, &processor.shapeParam, &processor.attackParam, &processor.releaseParam, &processor.outputParam})
        writeParameter (*knob, value);
}

} // namespace editortest
