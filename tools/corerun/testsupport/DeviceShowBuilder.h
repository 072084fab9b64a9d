#pragma once
// For tests: shows with moving lights, built as the console builds them (devices patched from
// library templates, device cues beside the cues, move tables and mover links) and written to a
// .bvw file through the show file layer; and a field-by-field dump of the three device sections
// ("DmxDevices", "DeviceCues", "DeviceMoveTable") to compare a show with what its file reads back.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/records/ShowObject.h"
#include "console/devices/DeviceTemplates.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/ShowPaths.h"
#include "console/showfile/ShowSections.h"
#include "platform/TextCodec.h"

namespace device_show {

// Output offsets (0-based, within the device) of the two fixtures of the library.
enum ParOutput { PAR_DIMMER = 0, PAR_RED, PAR_GREEN, PAR_BLUE };
enum SpotOutput {
    SPOT_DIMMER = 0,
    SPOT_PAN,
    SPOT_PAN_FINE,
    SPOT_TILT,
    SPOT_TILT_FINE,
    SPOT_COLOR,
    SPOT_GOBO,
    SPOT_ZOOM
};

inline void SetParameter(DeviceParameterRecord& p, uint8_t kind, uint32_t flags, uint8_t home = 0)
{
    std::memset(&p, 0, sizeof p);
    p.kind = kind;
    std::strncpy(p.name, ParameterKindTable[kind].name, sizeof p.name - 1);
    p.flags = flags;
    p.maxValue = 255;
    p.homeValue = home;
    p.family = ParameterKindTable[kind].family;
}

// A PAR: dimmer, red, green, blue.
inline DeviceTemplateRecord ParTemplate()
{
    DeviceTemplateRecord t{};
    std::strcpy(t.manufacturer, "Generic");
    std::strcpy(t.model, "PAR RGB");
    t.parameterCount = 4;
    SetParameter(t.parameters[PAR_DIMMER], 2, 0x105);
    SetParameter(t.parameters[PAR_RED], 4, 0x105);
    SetParameter(t.parameters[PAR_GREEN], 6, 0x105);
    SetParameter(t.parameters[PAR_BLUE], 8, 0x105);
    return t;
}

// A spot: dimmer, 16-bit pan and tilt (home at the middle), colour wheel, a gobo wheel that snaps
// (three sub-functions, home the first), zoom.
inline DeviceTemplateRecord SpotTemplate()
{
    DeviceTemplateRecord t{};
    std::strcpy(t.manufacturer, "Acme");
    std::strcpy(t.model, "Spot 575");
    t.parameterCount = 8;
    SetParameter(t.parameters[SPOT_DIMMER], 2, 0x105);
    SetParameter(t.parameters[SPOT_PAN], 48, 0x806, 128);
    SetParameter(t.parameters[SPOT_PAN_FINE], 49, 0x406);
    SetParameter(t.parameters[SPOT_TILT], 50, 0x806, 128);
    SetParameter(t.parameters[SPOT_TILT_FINE], 51, 0x406);
    SetParameter(t.parameters[SPOT_COLOR], 22, 0x106);
    SetParameter(t.parameters[SPOT_GOBO], 23, 0x10A);
    SetParameter(t.parameters[SPOT_ZOOM], 35, 0x105);
    DeviceParameterRecord& gobo = t.parameters[SPOT_GOBO];
    gobo.subFunctionCount = 3;
    const char* names[] = {"Open", "Stars", "Dots"};
    for (int k = 0; k < 3; ++k) {
        gobo.subFunctionValues[k] = static_cast<uint8_t>(k * 40);
        std::strcpy(gobo.subFunctionNames[k], names[k]);
    }
    return t;
}

class DeviceShowBuilder {
public:
    // An empty show on its own table areas, with a library holding the PAR and the spot.
    DeviceShowBuilder()
    {
        if (!AllocateShowTableAreas(m_areas))
            return;
        InitShowObject(&show);
        CreateEmptyShow(show, m_areas, nullptr, "fixture");
        PatchOneToOne(show);
        InitDeviceTemplateLibrary(library, m_areas.deviceTemplates, "", "fixture");
        AddDeviceTemplate(library, ParTemplate());
        AddDeviceTemplate(library, SpotTemplate());
        SortDeviceTemplateLibrary(library);
        m_ready = true;
    }
    ~DeviceShowBuilder() { FreeShowTableAreas(m_areas); }
    DeviceShowBuilder(const DeviceShowBuilder&) = delete;
    DeviceShowBuilder& operator=(const DeviceShowBuilder&) = delete;

