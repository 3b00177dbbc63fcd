#include <string>

#include "core/EmbeddedResources.h"
#include "core/Language.h"

wxString getResource(const wxString& name) {
    size_t count = 0;
    const vnx::resources::EmbeddedResource* table = vnx::resources::embeddedResources(&count);
    for (size_t i = 0; i < count; ++i) {
        if (name != table[i].name)
            continue;
        const auto* bytes = reinterpret_cast<const char*>(table[i].data);
        if (name == "language.txt")
            return wxString::FromUTF8(bytes, table[i].size);
        // One character per byte (ISO-8859-1), so the bytes come back exactly
        // when converted again; zero bytes of images are kept.
        std::wstring text(table[i].size, L'\0');
        for (size_t j = 0; j < table[i].size; ++j)
            text[j] = table[i].data[j];
        return wxString(text);
    }
    return wxString();
}
