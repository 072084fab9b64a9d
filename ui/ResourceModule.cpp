/*
 * Wraps a library opened with dlopen as a source of templates and pictures, and converts the raw
 * pixels of any source into toolkit bitmaps and icons. Load resolves the entry points once;
 * lookups go through the stored pointers and answer null or false where one is unset, so they can
 * be called with nothing loaded. For a picture, the size is asked first, then a buffer of that
 * size is handed over to be filled.
 */
#include "ui/ResourceModule.h"

#include "ui/PostQueue.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/thread.h>

#include <dlfcn.h>

#include <cstring>

namespace ui {

std::vector<uint8_t> RenderImagePixels(const ResourceSource& source, ImageKind kind, int id, ImageInfo& info)
{
    // The limit keeps the buffer at 8192 x 8192 x 4 bytes, 256 MiB, at most. On failure info may
    // already be filled in, so callers test the returned vector instead.
    if (!source.GetImageInfo(kind, id, info) || info.width <= 0 || info.height <= 0 || info.width > 8192 ||
        info.height > 8192)
        return {};
    std::vector<uint8_t> rgba(std::size_t(info.width) * info.height * 4);
    if (!source.RenderImage(kind, id, rgba.data(), rgba.size()))
        return {};
    return rgba;
}

namespace {

wxImage ToImage(const std::vector<uint8_t>& rgba, const ImageInfo& info, bool withAlpha)
{
    wxImage image(info.width, info.height, false);
    unsigned char* rgb = image.GetData();
    std::size_t n = std::size_t(info.width) * info.height;
    if (withAlpha)
        image.SetAlpha();
    unsigned char* alpha = withAlpha ? image.GetAlpha() : nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        // The image keeps colour and alpha in separate planes: pixel 2 reads bytes 8 to 11 and
        // writes rgb 6 to 8 and alpha 2.
        rgb[i * 3 + 0] = rgba[i * 4 + 0];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
        if (alpha)
            alpha[i] = rgba[i * 4 + 3];
    }
    return image;
}

}  // namespace

wxBitmap LoadBitmapResource(const ResourceSource& source, int id)
{
    ImageInfo info{};
    auto rgba = RenderImagePixels(source, ImageKind::Bitmap, id, info);
    if (rgba.empty())
        return wxBitmap();
    // The fourth byte counts as alpha only for a 32-bit source; at other depths the bitmap is
    // opaque.
    return wxBitmap(ToImage(rgba, info, info.bitsPerPixel == 32));
}

wxIcon LoadIconResource(const ResourceSource& source, int id)
{
    ImageInfo info{};
    auto rgba = RenderImagePixels(source, ImageKind::Icon, id, info);
    if (rgba.empty())
        return wxIcon();
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(ToImage(rgba, info, true)));
    return icon;
}

ResourceModule::~ResourceModule()
{
    Unload();
}

bool ResourceModule::Load(const std::string& path)
{
    // The old library goes first, so a failed load leaves the module empty.
    Unload();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        m_error = "cannot load resource library " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    auto attach = reinterpret_cast<AttachFn>(dlsym(handle, "RESMOD_Attach"));
    // The attach export is optional. After a refusal m_handle is still null, so the library is
    // closed here and its detach is never run.
    if (attach && attach() == 0) {
        m_error = "resource library " + path + " refused to attach";
        dlclose(handle);
        return false;
    }
    m_handle = handle;
    m_findTemplate = reinterpret_cast<FindTemplateFn>(dlsym(handle, "RESMOD_FindTemplate"));
    m_getImageInfo = reinterpret_cast<GetImageInfoFn>(dlsym(handle, "RESMOD_GetImageInfo"));
    m_renderImage = reinterpret_cast<RenderImageFn>(dlsym(handle, "RESMOD_RenderImage"));
    m_detach = reinterpret_cast<DetachFn>(dlsym(handle, "RESMOD_Detach"));
    m_error.clear();
    return true;
}

void ResourceModule::Unload()
{
    if (!m_handle)
        return;
    if (m_detach)
        m_detach();
    // Windows the library destroyed wait for idle time to be deleted; their code must still be
    // mapped then, so finish them before the library goes.
    if (wxAppConsole* app = wxAppConsole::GetInstance(); app && wxIsMainThread()) {
        // Posts run first, so that events they queue are handled by the calls below.
        detail::DispatchPosts();
        app->ProcessPendingEvents();
        app->ProcessIdle();
    }
    dlclose(m_handle);
    m_handle = nullptr;
    m_findTemplate = nullptr;
    m_getImageInfo = nullptr;
    m_renderImage = nullptr;
    m_detach = nullptr;
}

void* ResourceModule::Symbol(const char* name) const
{
    // On Linux a null handle makes dlsym search the whole program, hence the check.
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

const DialogTemplate* ResourceModule::FindTemplate(int id) const
{
    return m_findTemplate ? m_findTemplate(id) : nullptr;
}

bool ResourceModule::GetImageInfo(ImageKind kind, int id, ImageInfo& info) const
{
    return m_getImageInfo && m_getImageInfo(int(kind), id, &info) == 1;
}

bool ResourceModule::RenderImage(ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const
{
    return m_renderImage && m_renderImage(int(kind), id, rgba, bytes) == 1;
}

}  // namespace ui
