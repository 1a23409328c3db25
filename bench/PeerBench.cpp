// CPU per stereo frame of our LV2 build next to the stereo compressors a Debian user has, in one
// process, in interleaved rounds, on the same moving-level signal, at each block size asked for.
// Prints the machine and build, then medians and ratios; nothing here passes or fails on a time.

#include "Lv2Instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

#ifndef VANTOREL_BUILD_TYPE
// These stand in when the build defines neither macro, so that printMachine still has something to
// print.
#define VANTOREL_BUILD_TYPE "unknown"
#endif
#ifndef VANTOREL_BUILD_FLAGS
#define VANTOREL_BUILD_FLAGS "unknown"
#endif

namespace
{
constexpr double sampleRate = 48000.0;
// The loop length of every signal. The vectors themselves are longer by one longest block, so that
// runBlock may read past this point.
constexpr int signalFrames = 192000; // four seconds

// The role decides how a result is used: `ours` is divided by the cheapest `peer`, while `floor`
// is timed and listed but never picked as the cheapest.
enum class Role
{
    ours,
    peer,
    floor
};

// The label doubles as a key: --only and --set select setups by a prefix of it.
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
    // The same target is written in each plug-in's own units: -20 dBFS is -20 in some and 0.1 as a
    // linear gain in others, 10 ms is 10 or 0.01, and 4:1 is 4 or 1 - 1/4 = 0.75.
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
    // 48000 / 4 = 12000 frames, so frames 0 to 11999 are loud, 12000 to 23999 quiet, and so on.
    // Both channels switch together; only their noise differs.
    const int quarterSecond = (int) (sampleRate / 4);
    for (int i = 0; i < frames; ++i)
    {
        // Unsigned arithmetic wraps by definition, so a seed gives the same sequence on every run.
        state = state * 1664525u + 1013904223u;
        const double level = ((i / quarterSecond) % 2 == 0) ? 0.5 : 0.03;
        // The top 24 bits divided by 2^23, less 1, give a value from -1 up to but not including 1.
        v[(size_t) i] = (float) (level * ((double) (state >> 8) / 8388608.0 - 1.0));
    }
    return v;
}

/** Something like music: a chord of decaying notes struck every 0.6 s, a kick every 0.5 s and
    hi-hat noise every 125 ms, quieter in the second half of every 4 s; channels differ. */
std::vector<float> programmeSignal (int frames, unsigned seed)
{
    std::vector<float> v ((size_t) frames);
    std::uint32_t state = seed;
    const double pi = 3.141592653589793;
    const double chord[] = {110.0, 164.8, 220.0, 277.2, 329.6};
    for (int i = 0; i < frames; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const double t = i / sampleRate, noise = (double) (state >> 8) / 8388608.0 - 1.0;
        // Each remainder is the time since the last strike: at t = 1.3 s the note is 0.1 s old and
        // the kick 0.3 s.
        const double sinceNote = std::fmod (t, 0.6), sinceKick = std::fmod (t, 0.5), sinceHat = std::fmod (t, 0.125);
        double x = 0.0;
        // The five notes peak at 0.4 together, the kick at 0.5 and the hat at 0.06, so the sum
        // stays below full scale at 0.96. Any seed but 1 detunes the chord by 0.3 %, 220 Hz
        // becoming 220.66 Hz, which is what sets the channels apart.
        for (const double f : chord)
            x += 0.08 * std::exp (-2.5 * sinceNote) * std::sin (2.0 * pi * f * (seed == 1 ? 1.0 : 1.003) * t);
        // The phase counts from the strike, so each kick starts at zero while its pitch term falls
        // from 140 towards 50.
        x += 0.5 * std::exp (-18.0 * sinceKick) * std::sin (2.0 * pi * (50.0 + 90.0 * std::exp (-30.0 * sinceKick)) * sinceKick);
        x += 0.06 * std::exp (-60.0 * sinceHat) * noise;
        v[(size_t) i] = (float) (x * (std::fmod (t, 4.0) < 2.0 ? 1.0 : 0.2));
    }
    return v;
}

