/*
 * Hosts one LV2 plug-in the way a small fixed-block host does. The constructor offers the plug-in
 * its features and options, instantiates it, connects the ports, queues patch messages and
 * activates it, in that order, because each step uses what the one before left behind. Settings
 * flow through the same chain: connectPorts takes those that name a control input, and
 * queuePatchSets tries the rest as patch parameters. After that, run refreshes the atom buffers,
 * points the main audio inputs at the caller's samples and processes one block. The plug-in holds
 * raw pointers into this object's members, so those buffers must stay where they are while it
 * lives.
 */
#include "Lv2Instance.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>

#include <cstring>
#include <stdexcept>

namespace
{
constexpr size_t atomBufferBytes = 32768; // above every minimumSize the peers and JUCE ask for

/** A lilv node that frees itself. */
struct Node
{
    LilvNode* node;
    explicit Node (LilvNode* n) : node (n) {}
    ~Node() { lilv_node_free (node); }
    // Two owners would free the same node twice, so a Node can't be copied.
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    operator const LilvNode*() const { return node; }
};

/** True when `name` is the whole URI or its part after the last '#', ':' or '/'. */
bool namesUri (const std::string& name, const std::string& uri)
{
    if (name == uri)
        return true;
    // For "urn:x:plug#gain" the last separator is '#', so "gain" matches and "plug#gain" does not.
    // A URI with no separator matches only as a whole.
    const auto cut = uri.find_last_of ("#:/");
    return cut != std::string::npos && uri.compare (cut + 1, std::string::npos, name) == 0;
}
} // namespace

// Ids are the position in the table plus one, since LV2 reserves 0 for "no URID". The first URI
// gets 1, and asking for it again finds the same entry.
std::uint32_t UridMap::map (const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (std::uint32_t) i + 1;
    uris.emplace_back (uri);
    return (std::uint32_t) uris.size();
}

const char* UridMap::unmap (std::uint32_t urid) const { return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr; }

Lv2Instance::Lv2Instance (LilvWorld& world, const LilvPlugin& plugin, UridMap& map, double sampleRate, int block,
                          const std::vector<Setting>& settings)
    : urids (map), blockLength (block), rate ((float) sampleRate)
{
    // The handle carries the shared map through the C interface, so the lambdas need no captures
    // and convert to plain function pointers.
    mapData.handle = &urids;
    mapData.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); };
    unmapData.handle = &urids;
    unmapData.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<UridMap*> (h)->unmap (urid); };

    sequenceUrid = urids.map (LV2_ATOM__Sequence);
    chunkUrid = urids.map (LV2_ATOM__Chunk);
    const auto intType = urids.map (LV2_ATOM__Int);
    const auto floatType = urids.map (LV2_ATOM__Float);
    // The options hold only a pointer to this value, so it is static to outlast the constructor.
    static const std::int32_t sequenceBytes = (std::int32_t) atomBufferBytes;
    // Minimum, maximum and nominal length all point at the one member, which tells the plug-in
    // that the length is fixed. The all-zero entry ends the list.
    options = {
        {LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int), intType, &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int), intType, &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int), intType, &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int), intType, &sequenceBytes},
        {LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };

    featureData.reserve (5);
    featureData.push_back ({LV2_URID__map, &mapData});
    featureData.push_back ({LV2_URID__unmap, &unmapData});
    featureData.push_back ({LV2_OPTIONS__options, options.data()});
    featureData.push_back ({LV2_BUF_SIZE__boundedBlockLength, nullptr});
    featureData.push_back ({LV2_BUF_SIZE__fixedBlockLength, nullptr});
    // Addresses are taken only after the last push_back, as a reallocation would move the entries.
    for (auto& f : featureData)
        features.push_back (&f);
    features.push_back (nullptr);

    instance = lilv_plugin_instantiate (&plugin, sampleRate, features.data());
    if (instance == nullptr)
        throw std::runtime_error ("instantiation failed");

    // connectPorts must come first: it fills the list of unmatched names and the atom inputs that
    // queuePatchSets reads.
    connectPorts (world, plugin, settings);
    queuePatchSets (world, plugin, settings);
    lilv_instance_activate (instance);
}

Lv2Instance::~Lv2Instance()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

