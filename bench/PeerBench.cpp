// CPU per stereo frame of our LV2 build next to the stereo compressors a Debian user has, in one
// process, in interleaved rounds, on the same moving-level signal. Prints medians and ratios;
// nothing here passes or fails on a time.

#include "Lv2Instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockLength = 512;

enum class Role
{
    ours,
    peer,
    floor
};

struct PeerSetup
{
    std::string label;
    std::string uri;
    Role role;
    std::vector<Lv2Instance::Setting> settings;
};

// Threshold about -20 dBFS, 4:1, 10 ms attack, 100 ms release wherever a plug-in has the knob;
// ours runs at its defaults.
std::vector<PeerSetup> defaultSetups()
{
    return {
        {"Vantorel (ours, defaults)", "urn:pelmora-audio:vantorel", Role::ours, {}},
        {"LSP Compressor Stereo",
         "http://lsp-plug.in/plugins/lv2/compressor_stereo",
         Role::peer,
         {{"al", 0.1f}, {"cr", 4.0f}, {"at", 10.0f}, {"rt", 100.0f}, {"sla", 0.0f}}},
        {"x42 darc stereo",
         "http://gareus.org/oss/lv2/darc#stereo",
         Role::peer,
         {{"threshold", -20.0f}, {"Ratio", 0.75f}, {"attack", 0.01f}, {"release", 0.1f}}},
        {"Calf Compressor",
         "http://calf.sourceforge.net/plugins/Compressor",
         Role::peer,
         {{"threshold", 0.1f}, {"ratio", 4.0f}, {"attack", 10.0f}, {"release", 100.0f}, {"makeup", 1.0f}}},
        {"ZamCompX2",
         "urn:zamaudio:ZamCompX2",
         Role::peer,
         {{"thr", -20.0f}, {"rat", 4.0f}, {"att", 10.0f}, {"rel", 100.0f}, {"mak", 0.0f}}},
        {"Ardour a-comp stereo",
         "urn:ardour:a-comp#stereo",
         Role::peer,
         {{"thr", -20.0f}, {"rat", 4.0f}, {"att", 10.0f}, {"rel", 100.0f}, {"mak", 0.0f}, {"enable", 1.0f}}},
        {"eg-amp x2 (gain only, floor)", "http://lv2plug.in/plugins/eg-amp", Role::floor, {{"gain", 0.0f}}},
    };
}

/** Noise whose peak level switches between about -6 and -30 dBFS every 250 ms, per channel. */
std::vector<float> movingSignal (int frames, unsigned seed)
{
    std::vector<float> v ((size_t) frames);
    std::uint32_t state = seed;
    const int quarterSecond = (int) (sampleRate / 4);
    for (int i = 0; i < frames; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const double level = ((i / quarterSecond) % 2 == 0) ? 0.5 : 0.03;
        v[(size_t) i] = (float) (level * ((double) (state >> 8) / 8388608.0 - 1.0));
    }
    return v;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

struct Contestant
{
    PeerSetup setup;
    std::vector<std::unique_ptr<Lv2Instance>> instances; ///< one, or one per channel for a mono plug-in
    int position = 0;
    std::vector<double> nsPerFrame;
    double outputSquares = 0.0;
    long long outputFrames = 0;
};

void listPorts (LilvWorld& world, const char* uri)
{
    auto* uriNode = lilv_new_uri (&world, uri);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (&world), uriNode);
    lilv_node_free (uriNode);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "%s: not found\n", uri);
        return;
    }
    for (std::uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range (plugin, port, &def, &min, &max);
        auto* name = lilv_port_get_name (plugin, port);
        std::printf ("%3u %-16s %-28s def %-10g min %-10g max %g\n", i, lilv_node_as_string (lilv_port_get_symbol (plugin, port)),
                     lilv_node_as_string (name), def ? lilv_node_as_float (def) : 0.0, min ? lilv_node_as_float (min) : 0.0,
                     max ? lilv_node_as_float (max) : 0.0);
        lilv_node_free (name);
        lilv_node_free (def);
        lilv_node_free (min);
        lilv_node_free (max);
    }
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

