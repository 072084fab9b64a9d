/*
 * Hands the device template library two plain function pointers, warning box first.
 */
#include "console/prompts/DeviceTemplateMessages.h"

#include "console/prompts/PanelkitLink.h"

DeviceTemplateBoxes PanelkitTemplateBoxes()
{
    return DeviceTemplateBoxes{&PanelkitWarnBox, &PanelkitErrorBox};
}
