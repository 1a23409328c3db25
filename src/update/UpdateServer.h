#pragma once

#include <juce_core/juce_core.h>

/** Where the update check asks and how long it waits: the vendor's server unless the owner says
    otherwise (an offline render asks nobody; a test asks a server of its own on the loopback). */
struct UpdateServer
{
    /** Scheme, host and optional port, without a trailing slash. */
    juce::String baseAddress = juce::String ("https://") + VANTOREL_VENDOR_HOST;

    /** How long a request may go without progress before it gives up. curl has no overall limit
        of its own: a server that accepts and never answers would hold the worker for ever. */
    int timeoutMs = 60000;
};