[[noreturn]] void usage()
{
    std::fprintf (stderr, "usage: vantorel_peer_bench [--bundle DIR]... [--rounds N] [--blocks-per-round N]\n"
                          "                           [--only LABEL-PREFIX]... [--set LABEL-PREFIX:NAME=VALUE]...\n"
                          "                           [--list-ports URI]\n");
    std::exit (2);
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> bundles, only, extraSettings;
    const char* listUri = nullptr;
    int rounds = 31;
    int blocksPerRound = 188; // about two seconds of audio per plug-in and round

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            usage();
        if (arg == "--bundle")
            bundles.emplace_back (argv[++i]);
        else if (arg == "--rounds")
            rounds = std::max (1, std::atoi (argv[++i]));
        else if (arg == "--blocks-per-round")
            blocksPerRound = std::max (1, std::atoi (argv[++i]));
        else if (arg == "--only")
            only.emplace_back (argv[++i]);
        else if (arg == "--set")
            extraSettings.emplace_back (argv[++i]);
        else if (arg == "--list-ports")
            listUri = argv[++i];
        else
            usage();
    }

    auto* world = lilv_world_new();
    lilv_world_load_all (world);
    for (auto bundle : bundles)
    {
        if (bundle.back() != '/')
            bundle += '/';
        auto* node = lilv_new_file_uri (world, nullptr, bundle.c_str());
        lilv_world_load_bundle (world, node);
        lilv_node_free (node);
    }

    if (listUri != nullptr)
    {
        listPorts (*world, listUri);
        lilv_world_free (world);
        return 0;
    }

    const int signalFrames = 375 * blockLength; // four seconds
    const auto left = movingSignal (signalFrames, 1), right = movingSignal (signalFrames, 2);

    UridMap urids;
    std::vector<Contestant> field;
    for (auto& setup : defaultSetups())
    {
        for (const auto& extra : extraSettings)
        {
            const auto colon = extra.find (':'), equals = extra.find ('=');
            if (colon == std::string::npos || equals == std::string::npos || equals < colon)
                usage();
            if (setup.label.rfind (extra.substr (0, colon), 0) == 0)
                setup.settings.emplace_back (extra.substr (colon + 1, equals - colon - 1),
                                             std::strtof (extra.c_str() + equals + 1, nullptr));
        }
        if (!only.empty() && std::none_of (only.begin(), only.end(), [&] (auto& p) { return setup.label.rfind (p, 0) == 0; }))
            continue;
        auto* uriNode = lilv_new_uri (world, setup.uri.c_str());
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
        lilv_node_free (uriNode);
        if (plugin == nullptr)
        {
            std::printf ("%-28s not installed (%s)\n", setup.label.c_str(), setup.uri.c_str());
            continue;
        }
        try
        {
            Contestant c;
            c.instances.push_back (std::make_unique<Lv2Instance> (*world, *plugin, urids, sampleRate, blockLength, setup.settings));
            if (c.instances[0]->channels() == 1)
                c.instances.push_back (std::make_unique<Lv2Instance> (*world, *plugin, urids, sampleRate, blockLength, setup.settings));
            for (const auto& name : c.instances[0]->unknownSettings())
                std::printf ("%-28s has no control '%s'; left at its default\n", setup.label.c_str(), name.c_str());
            c.setup = setup;
            field.push_back (std::move (c));
        }
        catch (const std::exception& e)
        {
            std::printf ("%-28s skipped: %s\n", setup.label.c_str(), e.what());
        }
    }

    // One untimed round first, then rounds in rotating order so no plug-in always runs first.
    for (int round = -1; round < rounds; ++round)
    {
        for (size_t k = 0; k < field.size(); ++k)
        {
            auto& c = field[(k + (size_t) std::max (round, 0)) % field.size()];
            const double start = cpuSeconds();
            for (int b = 0; b < blocksPerRound; ++b)
            {
                if (c.instances.size() == 1)
                    c.instances[0]->run (left.data() + c.position, right.data() + c.position);
                else
                {
                    c.instances[0]->run (left.data() + c.position, nullptr);
                    c.instances[1]->run (right.data() + c.position, nullptr);
                }
                c.position = (c.position + blockLength) % signalFrames;
            }
            const double seconds = cpuSeconds() - start;
            if (round >= 0)
                c.nsPerFrame.push_back (1e9 * seconds / ((double) blocksPerRound * blockLength));

            for (int ch = 0; ch < 2; ++ch)
            {
                const float* out = c.instances.size() == 1 ? c.instances[0]->output (ch) : c.instances[(size_t) ch]->output (0);
                for (int i = 0; i < blockLength; ++i)
                    c.outputSquares += (double) out[i] * out[i];
            }
            c.outputFrames += 2 * blockLength;
        }
    }

    double cheapestPeer = 0.0;
    for (const auto& c : field)
        if (c.setup.role == Role::peer && (cheapestPeer == 0.0 || median (c.nsPerFrame) < cheapestPeer))
            cheapestPeer = median (c.nsPerFrame);

    std::printf ("\n%d rounds of %d blocks x %d frames, stereo, %.0f Hz; process CPU time\n", rounds, blocksPerRound, blockLength,
                 sampleRate);
    std::printf ("%-28s %10s %10s %10s %16s %12s\n", "plug-in", "ns/frame", "min", "max", "/cheapest peer", "out dBFS rms");
    for (const auto& c : field)
    {
        const double m = median (c.nsPerFrame);
        const auto [lo, hi] = std::minmax_element (c.nsPerFrame.begin(), c.nsPerFrame.end());
        const double rms = std::sqrt (c.outputSquares / (double) std::max (1LL, c.outputFrames));
        std::printf ("%-28s %10.2f %10.2f %10.2f %16.2f %12.1f\n", c.setup.label.c_str(), m, *lo, *hi,
                     cheapestPeer > 0.0 ? m / cheapestPeer : 0.0, 20.0 * std::log10 (rms));
    }

    field.clear();
    lilv_world_free (world);
    return 0;
}