    bool Ready() const { return m_ready; }

    // The library template of these names, or null.
    const DeviceTemplateRecord* Template(const char* model) const
    {
        for (int i = 0; i < library.templateCount; ++i)
            if (std::strcmp(library.templates[i].model, model) == 0)
                return &library.templates[i];
        return nullptr;
    }

    // Patches the template on console channel (1-based) at DMX output firstOutput (1-based) of
    // universe 0, one output per parameter, as the device addressing does.
    bool Patch(int channel, const char* model, int firstOutput)
    {
        const DeviceTemplateRecord* t = Template(model);
        if (!t || channel < 1 || channel > CONSOLE_CHANNELS)
            return false;
        ShowDeviceRecord& device = show.devices[channel - 1];
        std::memset(&device, 0, sizeof device);
        device.channel = channel;
        std::memcpy(&device.deviceTemplate, t, sizeof *t);
        device.universe = 0;
        for (int p = 0; p < t->parameterCount; ++p)
            device.addresses[p] = static_cast<uint16_t>(firstOutput - 1 + p);
        return true;
    }

    // Appends cue number (the cue list and the device-cue list alike), both with time tenths: the
    // fade into it takes that time both ways (the cue before fades out in it too).
    DeviceCueRecord& AddCue(float number, int16_t time, bool withDeviceCue = true)
    {
        const int32_t count = show.cueCount.load();
        show.cues.load()[count - 1].defaultOutTime = time;
        if (withDeviceCue)
            show.deviceCues.load()[show.deviceCueCount.load() - 1].outTime = time;
        CueRecord& cue = show.cues.load()[count];
        std::memset(&cue, 0, sizeof cue);
        cue.number = number;
        cue.defaultInTime = time;
        show.cueCount.store(count + 1);
        DeviceCueRecord& deviceCue = show.deviceCues.load()[show.deviceCueCount.load()];
        if (!withDeviceCue)
            return m_scratch;
        std::memset(&deviceCue, 0, sizeof deviceCue);
        deviceCue.number = number;
        deviceCue.inTime = time;
        show.deviceCueCount.store(show.deviceCueCount.load() + 1);
        return deviceCue;
    }

    // Sets output (1-based) of a device cue; a 16-bit value goes on output and output + 1.
    static void SetLevel(DeviceCueRecord& cue, int output, int value, bool sixteenBit = false)
    {
        if (sixteenBit) {
            cue.levels[output - 1] = static_cast<uint8_t>(value >> 8);
            cue.levels[output] = static_cast<uint8_t>(value & 0xFF);
        } else {
            cue.levels[output - 1] = static_cast<uint8_t>(value);
        }
    }

    // A move table for the device on channel: points coarse pan values of pan(i), tilt(i).
    template <class PanFn, class TiltFn>
    int AddMove(int channel, const char* name, uint32_t flags, uint16_t time, int points, PanFn pan, TiltFn tilt)
    {
        MoveTableRecord& move = show.moveTables[show.moveTableCount];
        std::memset(&move, 0, sizeof move);
        move.channel = channel;
        std::strncpy(move.name, name, sizeof move.name - 1);
        move.flags = flags;
        move.time = time;
        move.pointCount = points;
        for (int i = 0; i < points; ++i) {
            move.pan[i] = static_cast<uint16_t>(pan(i));
            move.tilt[i] = static_cast<uint16_t>(tilt(i));
        }
        const ShowDeviceRecord& device = show.devices[channel - 1];
        move.panAddress = device.addresses[SPOT_PAN];
        move.tiltAddress = device.addresses[SPOT_TILT];
        return show.moveTableCount++;
    }

