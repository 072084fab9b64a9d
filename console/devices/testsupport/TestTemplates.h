#pragma once
// Templates and the library's boxes for the tests of the template files: a small moving light
// built field by field, and boxes that keep each message as Panelkit reports it in test mode
// ("box:<kind>:<text>", line breaks as \n). Test-only.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/devices/DeviceTemplates.h"

// The program version text the tests' libraries and files carry.
inline constexpr char TEST_TEMPLATE_VERSION[] = "4.3.5.1";

// A wash: dimmer, 16-bit pan, and a colour wheel of two sub-functions whose home is the second.
inline DeviceTemplateRecord TestWash(const char* manufacturer, const char* model)
{
    DeviceTemplateRecord t{};
    std::snprintf(t.manufacturer, sizeof t.manufacturer, "%s", manufacturer);
    std::snprintf(t.model, sizeof t.model, "%s", model);
    const uint8_t kinds[] = {PARAM_KIND_DIMMER, PARAM_KIND_PAN, PARAM_KIND_PAN_FINE, 22};
    const uint32_t flags[] = {0x105, 0x806, 0x406, 0x10A};
    t.parameterCount = 4;
    for (int i = 0; i < 4; ++i) {
        DeviceParameterRecord& p = t.parameters[i];
        p.kind = kinds[i];
        std::snprintf(p.name, sizeof p.name, "%s", ParameterKindTable[kinds[i]].name);
        p.flags = flags[i];
        p.maxValue = 255;
        p.family = ParameterKindTable[kinds[i]].family;
    }
    DeviceParameterRecord& wheel = t.parameters[3];
    wheel.subFunctionCount = 2;
    std::snprintf(wheel.subFunctionNames[0], sizeof wheel.subFunctionNames[0], "Open");
    std::snprintf(wheel.subFunctionNames[1], sizeof wheel.subFunctionNames[1], "Red");
    wheel.subFunctionValues[1] = 20;
    wheel.flags |= 1u << DEVPARAM_HOME_SUBFUNCTION_SHIFT;
    return t;
}

struct TestTemplateBoxes {
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static std::string Line(const char* kind, const char* text)
    {
        std::string line = std::string("box:") + kind + ":";
        for (const char* p = text; *p; ++p)
            line += *p == '\n' ? std::string("\\n") : std::string(1, *p);
        return line;
    }
    static int Warn(const char* text)
    {
        Lines().push_back(Line("warn", text));
        return 1;
    }
    static int Error(const char* text)
    {
        Lines().push_back(Line("error", text));
        return 1;
    }
    static DeviceTemplateBoxes Boxes() { return {&Warn, &Error}; }
};
