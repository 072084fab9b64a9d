#pragma once
// The templates as the library holds them: Windows-1252 byte arrays made at build time from the
// text files under cuetext/templates (by cueforge_templates), one per resource number.
#include <cstddef>
#include <cstdint>

namespace cueforge {

struct TemplateText {
    const char* data = nullptr;  // null: no such resource
    std::size_t size = 0;
};

struct TemplateResource {
    int resource;
    const char* data;
    std::size_t size;
};

// Generated: every resource of the table, in resource order.
extern const TemplateResource TEMPLATE_RESOURCES[];
extern const int TEMPLATE_RESOURCE_COUNT;

// The bytes of one template resource (101 to 138); none for any other number.
TemplateText LoadTemplateText(int resource);

}  // namespace cueforge
