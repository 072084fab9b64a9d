#pragma once
// Where dialogs, bitmaps and icons come from: a screen pack (a shared library loaded at run time)
// or a library's own built-in table. A module answers by identifier; pictures are rendered on request.
#include "ui/DialogTemplate.h"

#include <wx/bitmap.h>
#include <wx/icon.h>

#include <string>
#include <vector>

namespace ui {

enum class ImageKind : int { Bitmap = 0, Icon = 1 };

class ResourceSource {
public:
    virtual ~ResourceSource() = default;
    virtual const DialogTemplate* FindTemplate(int id) const = 0;
    virtual bool GetImageInfo(ImageKind kind, int id, ImageInfo& info) const = 0;
    // Fills width x height RGBA pixels (4 bytes each, rows top to bottom).
    virtual bool RenderImage(ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const = 0;
};

// Builds the picture of a resource; an invalid bitmap when the module does not hold it.
wxBitmap LoadBitmapResource(const ResourceSource& source, int id);
wxIcon LoadIconResource(const ResourceSource& source, int id);
// The RGBA pixels and size of a resource; empty when the module does not hold it.
std::vector<uint8_t> RenderImagePixels(const ResourceSource& source, ImageKind kind, int id, ImageInfo& info);

// The C interface every resource library exports (screen packs carry these beside
// FACEPACK_GetResourceIDs). Kept C so the packs link no toolkit code.
extern "C" {
using FindTemplateFn = const DialogTemplate* (*)(int id);
using GetImageInfoFn = int (*)(int kind, int id, ImageInfo* info);
using RenderImageFn = int (*)(int kind, int id, uint8_t* rgba, std::size_t bytes);
using AttachFn = int (*)();
using DetachFn = void (*)();
}

// A resource library loaded with dlopen. Load runs its attach step and refuses the library when that
// fails (the screen packs refuse to load twice into one process).
class ResourceModule : public ResourceSource {
public:
    ResourceModule() = default;
    ~ResourceModule() override;
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;

    bool Load(const std::string& path);
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }
    const std::string& Error() const { return m_error; }
    // Any other export of the library, by name (null when absent).
    void* Symbol(const char* name) const;
    // An export as a function pointer of the caller's type; false when absent, and then (with an
    // error string) "<library> has no export <name>".
    template <class Fn> bool FindExport(const char* library, const char* name, Fn& out, std::string* error) const
    {
        out = reinterpret_cast<Fn>(Symbol(name));
        if (!out && error)
            *error = std::string(library) + " has no export " + name;
        return out != nullptr;
    }
    void* NativeHandle() const { return m_handle; }

    const DialogTemplate* FindTemplate(int id) const override;
    bool GetImageInfo(ImageKind kind, int id, ImageInfo& info) const override;
    bool RenderImage(ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const override;

private:
    void* m_handle = nullptr;
    FindTemplateFn m_findTemplate = nullptr;
    GetImageInfoFn m_getImageInfo = nullptr;
    RenderImageFn m_renderImage = nullptr;
    DetachFn m_detach = nullptr;
    std::string m_error;
};

}  // namespace ui
