// The script's type names: built-in kinds, numbers, exception types and the
// host's registered C++ types with their direct base/derived pairs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "admin/script/Number.h"

namespace vnx::script {

enum class TypeKind : std::uint8_t {
    Undefined,
    Void,
    Bool,
    Number,
    String,
    Vector,
    Map,
    Pair,
    MapPair,
    Function,
    Dynamic,
    TypeInfo,
    Range,
    Exception,
    Host,
    Placeholder,
};

struct TypeDesc {
    std::string name;  // the name type_name() shows
    TypeKind kind = TypeKind::Host;
    NumKind num = NumKind::Int;  // when kind == Number
    const std::type_info* cpp = nullptr;
    // Host value types: copying an owned object (clone, `=`).
    std::function<std::shared_ptr<void>(const void*)> copy;
    // Host types: the bytes an object that the script owns holds, charged
    // to the memory budget while a script value holds it (none: free).
    std::function<std::size_t(const void*)> bytes;
    // Exception types: the more general ones a catch clause may name.
    const TypeDesc* parent = nullptr;
};

// A registered base/derived pair: converting a pointer across it.
struct HostConversion {
    // Returns null when a down-cast finds another class of object.
    std::function<void*(void*)> convert;
};

class TypeRegistry {
public:
    TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    const TypeDesc* undefinedType() const { return undefined_; }
    const TypeDesc* voidType() const { return void_; }
    const TypeDesc* boolType() const { return bool_; }
    const TypeDesc* stringType() const { return string_; }
    const TypeDesc* vectorType() const { return vector_; }
    const TypeDesc* mapType() const { return map_; }
    const TypeDesc* pairType() const { return pair_; }
    const TypeDesc* mapPairType() const { return mapPair_; }
    const TypeDesc* functionType() const { return function_; }
    const TypeDesc* dynamicType() const { return dynamic_; }
    const TypeDesc* typeInfoType() const { return typeInfo_; }
    const TypeDesc* placeholderType() const { return placeholder_; }
    const TypeDesc* numberType(NumKind k) const { return numbers_[static_cast<int>(k)]; }
    // Range objects over a container of the given kind (Vector, Map, String).
    const TypeDesc* rangeType(TypeKind container) const;
    const TypeDesc* exceptionType(const std::string& name) const;

    // Any registered name, aliases included ("size_t", "unsigned_long").
    const TypeDesc* find(const std::string& name) const;
    // Every registered name with its type, in name order.
    const std::map<std::string, const TypeDesc*>& names() const { return byName_; }

    // Host types. A type registered without a name gets its C++ name.
    const TypeDesc* hostType(const std::type_info& t);
    const TypeDesc* findHost(const std::type_info& t) const;
    const TypeDesc* addHostType(const std::type_info& t, const std::string& name);
    void addConversion(const TypeDesc* from, const TypeDesc* to, HostConversion c);
    const HostConversion* conversion(const TypeDesc* from, const TypeDesc* to) const;
    bool converts(const TypeDesc* from, const TypeDesc* to) const;

    // True when a value of `from` may be caught as / passed for `to` through the
    // standard exception hierarchy.
    static bool derivesFrom(const TypeDesc* from, const TypeDesc* to);

private:
    TypeDesc* make(const std::string& name, TypeKind kind);
    void alias(const std::string& name, const TypeDesc* t);

    std::vector<std::unique_ptr<TypeDesc>> all_;
    std::map<std::string, const TypeDesc*> byName_;
    std::unordered_map<std::type_index, TypeDesc*> host_;
    std::map<std::pair<const TypeDesc*, const TypeDesc*>, HostConversion> conversions_;
    const TypeDesc* undefined_;
    const TypeDesc* void_;
    const TypeDesc* bool_;
    const TypeDesc* string_;
    const TypeDesc* vector_;
    const TypeDesc* map_;
    const TypeDesc* pair_;
    const TypeDesc* mapPair_;
    const TypeDesc* function_;
    const TypeDesc* dynamic_;
    const TypeDesc* typeInfo_;
    const TypeDesc* placeholder_;
    const TypeDesc* vectorRange_;
    const TypeDesc* mapRange_;
    const TypeDesc* stringRange_;
    const TypeDesc* numbers_[kNumKindCount];
};

}  // namespace vnx::script
