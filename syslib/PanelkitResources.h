#pragma once
// The library's own dialogs and pictures: the message box, tip, warning window and mask layer
// templates of every screen-size class, the box signs, the warning sign and the small class icon.
// Their ids (IDD_MESSAGEBOX[class], IDC_BOX_TEXT, IDB_WARNING_SIGN[class]...) are named in
// syslib/PanelkitIds.h, generated from syslib/Panelkit.ids with the templates themselves.
#include "syslib/PanelkitIds.h"
#include "ui/ResourceModule.h"

namespace panelkit {

// The window class of the box and warning templates, registered while a class's box resources are loaded.
constexpr const char* kBoxClassName = "QZDC_MESSAGEBOXDLGCLASS";
// Kind colours (0x00BBGGRR) by colour slot: default, warning, error, question, silver. A box sign is
// drawn in its slot's colour, and the box frame painted with it.
constexpr uint32_t kKindColours[5] = {0xFF9080, 0x00C0D0, 0x0000E8, 0x00A800, 0xC0C0C0};

// Box sign bitmaps by class and kind low part 0 to 7 (0 the plain black square).
extern const int BoxImageTable[4][8];
// Square side of the box signs in pixels for each class.
constexpr int BoxSignSize(int sizeClass)
{
    return 48 + 6 * sizeClass;
}

// Square side of the network picture of the adapter information dialog for each class.
constexpr int NetworkPictureSize(int sizeClass)
{
    return 96 + 8 * sizeClass;
}

class PanelkitResources : public ui::ResourceSource {
public:
    const ui::DialogTemplate* FindTemplate(int id) const override;
    bool GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const override;
    bool RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const override;
};

const PanelkitResources& Resources();

}  // namespace panelkit
