#pragma once
// What the template library dialog does to the library and to a parameter's sub-functions, without
// windows: the replacement of a library template (Modify, Rename) with the checks of the one door
// templates enter by, the deletion, the re-sort that keeps a template selected under its names,
// and the sub-function list's additions and deletions with the home sub-function kept inside it.
// The dialog shows the results; every message goes through the library's boxes.
#include <string>

#include "console/devices/DeviceTemplates.h"

// The dialog's messages; texts in Windows-1252.
inline constexpr char DEVICE_TEMPLATE_NAME_USED[] = "\nNom de Device d\xE9j\xE0 utilis\xE9.";
inline constexpr char DEVICE_TEMPLATE_BAD_FIELDS[] = "\nParam\xE8tres invalides.";
inline constexpr char DEVICE_TEMPLATE_MODIFY_ERROR[] = "Erreur.\nModification de Device Template.";
inline constexpr char DEVICE_TEMPLATE_DELETE_ERROR[] = "Erreur.\nSuppression de Device Template.";

// Modify: the working template replaces the library template at index, its texts terminated. It
// must have names and a parameter count ("\nParamètres invalides."), pass every check an added
// template passes (that check's message; the first invalid parameter in invalidIndex for a bad
// list), and index must name a library template ("Erreur.\nModification de Device Template.").
// 1 when replaced, else 0 and the library unchanged. The caller re-sorts.
int ReplaceDeviceTemplate(DeviceTemplateLibrary& library, int index, const DeviceTemplateRecord& working,
                          int* invalidIndex = nullptr);
// Rename: when the new pair names a library template, "\nNom de Device déjà utilisé." and 0 with
// working unchanged; otherwise working takes the names and replaces the template at index as
// Modify does.
int RenameDeviceTemplate(DeviceTemplateLibrary& library, int index, DeviceTemplateRecord& working,
                         const char* manufacturer, const char* model, int* invalidIndex = nullptr);
// Delete: the templates after index move down, the freed last slot is zeroed. An empty library or
// an index outside it: "Erreur.\nSuppression de Device Template." and 0.
int DeleteDeviceTemplate(DeviceTemplateLibrary& library, int index);
// The re-sort after a command: the "%s < %s" text of the template at selected is remembered, the
// library sorted, and the index of the last template whose text equals it, letter case ignored,
// returned (0 when none does, -1 for an empty library).
int ResortDeviceTemplateLibrary(DeviceTemplateLibrary& library, int selected);

// The status line: "Local Library Modified :    %s    -    %d devices" with the last write time
// as "%s  @  %s" (the user's short date and 24-hour time), or nothing for a time all zero.
std::string TemplateLibraryStatusText(const DeviceTemplateLibrary& library);

// The home sub-function of a parameter (bits 24 to 31 of its flags).
int HomeSubFunctionOf(const DeviceParameterRecord& p);
void SetHomeSubFunction(DeviceParameterRecord& p, int row);
// Appends an empty sub-function; 0 when the parameter holds 96 already, else 1.
int AddSubFunction(DeviceParameterRecord& p);
// Removes the sub-function at row: the values and names after it move up and the freed last slot is
// cleared. The home keeps its number while it still names a sub-function; one left at or past the
// new count goes to 0, so the template stays one the library takes.
void DeleteSubFunction(DeviceParameterRecord& p, int row);
