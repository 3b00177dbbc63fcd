// Types and variables: type names, Type_Info, the is_var_ tests, clone and
// script-defined type conversions.
#include <stdexcept>

#include "admin/script/LibSupport.h"

namespace vnx::script {

namespace {

Value typeInfo(const TypeDesc* t, bool isConst = false) {
    return freshOf(TypeInfoData{t, isConst});
}

const TypeDesc* infoOf(const Value& v) {
    return v.get<TypeInfoData>().type;
}

bool isReference(const Value& v) {
    // A value counts as a reference when its own flag says so or when it holds a host pointer.
    return v->isReference || (v.is<HostData>() && v.get<HostData>().isPointer);
}

}  // namespace

bool isType(Interp& in, const Value& v, const std::string& name) {
    // A script object's class name is checked first, then the type's own name, then whether the
    // name is an alias that resolves to the same type descriptor. Example: an object whose class
    // name is "Point" passes is_type(o, "Point").
    if (v.is<DynObject>() && v.get<DynObject>().typeName == name)
        return true;
    const TypeDesc* t = in.typeOf(v);
    return t->name == name || in.types.find(name) == t;
}

void installTypeLibrary(Lib& lib) {
    Interp& in = lib.in;
    lib.add("type_name", {lib.any},
            [](Interp& in, const Args& a) { return freshOf(in.typeName(a[0])); });
    lib.add("is_type", {lib.any, lib.str},
            [](Interp& in, const Args& a) { return Value::boolean(isType(in, a[0], str(a[1]))); });
    // Against a Type_Info the comparison ignores constness, like bare_equal.
    lib.add("is_type", {lib.any, lib.typeInfo}, [](Interp& in, const Args& a) {
        return Value::boolean(in.typeOf(a[0]) == infoOf(a[1]));
    });
    lib.add("get_type_info", {lib.any},
            [](Interp& in, const Args& a) { return typeInfo(in.typeOf(a[0]), a[0].isConst()); });
    lib.add("type", {lib.str}, [](Interp& in, const Args& a) {
        const TypeDesc* t = in.types.find(str(a[0]));
        // An unknown name throws range_error rather than returning a void or undefined type.
        if (!t)
            throw std::range_error("Type Not Known");
        return typeInfo(t);
    });
    lib.add("name", {lib.typeInfo},
            [](Interp&, const Args& a) { return freshOf(std::string(infoOf(a[0])->name)); });
    lib.add("bare_equal", {lib.typeInfo, lib.typeInfo},
            [](Interp&, const Args& a) { return Value::boolean(infoOf(a[0]) == infoOf(a[1])); });
    // Both the type and constness must match. Example: a const and a non-const Type_Info of the
    // same type give bare_equal true, == false, and != true.
    lib.add("==", {lib.typeInfo, lib.typeInfo}, [](Interp&, const Args& a) {
        return Value::boolean(infoOf(a[0]) == infoOf(a[1]) &&
                              a[0].get<TypeInfoData>().isConst == a[1].get<TypeInfoData>().isConst);
    });
    lib.add("!=", {lib.typeInfo, lib.typeInfo}, [](Interp&, const Args& a) {
        return Value::boolean(infoOf(a[0]) != infoOf(a[1]) ||
                              a[0].get<TypeInfoData>().isConst != a[1].get<TypeInfoData>().isConst);
    });
    lib.add("is_type_const", {lib.typeInfo}, [](Interp&, const Args& a) {
        return Value::boolean(a[0].get<TypeInfoData>().isConst);
    });
    lib.add("is_type_void", {lib.typeInfo}, [](Interp&, const Args& a) {
        return Value::boolean(infoOf(a[0])->kind == TypeKind::Void);
    });
    lib.add("is_type_undef", {lib.typeInfo}, [](Interp&, const Args& a) {
        return Value::boolean(infoOf(a[0])->kind == TypeKind::Undefined);
    });
    lib.add("is_type_arithmetic", {lib.typeInfo}, [](Interp&, const Args& a) {
        return Value::boolean(infoOf(a[0])->kind == TypeKind::Number);
    });
    // These two tests give false for every type.
    lib.add("is_type_pointer", {lib.typeInfo},
            [](Interp&, const Args&) { return Value::boolean(false); });
    lib.add("is_type_reference", {lib.typeInfo},
            [](Interp&, const Args&) { return Value::boolean(false); });
    for (const char* cppName : {"cpp_name", "cpp_bare_name"}) {
        lib.add(cppName, {lib.typeInfo}, [](Interp&, const Args& a) {
            const TypeDesc* t = infoOf(a[0]);
            // Types with C++ information give that type's name, others give the script name; both
            // registered names share this implementation and return the same text.
            return freshOf(std::string(t->cpp ? t->cpp->name() : t->name));
        });
    }
    // One constant is defined per registered type name: a name X gets X_type, holding a non-const
    // Type_Info for that type.
    for (const auto& [name, type] : in.types.names())
        in.constant(name + "_type", typeInfo(type));

    lib.add("is_var_undef", {lib.any},
            [](Interp&, const Args& a) { return Value::boolean(a[0].isUndefined()); });
    // A value without an object behind it: undefined, void, a null host pointer.
    lib.add("is_var_null", {lib.any}, [](Interp&, const Args& a) {
        const Value& v = a[0];
        // A host value counts as null only when its stored pointer is null; a host value with a
        // live pointer does not.
        return Value::boolean(v.isUndefined() || v.isVoid() ||
                              (v.is<HostData>() && v.get<HostData>().ptr == nullptr));
    });
    lib.add("is_var_const", {lib.any},
            [](Interp&, const Args& a) { return Value::boolean(a[0].isConst()); });
    // Every value is either a reference to an object held elsewhere or a
    // pointer to its own object (literals, results, containers included).
    lib.add("is_var_pointer", {lib.any},
            [](Interp&, const Args& a) { return Value::boolean(!isReference(a[0])); });
    lib.add("is_var_reference", {lib.any},
            [](Interp&, const Args& a) { return Value::boolean(isReference(a[0])); });
    lib.add("is_var_return_value", {lib.any},
            [](Interp&, const Args& a) { return Value::boolean(a[0].isReturn()); });
    lib.add("reset_var_return_value", {lib.any}, [](Interp&, const Args& a) {
        // Once the flag is cleared, a later `var x = ...` copies the value instead of taking it
        // over.
        a[0]->isReturn = false;
        return Value::voidValue();
    });
    // The clone is marked fresh, so assigning it to a new variable takes it over without a second
    // copy.
    lib.add("clone", {lib.any}, [](Interp&, const Args& a) { return fresh(cloneValue(a[0])); });

    lib.add("add_type_conversion", {lib.typeInfo, lib.typeInfo, lib.fn},
            [](Interp& in, const Args& a) {
                // Conversions are keyed by the ordered pair of the two Type_Info arguments, so
                // registering the same pair again replaces the earlier function.
                in.userConversions[{infoOf(a[0]), infoOf(a[1])}] = a[2].get<FunctionPtr>();
                return Value::voidValue();
            });
}

}  // namespace vnx::script