/** A steady 1 kHz sine at -12 dBFS; the right channel a quarter period behind. */
std::vector<float> sineSignal (int frames, unsigned seed)
{
    std::vector<float> v ((size_t) frames);
    // One period is 48 frames and the loop holds exactly 4000 of them, so the sine wraps without a
    // jump.
    const double w = 2.0 * 3.141592653589793 * 1000.0 / sampleRate;
    for (int i = 0; i < frames; ++i)
        v[(size_t) i] = (float) (0.25 * std::sin (w * i - (seed == 1 ? 0.0 : 1.5707963267948966)));
    return v;
}

// BlockField keeps pointers to these, so main fills its list of signals completely before it
// builds the first field.
struct Signal
{
    std::string name;
    std::vector<float> left, right;
};

double cpuSeconds()
{
    // Process time covers all threads, so work a plug-in hands to a helper thread is counted,
    // while time spent waiting for a core is not.
    timespec t{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

struct Contestant
{
    const PeerSetup* setup = nullptr;
    std::vector<std::unique_ptr<Lv2Instance>> instances; ///< one, or one per channel for a mono plug-in
    // The place in the signal carries over from round to round, so successive rounds hear
    // different parts of it.
    int position = 0;
    // One entry per timed round, in round order. The per-round ratios pair entries by index, so
    // this must not be sorted in place.
    std::vector<double> nsPerFrame;
    double outputSquares = 0.0;
    long long outputFrames = 0;
};

/** Every contestant made for one signal and block length; instances are made for the length they run. */
struct BlockField
{
    const Signal* signal = nullptr;
    int blockLength = 0;
    int blocksPerRound = 0;
    std::vector<Contestant> contestants;
};

std::string cpuModel()
{
    std::ifstream in ("/proc/cpuinfo");
    for (std::string line; std::getline (in, line);)
        if (line.rfind ("model name", 0) == 0)
        {
            const auto colon = line.find (':');
            // Skips the blanks after the colon, so "model name : X" gives "X".
            return colon == std::string::npos ? line : line.substr (line.find_first_not_of (' ', colon + 1));
        }
    return "unknown";
}

void printMachine()
{
    utsname u{};
    uname (&u);
    std::printf ("cpu:     %s\n", cpuModel().c_str());
    std::printf ("cpus:    %ld online\n", sysconf (_SC_NPROCESSORS_ONLN));
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Our engine picks its passes from these at run time: eight frames per step with all of the
    // first, four with the second, otherwise two.
    __builtin_cpu_init();
    const bool eight = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512vl") &&
                       __builtin_cpu_supports ("avx512vbmi");
    const bool four = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    // Eight lanes need the second group as well: with the AVX-512 set but no FMA the answer is 2.
    const int lanes = eight && four ? 8 : (four ? 4 : 2);
    std::printf ("vector:  AVX-512 F/DQ/VL/VBMI %s; AVX2 and FMA %s: our engine takes %d frames per step\n", eight ? "yes" : "no",
                 four ? "yes" : "no", lanes);
#endif
    std::printf ("kernel:  %s %s %s %s\n", u.sysname, u.release, u.version, u.machine);
    std::printf ("build:   %s; our LV2 compiled with %s\n", VANTOREL_BUILD_TYPE, VANTOREL_BUILD_FLAGS);
}

/** Runs one block from `position` and moves on, wrapping in the signal. */
void runBlock (Contestant& c, int blockLength, const std::vector<float>& left, const std::vector<float>& right)
{
    // A single instance is a stereo plug-in; otherwise two mono instances take one channel each
    // and both count towards the time.
    if (c.instances.size() == 1)
        c.instances[0]->run (left.data() + c.position, right.data() + c.position);
    else
    {
        c.instances[0]->run (left.data() + c.position, nullptr);
        c.instances[1]->run (right.data() + c.position, nullptr);
    }
    // With 4096-frame blocks, the one at 188416 reads up to frame 192511. Its last 512 frames are
    // the copy of the signal's start, so the next block begins at 512.
    c.position = (c.position + blockLength) % signalFrames;
}

/** Adds the last block's output power, outside the timed loop. */
void measureOutput (Contestant& c, int blockLength)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        // A stereo plug-in has both channels in one instance, a mono pair has channel 0 in each.
        const float* out = c.instances.size() == 1 ? c.instances[0]->output (ch) : c.instances[(size_t) ch]->output (0);
        for (int i = 0; i < blockLength; ++i)
            c.outputSquares += (double) out[i] * out[i];
    }
    // Samples of both channels are counted, so the level in the table is an average over the two.
    c.outputFrames += 2 * blockLength;
}

