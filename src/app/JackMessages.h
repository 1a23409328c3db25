#pragma once

#include <juce_core/juce_core.h>

/** Holds back what the JACK client library writes to the terminal while the audio systems are
    probed at start. With no JACK server running it prints connection errors for each probe, which
    say nothing to a user whose sound goes through ALSA. Made before the audio devices open; after
    it is gone JACK's messages are dropped, as the framework drops them once JACK serves. One
    implementation per platform; where JACK is not probed it holds nothing. */
class JackMessageHold
{
public:
    JackMessageHold();
    ~JackMessageHold();
    JackMessageHold (const JackMessageHold&) = delete;
    JackMessageHold& operator= (const JackMessageHold&) = delete;

    /** What JACK said while held, each message once, in order. */
    juce::StringArray messages() const;
};
