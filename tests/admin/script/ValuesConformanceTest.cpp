// Values and types: type names of the number kinds, undefined and void, and
// the to_string formats.
#include "ConformanceCase.h"

namespace {

using scripttest::expectAll;

// Mixed arithmetic follows C++ promotion. int with unsigned gives unsigned (uint32_t), long with
// unsigned gives int64_t, a char sum gives int, and float with double gives double. Names are
// those the engine reports, so uint64_t(1) shows as size_t and unsigned_int(1) as uint32_t.
TEST(ScriptValues, NumberTypeNames) {
    expectAll({
        {R"("abc".size().type_name())", "string size_t"},
        {"(1 + 1u).type_name()", "string uint32_t"},
        {"(1l + 1u).type_name()", "string int64_t"},
        {"(1ll + 1ul).type_name()", "string unsigned_long_long"},
        {"(1.0f + 1).type_name()", "string float"},
        {"(1.5f * 2.0).type_name()", "string double"},
        {"('a' + 'b').type_name()", "string int"},
        {"('a' + 1).type_name()", "string int"},
        {"int8_t(65).type_name()", "string int8_t"},
        {"unsigned_int(1).type_name()", "string uint32_t"},
        {"uint64_t(1).type_name()", "string size_t"},
        {"long(1).type_name()", "string int64_t"},
        {"true.type_name()", "string bool"},
        {R"("s".type_name())", "string string"},
        {"[].type_name()", "string Vector"},
        {"Map().type_name()", "string Map"},
        {"Pair(1, 2).type_name()", "string Pair"},
        {"`+`.type_name()", "string Function"},
        {"range([1]).type_name()", "string Vector_Range"},
        {"int_type.type_name()", "string Type_Info"},
    });
}

// A declared but unassigned variable is undefined and has an empty type name, and its first
// assignment sets its type. A function with an empty body returns void, which is not undefined.
// Neither value has a to_string, so print fails dispatch for both, with a different parameter list
// in each error.
TEST(ScriptValues, UndefinedAndVoid) {
    expectAll({
        {"var x; x.is_var_undef()", "bool true"},
        {"var x; x.type_name()", "string "},
        {"var x; x = 5; x.type_name()", "string int"},
        {"var x; x = \"s\"; x", "string s"},
        {"def f() {}; f().is_var_undef()", "bool false"},
        {"def f() {}; f().type_name()", "string void"},
        {"def f() { while (false) {} }; f()", "void"},
        {"def f() {}; print(f())",
         R"(error Error: "Error with function dispatch for function 'to_string'" With parameters: (void).() )"},
        {"var x; print(x)",
         R"(error Error: "Error with function dispatch for function 'to_string'" With parameters: ().() )"},
    });
}

// Floating values print with six significant digits, as %g does. So 1.0 gives "1", 1.0/3 gives
// "0.333333", 123456.0 stays whole, and 1000000.0 becomes "1e+06". The six-digit rounding also
// makes 0.1 + 0.2 read "0.3". Maps print in key order as <key, value> pairs, whatever order the
// literal used. Dynamic_Object has no to_string, so it gives a dispatch error.
TEST(ScriptValues, ToStringFormats) {
    expectAll({
        {"to_string(true)", "string true"},
        {"to_string('c')", "string c"},
        {"to_string(-12)", "string -12"},
        {"to_string(size_t(-1))", "string 18446744073709551615"},
        {"to_string(1.0)", "string 1"},
        {"to_string(0.1 + 0.2)", "string 0.3"},
        {"to_string(1e20)", "string 1e+20"},
        {"to_string(1.0 / 3)", "string 0.333333"},
        {"to_string(1000000.0)", "string 1e+06"},
        {"to_string(123456.0)", "string 123456"},
        {"to_string(-0.0)", "string -0"},
        {"to_string(NaN)", "string nan"},
        {"to_string(Infinity)", "string inf"},
        {"to_string(1.25f)", "string 1.25"},
        {R"(to_string([1, "a", 2.5]))", "string [1, a, 2.5]"},
        {R"(to_string([[1, 2], []]))", "string [[1, 2], []]"},
        {R"(to_string(["b": 2, "a": 1]))", "string [<a, 1>, <b, 2>]"},
        {R"(to_string(Pair(1, "x")))", "string <1, x>"},
        {"to_string(Dynamic_Object())",
         R"(error Error: "Error with function dispatch with function 'to_string'" With parameters: (Dynamic_Object) )"},
    });
}

// Literals and arithmetic results are const, and a var is not. A freshly built Vector carries the
// return-value flag until it is bound to a variable.
TEST(ScriptValues, ConstAndReturnFlags) {
    expectAll({
        {"5.is_var_const()", "bool true"},
        {"var x = 5; x.is_var_const()", "bool false"},
        {"(1 + 2).is_var_const()", "bool true"},
        {"Vector().is_var_return_value()", "bool true"},
        {"var v = Vector(); v.is_var_return_value()", "bool false"},
    });
}

}  // namespace
