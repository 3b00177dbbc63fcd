// Script objects (Dynamic_Object): attributes, explicit mode and the
// built-in method_missing that reads or creates an attribute.
#include "admin/script/LibSupport.h"

namespace vnx::script {

namespace {

DynObject& objOf(const Value& v) {
    return v.get<DynObject>();
}

// Looks the name up and, when it is absent, inserts it as undefined and grows the object's memory
// charge by that entry's size. Reading an unknown name therefore adds it to the object, so
// get_attr and [] change the object they read.
Value attribute(const Value& object, const std::string& name) {
    DynObject& o = objOf(object);
    auto it = o.attrs.find(name);
    if (it == o.attrs.end()) {
        it = o.attrs.emplace(name, Value::undefined()).first;
        memory::grow(object, memory::entryBytes(name));
    }
    return it->second;
}

}  // namespace

void installObjectLibrary(Lib& lib) {
    lib.add("Dynamic_Object", {}, [](Interp&, const Args&) { return freshOf(DynObject{}); });
    lib.add("Dynamic_Object", {lib.str},
            [](Interp&, const Args& a) { return freshOf(DynObject{str(a[0])}); });
    lib.add("get_type_name", {lib.dyn},
            [](Interp&, const Args& a) { return freshOf(std::string(objOf(a[0]).typeName)); });
    lib.add("get_attrs", {lib.dyn},
            [](Interp&, const Args& a) { return freshOf(MapData(objOf(a[0]).attrs)); });
    lib.add("has_attr", {lib.dyn, lib.str}, [](Interp&, const Args& a) {
        return Value::boolean(objOf(a[0]).attrs.count(str(a[1])) != 0);
    });
    // Both names share one implementation, so indexing with [] creates a missing attribute exactly
    // as get_attr does.
    for (const char* name : {"get_attr", "[]"}) {
        lib.add(name, {lib.dyn, lib.str},
                [](Interp&, const Args& a) { return attribute(a[0], str(a[1])); });
    }
    // Only the flag changes; attributes that already exist stay, and explicit mode still resolves
    // them.
    lib.add("set_explicit", {lib.dyn, lib.boolean}, [](Interp&, const Args& a) {
        objOf(a[0]).isExplicit = a[1].get<bool>();
        return Value::voidValue();
    });
    lib.add("is_explicit", {lib.dyn},
            [](Interp&, const Args& a) { return Value::boolean(objOf(a[0]).isExplicit); });
    lib.add("method_missing", {lib.dyn, lib.str}, [](Interp&, const Args& a) {
        DynObject& o = objOf(a[0]);
        // In explicit mode only names already present resolve; otherwise an unknown name is
        // created as undefined, like get_attr.
        if (o.isExplicit && !o.attrs.count(str(a[1]))) {
            throw EvalError("option explicit set and parameter '" + str(a[1]) + "' does not exist");
        }
        return attribute(a[0], str(a[1]));
    });
}

}  // namespace vnx::script
