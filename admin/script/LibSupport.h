// Registration helpers for the standard library's native functions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "admin/script/Dispatch.h"
#include "admin/script/Errors.h"
#include "admin/script/Interp.h"

namespace vnx::script {

class Lib {
public:
    explicit Lib(Interp& in);

    void add(const std::string& name, std::vector<ParamSpec> params, NativeFunction::Impl impl);
    // Any number of arguments of any type.
    void variadic(const std::string& name, NativeFunction::Impl impl);

    ParamSpec of(const TypeDesc* t) const { return ParamSpec::exact(t); }
    ParamSpec mut(const TypeDesc* t) const { return ParamSpec::exact(t, true); }

    Interp& in;
    const ParamSpec any;
    const ParamSpec num;
    const ParamSpec str;
    const ParamSpec strMut;
    const ParamSpec vec;
    const ParamSpec vecMut;
    const ParamSpec map;
    const ParamSpec mapMut;
    const ParamSpec boolean;
    const ParamSpec fn;
    const ParamSpec dyn;
    const ParamSpec typeInfo;
};

// A fresh result: `var x = f()` takes it over instead of copying it.
inline Value fresh(Value v) {
    if (!v.isConst() && !v.isVoid())
        v->isReturn = true;
    return v;
}
template <typename T>
Value freshOf(T&& payload) {
    return makeValue(std::forward<T>(payload), false, true);
}

inline const std::string& str(const Value& v) {
    return v.get<std::string>();
}
inline std::size_t sizeArg(const Value& v) {
    return static_cast<std::size_t>(v.get<Number>().convertTo(NumKind::ULong).bits);
}

// type_name(), the class name of a script object, or any alias of its type.
bool isType(Interp& in, const Value& v, const std::string& name);

void installCoreLibrary(Lib& lib);
void installReflectionLibrary(Lib& lib);
void installTypeLibrary(Lib& lib);
void installNumberLibrary(Lib& lib);
void installStringLibrary(Lib& lib);
void installContainerLibrary(Lib& lib);
void installRangeLibrary(Lib& lib);
void installFunctionalLibrary(Lib& lib);
void installObjectLibrary(Lib& lib);
void installJsonLibrary(Lib& lib);
void installAstLibrary(Lib& lib);

}  // namespace vnx::script