    // Links move index to the spot on channel in link slot of a device cue, as the mover link
    // dialog does.
    void Link(DeviceCueRecord& cue, int slot, int channel, int moveIndex, uint16_t moveTime, uint32_t linkFlags)
    {
        const ShowDeviceRecord& device = show.devices[channel - 1];
        DeviceCueMoverLink& link = cue.moverLinks[slot];
        std::memset(&link, 0, sizeof link);
        link.moveIndex = static_cast<uint16_t>(moveIndex);
        link.linkFlags = linkFlags;
        link.channel = channel;
        link.moveTime = moveTime;
        link.universe = device.universe;
        link.dimmerAddress = device.addresses[SPOT_DIMMER];
        link.panAddress = device.addresses[SPOT_PAN];
        link.tiltAddress = device.addresses[SPOT_TILT];
        link.panHome = device.deviceTemplate.parameters[SPOT_PAN].homeValue;
        link.tiltHome = device.deviceTemplate.parameters[SPOT_TILT].homeValue;
        cue.moverLinkCount = static_cast<int16_t>(std::max<int>(cue.moverLinkCount, slot + 1));
    }

    // Writes the show as folder/name.bvw; the path, or empty on failure.
    std::string Write(const std::string& folder, const std::string& name)
    {
        SetupFoldersNVX folders{};
        platform::CopyToField(folders.showsFolder, sizeof folders.showsFolder, platform::Utf8ToCp1252(folder));
        if (!BuildShowPaths(name, folders))
            return {};
        InitSysIdent(show, folders);
        return WriteShowFile(show, folders) == 1 ? folder + "/" + name + SHOW_FILE_EXTENSION : std::string();
    }

