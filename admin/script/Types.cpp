/*
 * Builds and owns every type descriptor the script knows about. Each descriptor lives in all_ as a
 * unique_ptr, so the pointers handed out stay valid for the registry's lifetime. byName_ maps
 * names, aliases included, to descriptors, and host_ maps C++ types to descriptors created on
 * first use. conversions_ is keyed by (from, to) pairs, and derivesFrom follows the parent links
 * set for exception types.
 */
#include "admin/script/Types.h"

#include <cxxabi.h>

#include <cstdlib>

namespace vnx::script {

namespace {
// __cxa_demangle returns a malloc'd buffer or null; on failure the mangled name is kept, and
// std::free(nullptr) does nothing.
std::string demangled(const std::type_info& t) {
    int status = 0;
    char* text = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && text ? text : t.name();
    std::free(text);
    return name;
}
}  // namespace

TypeDesc* TypeRegistry::make(const std::string& name, TypeKind kind) {
    all_.push_back(std::make_unique<TypeDesc>());
    TypeDesc* t = all_.back().get();
    t->name = name;
    t->kind = kind;
    // A later make, alias or addHostType with the same name overwrites this entry, but the
    // descriptor stays owned by all_.
    byName_[name] = t;
    return t;
}

void TypeRegistry::alias(const std::string& name, const TypeDesc* t) {
    byName_[name] = t;
}

TypeRegistry::TypeRegistry() {
    undefined_ = make("", TypeKind::Undefined);
    // The undefined descriptor is kept out of byName_, so it is reachable only through
    // undefinedType().
    byName_.erase("");
    void_ = make("void", TypeKind::Void);
    bool_ = make("bool", TypeKind::Bool);
    string_ = make("string", TypeKind::String);
    vector_ = make("Vector", TypeKind::Vector);
    map_ = make("Map", TypeKind::Map);
    pair_ = make("Pair", TypeKind::Pair);
    mapPair_ = make("Map_Pair", TypeKind::MapPair);
    function_ = make("Function", TypeKind::Function);
    dynamic_ = make("Dynamic_Object", TypeKind::Dynamic);
    typeInfo_ = make("Type_Info", TypeKind::TypeInfo);
    placeholder_ = make("Placeholder_Object", TypeKind::Placeholder);
    make("Object", TypeKind::Host);
    make("Number", TypeKind::Host);
    vectorRange_ = make("Vector_Range", TypeKind::Range);
    mapRange_ = make("Map_Range", TypeKind::Range);
    stringRange_ = make("string_Range", TypeKind::Range);

    TypeDesc* exception = make("exception", TypeKind::Exception);
    TypeDesc* runtime = make("runtime_error", TypeKind::Exception);
    runtime->parent = exception;
    TypeDesc* logic = make("logic_error", TypeKind::Exception);
    logic->parent = exception;
    make("out_of_range", TypeKind::Exception)->parent = logic;
    make("eval_error", TypeKind::Exception)->parent = runtime;
    make("arithmetic_error", TypeKind::Exception)->parent = runtime;

    // There is one descriptor per NumKind, stored by index so numberType is an array lookup; the
    // aliases below only add more names for these same descriptors.
    for (int i = 0; i < kNumKindCount; ++i) {
        const auto k = static_cast<NumKind>(i);
        TypeDesc* t = make(kindName(k), TypeKind::Number);
        t->num = k;
        numbers_[i] = t;
    }
    alias("int32_t", numberType(NumKind::Int));
    alias("unsigned_int", numberType(NumKind::UInt));
    alias("long", numberType(NumKind::Long));
    alias("unsigned_long", numberType(NumKind::ULong));
    alias("uint64_t", numberType(NumKind::ULong));
}

const TypeDesc* TypeRegistry::rangeType(TypeKind container) const {
    if (container == TypeKind::Map)
        return mapRange_;
    if (container == TypeKind::String)
        return stringRange_;
    // Any other kind, Vector included, gets the Vector range type.
    return vectorRange_;
}

const TypeDesc* TypeRegistry::exceptionType(const std::string& name) const {
    const TypeDesc* t = find(name);
    // An unknown or non-exception name falls back to the base type, e.g. "string" yields the
    // "exception" descriptor.
    return t && t->kind == TypeKind::Exception ? t : find("exception");
}

const TypeDesc* TypeRegistry::find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

const TypeDesc* TypeRegistry::findHost(const std::type_info& t) const {
    auto it = host_.find(std::type_index(t));
    return it == host_.end() ? nullptr : it->second;
}

const TypeDesc* TypeRegistry::hostType(const std::type_info& t) {
    if (const TypeDesc* known = findHost(t))
        return known;
    all_.push_back(std::make_unique<TypeDesc>());
    TypeDesc* d = all_.back().get();
    d->name = demangled(t);
    d->kind = TypeKind::Host;
    d->cpp = &t;
    host_[std::type_index(t)] = d;
    return d;
}

const TypeDesc* TypeRegistry::addHostType(const std::type_info& t, const std::string& name) {
    // The const_cast is sound because every descriptor is created non-const in all_. Renaming
    // leaves an earlier name's byName_ entry pointing at the same descriptor.
    auto* d = const_cast<TypeDesc*>(hostType(t));
    d->name = name;
    byName_[name] = d;
    return d;
}

void TypeRegistry::addConversion(const TypeDesc* from, const TypeDesc* to, HostConversion c) {
    // A second registration for the same pair replaces the first.
    conversions_[{from, to}] = std::move(c);
}

const HostConversion* TypeRegistry::conversion(const TypeDesc* from, const TypeDesc* to) const {
    auto it = conversions_.find({from, to});
    return it == conversions_.end() ? nullptr : &it->second;
}

bool TypeRegistry::converts(const TypeDesc* from, const TypeDesc* to) const {
    return conversion(from, to) != nullptr;
}

bool TypeRegistry::derivesFrom(const TypeDesc* from, const TypeDesc* to) {
    // A type derives from itself. For example, out_of_range reaches exception in two steps through
    // logic_error, while exception never reaches logic_error.
    for (const TypeDesc* t = from; t; t = t->parent) {
        if (t == to)
            return true;
    }
    return false;
}

}  // namespace vnx::script