void listPorts (LilvWorld& world, const char* uri)
{
    auto* uriNode = lilv_new_uri (&world, uri);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (&world), uriNode);
    // The plug-in belongs to the world, not to this node, so the node can go before the result is
    // used.
    lilv_node_free (uriNode);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "%s: not found\n", uri);
        return;
    }
    for (std::uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        // Limits that a port does not declare stay null and are printed as 0.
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

// Takes a copy, so sorting leaves the caller's round order alone. It needs at least one value,
// which main ensures by running at least one timed round.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    // An even count averages the middle two: 1, 2, 3, 10 gives 2.5.
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Never returns, so callers need no error path of their own.
[[noreturn]] void usage()
{
    std::fprintf (stderr, "usage: vantorel_peer_bench [--bundle DIR]... [--rounds N] [--blocks N,N...] [--frames-per-round N]\n"
                          "                           [--signals moving,programme,sine] [--only LABEL-PREFIX]...\n"
                          "                           [--set LABEL-PREFIX:NAME=VALUE]... [--list-ports URI]\n");
    std::exit (2);
}

/** Block lengths from "512,32"; exits on anything that is not a whole number from 1 to 8192. */
std::vector<int> parseBlocks (const std::string& text)
{
    std::vector<int> blocks;
    size_t start = 0;
    // The bound includes the end of the text, so "512," yields a last, empty item and is refused,
    // as is an empty list.
    while (start <= text.size())
    {
        const auto comma = std::min (text.find (',', start), text.size());
        const auto item = text.substr (start, comma - start);
        char* end = nullptr;
        const long n = std::strtol (item.c_str(), &end, 10);
        // A number too large for long is clamped by strtol and still fails the upper limit.
        if (item.empty() || *end != '\0' || n < 1 || n > 8192)
            usage();
        // Repeats are dropped and the order kept: "512,32,512" gives 512 and 32.
        if (std::find (blocks.begin(), blocks.end(), (int) n) == blocks.end())
            blocks.push_back ((int) n);
        start = comma + 1;
    }
    return blocks;
}

/** Ours over the cheapest peer, the median of per-round ratios (0 when either is missing). */
double oursOverCheapest (const BlockField& f)
{
    const Contestant *ours = nullptr, *cheapest = nullptr;
    for (const auto& c : f.contestants)
    {
        if (c.setup->role == Role::ours)
            ours = &c;
        // The cheapest is chosen by its median over all rounds, then held fixed, so every ratio
        // below has the same peer underneath. On a tie the earlier one stays.
        if (c.setup->role == Role::peer && (cheapest == nullptr || median (c.nsPerFrame) < median (cheapest->nsPerFrame)))
            cheapest = &c;
    }
    if (ours == nullptr || cheapest == nullptr)
        return 0.0;
    std::vector<double> ratios;
    // Both lists have one entry per timed round, so index r is the same round in each.
    for (size_t r = 0; r < ours->nsPerFrame.size(); ++r)
        ratios.push_back (ours->nsPerFrame[r] / cheapest->nsPerFrame[r]);
    return median (ratios);
}

void printTable (const BlockField& f, int rounds)
{
    // Stays 0 when no peer ran, which turns the ratio column into "n/a" and leaves out the closing
    // lines.
    double cheapestPeer = 0.0;
    const Contestant* cheapest = nullptr;
    for (const auto& c : f.contestants)
        if (c.setup->role == Role::peer && (cheapest == nullptr || median (c.nsPerFrame) < cheapestPeer))
        {
            cheapestPeer = median (c.nsPerFrame);
            cheapest = &c;
        }

    std::printf ("\n%s signal, %d-frame blocks: %d rounds of %d blocks, stereo, %.0f Hz; process CPU time per stereo frame\n",
                 f.signal->name.c_str(), f.blockLength, rounds, f.blocksPerRound, sampleRate);
    std::printf ("%-30s %10s %10s %10s %16s %12s\n", "plug-in", "ns/frame", "min", "max", "/cheapest peer", "out dBFS rms");
    for (const auto& c : f.contestants)
    {
        const double m = median (c.nsPerFrame);
        const auto [lo, hi] = std::minmax_element (c.nsPerFrame.begin(), c.nsPerFrame.end());
        // The sum holds only the last block of each round, the untimed one included, so this is a
        // check that the plug-in produces a plausible level, not a full measurement. Silent output
        // prints as minus infinity.
        const double rms = std::sqrt (c.outputSquares / (double) std::max (1LL, c.outputFrames));
        char ratio[32] = "n/a";
        if (cheapestPeer > 0.0)
            std::snprintf (ratio, sizeof (ratio), "%.2f", m / cheapestPeer);
        std::printf ("%-30s %10.2f %10.2f %10.2f %16s %12.1f\n", c.setup->label.c_str(), m, *lo, *hi, ratio, 20.0 * std::log10 (rms));
    }

    // The ratio within each round too: the two ran moments apart, so slow drifts in load cancel.
    for (const auto& c : f.contestants)
        if (c.setup->role == Role::ours && cheapest != nullptr)
        {
            // The two figures can differ. If ours took 10, 20, 12 ns and the peer 5, 10, 12, the
            // medians give 12 / 10 = 1.2, but the rounds give 2, 2, 1 and so a median of 2.
            std::vector<double> ratios;
            for (size_t r = 0; r < c.nsPerFrame.size(); ++r)
                ratios.push_back (c.nsPerFrame[r] / cheapest->nsPerFrame[r]);
            std::printf ("%s over %s: %.2f (median ns) / %.2f (median of per-round ratios)\n", c.setup->label.c_str(),
                         cheapest->setup->label.c_str(), median (c.nsPerFrame) / cheapestPeer, median (ratios));
        }
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> bundles, only, extraSettings;
    const char* listUri = nullptr;
    int rounds = 31;
    int framesPerRound = 96256; // about two seconds of audio per plug-in, block size and round
    std::vector<int> blockLengths{512, 32};
    std::string signalNames = "moving,programme,sine";

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Each option takes a value, so an argument in last place can only be an error. The
        // branches below step over the value with ++i.
        if (i + 1 >= argc)
            usage();
        if (arg == "--bundle")
            bundles.emplace_back (argv[++i]);
        else if (arg == "--rounds")
            rounds = std::max (1, std::atoi (argv[++i]));
        else if (arg == "--blocks")
            blockLengths = parseBlocks (argv[++i]);
        else if (arg == "--frames-per-round")
            framesPerRound = std::max (1, std::atoi (argv[++i]));
        else if (arg == "--signals")
            signalNames = argv[++i];
        else if (arg == "--only")
            only.emplace_back (argv[++i]);
        else if (arg == "--set")
            extraSettings.emplace_back (argv[++i]);
        else if (arg == "--list-ports")
            listUri = argv[++i];
        else
            usage();
    }

    // Our bundles first: lilv keeps the first plug-in it finds under a URI, and an installed
    // package of ours must not stand in for the build under test.
    auto* world = lilv_world_new();
    for (auto bundle : bundles)
    {
        // An LV2 bundle is a directory, and its URI must end in a slash for lilv to resolve the
        // files inside.
        if (bundle.back() != '/')
            bundle += '/';
        auto* node = lilv_new_file_uri (world, nullptr, bundle.c_str());
        lilv_world_load_bundle (world, node);
        lilv_node_free (node);
    }
    lilv_world_load_all (world);

    if (listUri != nullptr)
    {
        listPorts (*world, listUri);
        lilv_world_free (world);
        return 0;
    }

    // Each signal runs on past its end by the longest block, so a block that wraps reads on unbroken.
    const int longestBlock = *std::max_element (blockLengths.begin(), blockLengths.end());
    std::vector<Signal> signals;
    // Splits as parseBlocks does; an empty or unknown name finds no generator and ends in usage.
    for (size_t start = 0; start <= signalNames.size();)
    {
        const auto comma = std::min (signalNames.find (',', start), signalNames.size());
        Signal signal{signalNames.substr (start, comma - start), {}, {}};
        start = comma + 1;
        const auto make = signal.name == "moving"      ? movingSignal
                          : signal.name == "programme" ? programmeSignal
                          : signal.name == "sine"      ? sineSignal
                                                       : nullptr;
        if (make == nullptr)
            usage();
        // Seed 1 means left and 2 right; the programme and sine generators test for exactly 1.
        signal.left = make (signalFrames + longestBlock, 1);
        signal.right = make (signalFrames + longestBlock, 2);
        // The generated tail is replaced by a copy of the head, which is what lets a wrapping
        // block continue into the start of the loop.
        std::copy_n (signal.left.begin(), longestBlock, signal.left.begin() + signalFrames);
        std::copy_n (signal.right.begin(), longestBlock, signal.right.begin() + signalFrames);
        signals.push_back (std::move (signal));
    }

    printMachine();

    auto setups = defaultSetups();
    for (auto& setup : setups)
        for (const auto& extra : extraSettings)
        {
            // "LSP:cr=2" sets `cr` to 2 for labels that begin with "LSP". The first colon ends the
            // prefix, so a parameter URI with colons of its own still fits after it.
            const auto colon = extra.find (':'), equals = extra.find ('=');
            if (colon == std::string::npos || equals == std::string::npos || equals < colon)
                usage();
            // Appended after the defaults, and the last setting for a name wins in Lv2Instance, so
            // this overrides them.
            if (setup.label.rfind (extra.substr (0, colon), 0) == 0)
                setup.settings.emplace_back (extra.substr (colon + 1, equals - colon - 1),
                                             std::strtof (extra.c_str() + equals + 1, nullptr));
        }

    // Shared by all instances and declared before the fields, so it outlives every plug-in that
    // holds a pointer to it.
    UridMap urids;
    std::vector<BlockField> fields;
    for (const auto& signal : signals)
        for (const int blockLength : blockLengths)
        {
            // Notes on absent plug-ins and unmatched controls are printed for the first field
            // only, as they would repeat for each signal and block size.
            const bool first = fields.empty();
            BlockField f;
            f.signal = &signal;
            f.blockLength = blockLength;
            // The audio per round stays about equal whatever the block size: 96256 frames are 188
            // blocks of 512 or 3008 of 32. A block longer than the round still runs once.
            f.blocksPerRound = std::max (1, framesPerRound / blockLength);
            for (const auto& setup : setups)
            {
                if (!only.empty() && std::none_of (only.begin(), only.end(), [&] (auto& p) { return setup.label.rfind (p, 0) == 0; }))
                    continue;
                auto* uriNode = lilv_new_uri (world, setup.uri.c_str());
                const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
                lilv_node_free (uriNode);
                if (plugin == nullptr)
                {
                    if (first)
                        std::printf ("%-30s not installed (%s)\n", setup.label.c_str(), setup.uri.c_str());
                    continue;
                }
                if (first && setup.role == Role::ours)
                {
                    // The parsed path is a string of its own that must be freed with lilv_free; a
                    // bundle URI that is not a file gives null and is printed as it stands.
                    auto* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin)), nullptr);
                    std::printf ("ours:    %s\n", path != nullptr ? path : lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin)));
                    lilv_free (path);
                }
                // A plug-in that refuses this block length drops out of this field alone, and the
                // remaining ones still run.
                try
                {
                    Contestant c;
                    c.instances.push_back (std::make_unique<Lv2Instance> (*world, *plugin, urids, sampleRate, blockLength, setup.settings));
                    // A mono plug-in needs a second instance for the right channel, since each
                    // instance keeps its own state.
                    if (c.instances[0]->channels() == 1)
                        c.instances.push_back (
                            std::make_unique<Lv2Instance> (*world, *plugin, urids, sampleRate, blockLength, setup.settings));
                    if (first)
                        for (const auto& name : c.instances[0]->unknownSettings())
                            std::printf ("%-30s has no control '%s'; left at its default\n", setup.label.c_str(), name.c_str());
                    // Points into `setups`, which must not grow from here on.
                    c.setup = &setup;
                    f.contestants.push_back (std::move (c));
                }
                catch (const std::exception& e)
                {
                    std::printf ("%-30s skipped at %d-frame blocks: %s\n", setup.label.c_str(), blockLength, e.what());
                }
            }
            // Pushed even with no contestants, because the summary finds its rows by counting
            // fields.
            fields.push_back (std::move (f));
        }

    // One untimed round first; then every round runs every block size, each in rotating order so
    // no plug-in always runs first, and every ratio compares runs made moments apart.
    for (int round = -1; round < rounds; ++round)
    {
        for (auto& f : fields)
        {
            for (size_t k = 0; k < f.contestants.size(); ++k)
            {
                // With three contestants, round 1 runs 1, 2, 0 and round 2 runs 2, 0, 1. The
                // untimed round uses the order of round 0.
                auto& c = f.contestants[(k + (size_t) std::max (round, 0)) % f.contestants.size()];
                const double start = cpuSeconds();
                for (int b = 0; b < f.blocksPerRound; ++b)
                    runBlock (c, f.blockLength, f.signal->left, f.signal->right);
                const double seconds = cpuSeconds() - start;
                // For example, 1.92512 ms of CPU time over 96256 frames is 20 ns per frame.
                if (round >= 0)
                    c.nsPerFrame.push_back (1e9 * seconds / ((double) f.blocksPerRound * f.blockLength));
                // Kept after the clock is read, so that summing the output is not charged to the
                // plug-in.
                measureOutput (c, f.blockLength);
            }
        }
    }

    for (const auto& f : fields)
        printTable (f, rounds);

    std::printf ("\nours over the cheapest peer (median of per-round ratios)\n%-12s", "signal");
    for (const int blockLength : blockLengths)
        std::printf (" %9d", blockLength);
    for (size_t k = 0; k < fields.size(); ++k)
    {
        // Fields lie signal by signal, with the block sizes inside, so with two sizes a new row
        // starts at k = 0, 2, 4. A cell of 0.00 means that ours or every peer was absent.
        if (k % blockLengths.size() == 0)
            std::printf ("\n%-12s", fields[k].signal->name.c_str());
        std::printf (" %9.2f", oursOverCheapest (fields[k]));
    }
    std::printf ("\n");

    // The instances came from this world and have to be freed before it is.
    fields.clear();
    lilv_world_free (world);
    return 0;
}
