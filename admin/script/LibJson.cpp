// to_json / from_json.
#include "admin/script/Json.h"
#include "admin/script/LibSupport.h"

namespace vnx::script {

// Thin wrappers over `toJson` and `fromJson`; the parsed result is passed through `fresh` before
// it is returned.
void installJsonLibrary(Lib& lib) {
    lib.add("to_json", {lib.any}, [](Interp&, const Args& a) { return freshOf(toJson(a[0])); });
    lib.add("from_json", {lib.str},
            [](Interp&, const Args& a) { return fresh(fromJson(str(a[0]))); });
}

}  // namespace vnx::script