    ShowObject show;
    DeviceTemplateLibrary library;

private:
    ShowTableAreas m_areas{};
    DeviceCueRecord m_scratch{};
    bool m_ready = false;
};

// --- the dump ---

inline void Field(std::string& out, const char* name, long long value)
{
    out += name;
    out += '=';
    out += std::to_string(value);
    out += ' ';
}

inline void Text(std::string& out, const char* name, const char* field, std::size_t size)
{
    out += name;
    out += "=\"" + platform::FieldText(field, size) + "\" ";
}

// "DmxDevices": every patched device with its template, addresses and palette choice.
inline std::string DumpDmxDevices(const ShowObject& show)
{
    std::string out;
    for (int c = 0; c < show.deviceCount && show.devices; ++c) {
        const ShowDeviceRecord& d = show.devices[c];
        if (d.channel == 0)
            continue;
        const DeviceTemplateRecord& t = d.deviceTemplate;
        Field(out, "device", c);
        Field(out, "channel", d.channel);
        Text(out, "manufacturer", t.manufacturer, sizeof t.manufacturer);
        Text(out, "model", t.model, sizeof t.model);
        Field(out, "parameterCount", t.parameterCount);
        Field(out, "paletteChoice", d.paletteChoice);
        Field(out, "universe", d.universe);
        out += '\n';
        for (int p = 0; p < DEVICE_MAX_PARAMETERS; ++p) {
            const DeviceParameterRecord& r = t.parameters[p];
            if (p >= t.parameterCount && r.kind == 0 && d.addresses[p] == 0)
                continue;
            Field(out, "  parameter", p);
            Field(out, "address", d.addresses[p]);
            Field(out, "kind", r.kind);
            Text(out, "name", r.name, sizeof r.name);
            Field(out, "flags", r.flags);
            Field(out, "min", r.minValue);
            Field(out, "max", r.maxValue);
            Field(out, "home", r.homeValue);
            Field(out, "family", r.family);
            Field(out, "subFunctions", r.subFunctionCount);
            for (int k = 0; k < r.subFunctionCount && k < DEVICE_MAX_SUBFUNCTIONS; ++k) {
                Field(out, "value", r.subFunctionValues[k]);
                Text(out, "sub", r.subFunctionNames[k], sizeof r.subFunctionNames[k]);
            }
            out += '\n';
        }
    }
    return out;
}

// "DeviceCues": every device cue, its levels and times where they are not zero, its links.
inline std::string DumpDeviceCues(ShowObject& show)
{
    std::string out;
    const DeviceCueRecord* cues = show.deviceCues.load();
    for (int i = 0; cues && i < show.deviceCueCount.load(); ++i) {
        const DeviceCueRecord& c = cues[i];
        char number[32];
        std::snprintf(number, sizeof number, "%.1f", c.number);
        out += "deviceCue " + std::to_string(i) + " number=" + number + " ";
        Text(out, "name", c.name, sizeof c.name);
        Field(out, "in", c.inTime);
        Field(out, "out", c.outTime);
        Field(out, "inDelay", c.inDelay);
        Field(out, "outDelay", c.outDelay);
        Field(out, "wait", c.waitTime);
        Field(out, "link", static_cast<long long>(c.link * 10));
        Field(out, "moverLinkCount", c.moverLinkCount);
        Field(out, "moveInBlackUsed", c.moveInBlackUsed);
        Field(out, "recordMode", c.recordMode);
        out += '\n';
        for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
            if (c.levels[k] || c.inTimes[k] || c.outTimes[k] || c.inDelays[k] || c.outDelays[k]) {
                Field(out, "  output", k);
                Field(out, "level", c.levels[k]);
                Field(out, "in", c.inTimes[k]);
                Field(out, "out", c.outTimes[k]);
                Field(out, "inDelay", c.inDelays[k]);
                Field(out, "outDelay", c.outDelays[k]);
                out += '\n';
            }
        }
        for (int k = 0; k < CONSOLE_CHANNELS; ++k)
            if (c.moveInBlack[k])
                Field(out, "  moveInBlack", k);
        for (int l = 0; l < DEVICE_CUE_MOVER_LINKS; ++l) {
            const DeviceCueMoverLink& m = c.moverLinks[l];
            if (m.channel == 0)
                continue;
            Field(out, "  link", l);
            Field(out, "move", m.moveIndex);
            Field(out, "flags", m.linkFlags);
            Field(out, "channel", m.channel);
            Field(out, "time", m.moveTime);
            Field(out, "universe", m.universe);
            Field(out, "dimmer", m.dimmerAddress);
            Field(out, "dimmer16", m.dimmerIs16Bit);
            Field(out, "pan", m.panAddress);
            Field(out, "tilt", m.tiltAddress);
            Field(out, "homes", m.panHome << 24 | m.panFineHome << 16 | m.tiltHome << 8 | m.tiltFineHome);
            out += '\n';
        }
    }
    return out;
}

// "DeviceMoveTable": every move table with its points.
inline std::string DumpDeviceMoveTable(const ShowObject& show)
{
    std::string out;
    for (int i = 0; show.moveTables && i < show.moveTableCount; ++i) {
        const MoveTableRecord& m = show.moveTables[i];
        Field(out, "move", i);
        Field(out, "channel", m.channel);
        Text(out, "name", m.name, sizeof m.name);
        Field(out, "flags", m.flags);
        Field(out, "time", m.time);
        Field(out, "points", m.pointCount);
        Field(out, "panUniverse", m.panUniverse);
        Field(out, "panAddress", m.panAddress);
        Field(out, "tiltUniverse", m.tiltUniverse);
        Field(out, "tiltAddress", m.tiltAddress);
        for (int p = 0; p < m.pointCount && p < MOVE_TABLE_MAX_POINTS; ++p)
            out += std::to_string(m.pan[p]) + "/" + std::to_string(m.tilt[p]) + " ";
        out += '\n';
    }
    return out;
}

}  // namespace device_show
