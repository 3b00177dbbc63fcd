// Script-defined types: classes, attributes, methods, constructors with
// guards, Dynamic_Object, clone and method_missing.
#include "ConformanceCase.h"

namespace {

using scripttest::expectAll;

// Each row pairs a script with the expected printed result; classes may be written as a block or
// as `Bar::` definitions. Instances report type_name Dynamic_Object but get_type_name Foo, and a
// parameter typed Foo rejects a Bar. Guarded constructors pick the first guard that holds:
// Foo(5).n is 5 and Foo(-5).n falls to the unguarded -1, so the sum is 4. A method named without
// parentheses is still called, so o.m() + o.m gives 2.
TEST(ScriptClasses, ClassSyntax) {
    expectAll({
        {"class Foo { attr x; def Foo(a) { this.x = a } def get() { this.x } }; var f = Foo(3); "
         "f.get()",
         "int 3"},
        {"class Foo { var y; auto z; def Foo() { this.y = 5; this.z = 1 } }; Foo().y + Foo().z",
         "int 6"},
        {"attr Bar::z; def Bar::Bar() { this.z = 2 }; def Bar::twice() { this.z * 2 }; "
         "Bar().twice()",
         "int 4"},
        {"class Foo { def Foo() {} }; Foo().type_name()", "string Dynamic_Object"},
        {"class Foo { def Foo() {} }; Foo().get_type_name()", "string Foo"},
        {"class Foo { def Foo() {} }; Foo().is_type(\"Foo\")", "bool true"},
        {"class Foo { def Foo() {} }; def f(Foo o) { 1 }; f(Foo())", "int 1"},
        {"class Foo { def Foo() {} }; class Bar { def Bar() {} }; def f(Foo o) { 1 }; f(Bar())",
         R"(error Error: "Error with function dispatch with function 'f'" With parameters: (Dynamic_Object) )"},
        {"class Foo { attr n; def Foo(x) : x > 0 { this.n = x } def Foo(x) { this.n = -1 } }; "
         "Foo(5).n + Foo(-5).n",
         "int 4"},
        {"class Foo { attr n; def Foo() { this.n = 1 } def bump() { this.n += 1; this } }; "
         "Foo().bump().bump().n",
         "int 3"},
        {"class Foo { def Foo() {} def m() { 1 } }; var o = Foo(); o.m() + o.m", "int 2"},
        {"class Foo { def Foo() {} def Foo() {} }", R"(error Error: "Function redefined 'Foo'" )"},
        {"class Foo { attr x }; Foo()", R"(error Error: "Can not find object: Foo" )"},
    });
}

// Attributes read alike by dot and by index. A function stored as an attribute can use this: 10 +
// 3 gives 13. After set_explicit(true), assigning a new attribute is an error. clone copies nested
// values too, so pushing onto the clone's vector leaves the original at size 1. Per the last row,
// `var b = a` also copies: setting b.x to 5 leaves a.x at 1.
TEST(ScriptClasses, DynamicObjects) {
    expectAll({
        {"var o = Dynamic_Object(); o.a = 1; o.a", "int 1"},
        {"var o = Dynamic_Object(); o.a = 1; o[\"a\"]", "int 1"},
        {"var o = Dynamic_Object(); o.f = fun(x) { x * 2 }; o.f(3)", "int 6"},
        {"var o = Dynamic_Object(); o.v = 10; o.f = fun(x) { this.v + x }; o.f(3)", "int 13"},
        {"var o = Dynamic_Object(); o.a = 1; o.b = 2; o.get_attrs().size()", "size_t 2"},
        {"var o = Dynamic_Object(); o.a = 1; o.has_attr(\"a\")", "bool true"},
        {"var o = Dynamic_Object(); o.set_explicit(true); o.a = 1",
         R"(error Error: "option explicit set and parameter 'a' does not exist" )"},
        {"var o = Dynamic_Object(); o.a = 1; var p = clone(o); p.a = 2; o.a", "int 1"},
        {"var o = Dynamic_Object(); o.v = [1]; var p = clone(o); p.v.push_back(2); o.v.size()",
         "size_t 1"},
        {"class P { attr x; def P() { this.x = 1 } }; var a = P(); var b = a; b.x = 5; a.x",
         "int 1"},
    });
}

// Operators can be defined as backtick-named methods, or as free functions limited by a guard.
// method_missing receives the receiver, the missing name and, when declared, the arguments as a
// Vector: 5.hello(1, 2) gives "hello" + "2". When it returns a function, the call's arguments go
// to that function, so C().dbl(4) is 4 * 2 = 8.
TEST(ScriptClasses, OperatorsAndMethodMissing) {
    expectAll({
        {"class Bob { attr v; def Bob(x) { this.v = x } def `+`(o) { Bob(this.v + o.v) } }; "
         "(Bob(1) + Bob(2)).v",
         "int 3"},
        {"attr Bob::v; def Bob::Bob(x) { this.v = x }; def Bob::`*`(o) { Bob(this.v * o.v) }; "
         "(Bob(2) * Bob(5)).v",
         "int 10"},
        {"class V { attr v; def V(x) { this.v = x } }; def `-`(a, b) : a.is_type(\"V\") { V(a.v - "
         "b.v) }; "
         "(V(5) - V(2)).v",
         "int 3"},
        {"def method_missing(int i, string name, Vector params) { name + to_string(params.size()) "
         "}; 5.hello(1, 2)",
         "string hello2"},
        {"class C { def C() {} }; def method_missing(C c, string name) { name + \"!\" }; "
         "C().anything",
         "string anything!"},
        {"class C { def C() {} }; def method_missing(C c, string name) { fun(x) { x * 2 } }; "
         "C().dbl(4)",
         "int 8"},
    });
}

}  // namespace