void Lv2Instance::connectPorts (LilvWorld& world, const LilvPlugin& plugin, const std::vector<Setting>& settings)
{
    const Node audioClass (lilv_new_uri (&world, LV2_CORE__AudioPort));
    const Node controlClass (lilv_new_uri (&world, LV2_CORE__ControlPort));
    const Node cvClass (lilv_new_uri (&world, LV2_CORE__CVPort));
    const Node atomClass (lilv_new_uri (&world, LV2_ATOM__AtomPort));
    const Node inputClass (lilv_new_uri (&world, LV2_CORE__InputPort));

    const auto numPorts = lilv_plugin_get_num_ports (&plugin);
    silence.assign ((size_t) blockLength, 0.0f);
    sink.assign ((size_t) blockLength, 0.0f);
    // Sized once before the loop, because each control port keeps a pointer to its own element.
    controls.assign (numPorts, 0.0f);
    std::vector<bool> used (settings.size(), false);

    for (std::uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (&plugin, i);
        const bool isInput = lilv_port_is_a (&plugin, port, inputClass);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (&plugin, port));

        if (lilv_port_is_a (&plugin, port, audioClass))
        {
            // The first two inputs are only recorded here; run connects them afresh for each
            // block.
            if (isInput && audioInputs.size() < 2)
                audioInputs.push_back (i);
            else if (isInput)
                lilv_instance_connect_port (instance, i, silence.data()); // side chains hear nothing
            else if (outputs.size() < 2)
            {
                // Growing the outer vector moves the inner ones without moving their samples, so
                // pointers already handed to the plug-in stay valid. The atom buffers below rely
                // on this too.
                outputs.emplace_back ((size_t) blockLength, 0.0f);
                lilv_instance_connect_port (instance, i, outputs.back().data());
            }
            else
                lilv_instance_connect_port (instance, i, sink.data());
        }
        else if (lilv_port_is_a (&plugin, port, controlClass))
        {
            LilvNode* def = nullptr;
            lilv_port_get_range (&plugin, port, &def, nullptr, nullptr);
            // A port that declares no default starts at 0.
            controls[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
            lilv_node_free (def);
            for (size_t s = 0; s < settings.size(); ++s)
                if (isInput && settings[s].first == symbol)
                {
                    // The search does not stop at a match, so of several settings for one symbol
                    // the last wins.
                    controls[i] = settings[s].second;
                    used[s] = true;
                }
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else if (lilv_port_is_a (&plugin, port, cvClass))
        {
            lilv_instance_connect_port (instance, i, isInput ? silence.data() : sink.data());
        }
        else if (lilv_port_is_a (&plugin, port, atomClass))
        {
            auto& buffers = isInput ? atomInputs : atomOutputs;
            // Stored as 64-bit words because atoms need 8-byte alignment: 32768 / 8 = 4096 words.
            buffers.emplace_back (atomBufferBytes / sizeof (std::uint64_t), 0);
            lilv_instance_connect_port (instance, i, buffers.back().data());
        }
        else
        {
            lilv_instance_connect_port (instance, i, nullptr);
        }
    }

    // Both lists stop at two entries, so only one in, one out or two in, two out gets past this.
    if (audioInputs.empty() || audioInputs.size() != outputs.size())
        throw std::runtime_error ("neither a mono nor a stereo effect");

    for (size_t s = 0; s < settings.size(); ++s)
        if (!used[s])
            unknown.push_back (settings[s].first);
}

void Lv2Instance::queuePatchSets (LilvWorld& world, const LilvPlugin& plugin, const std::vector<Setting>& settings)
{
    if (unknown.empty() || atomInputs.empty())
        return;

    const Node writable (lilv_new_uri (&world, LV2_PATCH__writable));
    auto* params = lilv_world_find_nodes (&world, lilv_plugin_get_uri (&plugin), writable, nullptr);

    // As large as an atom input buffer, so that resetAtomPorts can copy it whole.
    pendingPatch.assign (atomBufferBytes, 0);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &mapData);
    lv2_atom_forge_set_buffer (&forge, pendingPatch.data(), pendingPatch.size());
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    std::vector<std::string> stillUnknown;
    for (const auto& name : unknown)
    {
        const LilvNode* match = nullptr;
        LILV_FOREACH (nodes, it, params)
        {
            const auto* p = lilv_nodes_get (params, it);
            if (namesUri (name, lilv_node_as_uri (p)))
                match = p;
        }
        if (match == nullptr)
        {
            stillUnknown.push_back (name);
            continue;
        }
        // With "mix" given as 1 and then 2, the name is listed twice and both messages carry 2,
        // the last value.
        float value = 0.0f;
        for (const auto& s : settings)
            if (s.first == name)
                value = s.second;

        LV2_Atom_Forge_Frame object;
        // Time 0 puts the change at the first frame of the first block.
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, urids.map (lilv_node_as_uri (match)));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }
    lv2_atom_forge_pop (&forge, &sequence);
    lilv_nodes_free (params);
    // Only names that matched neither way remain for unknownSettings. If nothing matched, the
    // queued sequence is empty but still valid.
    unknown = stillUnknown;
}

// Must precede each run: the plug-in overwrites the output headers, and an input left alone would
// deliver its events again.
void Lv2Instance::resetAtomPorts()
{
    for (size_t k = 0; k < atomInputs.size(); ++k)
    {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (atomInputs[k].data());
        if (k == 0 && !pendingPatch.empty())
        {
            std::memcpy (seq, pendingPatch.data(), pendingPatch.size());
            // Clearing makes the next block fall through to the empty sequence, so the messages
            // are delivered once.
            pendingPatch.clear();
            continue;
        }
        // An atom's size leaves out its own header, so an empty sequence counts just the 8 bytes
        // of unit and pad.
        seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
        seq->atom.type = sequenceUrid;
        seq->body.unit = 0;
        seq->body.pad = 0;
    }
    for (auto& buffer : atomOutputs)
    {
        auto* atom = reinterpret_cast<LV2_Atom*> (buffer.data());
        // By LV2 convention the host states the room for the body here: 32768 - 8 = 32760 bytes.
        atom->size = (std::uint32_t) (atomBufferBytes - sizeof (LV2_Atom));
        atom->type = chunkUrid;
    }
}

// Both buffers must hold a full block; `right` may be null only for a mono plug-in.
void Lv2Instance::run (const float* left, const float* right)
{
    resetAtomPorts();
    lilv_instance_connect_port (instance, audioInputs[0], const_cast<float*> (left));
    if (audioInputs.size() > 1)
        lilv_instance_connect_port (instance, audioInputs[1], const_cast<float*> (right));
    lilv_instance_run (instance, (std::uint32_t) blockLength);
}
