// The standard library: conversions, strings, the functional helpers, types
// and the system functions.
#include "ConformanceCase.h"

namespace {

using scripttest::expectAll;
using scripttest::outcome;

// to_int reads leading digits only: none gives 0, and out-of-range values clamp to the int limits.
// It takes only strings. int() truncates toward zero, and string() does not accept numbers.
TEST(ScriptLibrary, Conversions) {
    expectAll({
        {R"(to_int("12abc"))", "int 12"},
        {R"(to_int("abc"))", "int 0"},
        {R"(to_int("99999999999"))", "int 2147483647"},
        {R"(to_int("-99999999999"))", "int -2147483648"},
        {R"(to_double("2.5"))", "double 2.5"},
        {R"(to_float("1.5"))", "float 1.5"},
        {R"(to_long("10000000000"))", "int64_t 10000000000"},
        {R"(to_size_t("7"))", "size_t 7"},
        {R"(to_unsigned_int("7"))", "uint32_t 7"},
        {"to_int(3)",
         R"(error Error: "Error calling function 'to_int'" With parameters: (const int) )"},
        {"int(2.9)", "int 2"},
        {"int(-2.9)", "int -2"},
        {"double(3)", "double 3"},
        {"size_t(3)", "size_t 3"},
        {"char(65)", "char A"},
        {R"(string("x"))", "string x"},
        {"string(3)",
         R"(error Error: "Error calling function 'string'" With parameters: (const int) )"},
    });
}

// Indexing and substr check bounds and raise std::out_of_range with the library's own message. A
// count of -1 becomes npos, which keeps the rest, and a failed find returns npos. substr needs
// both arguments.
TEST(ScriptLibrary, Strings) {
    expectAll({
        {R"("hello".size())", "size_t 5"},
        {R"("".empty())", "bool true"},
        {R"(var s = "ab"; s.clear(); s.size())", "size_t 0"},
        {R"("hello"[1])", "char e"},
        {R"(var s = "abc"; s[0] = 'x'; s)", "string xbc"},
        {R"("abc"[5])",
         "exception basic_string::at: __n (which is 5) >= this->size() (which is 3)"},
        {R"("hello".substr(1, 3))", "string ell"},
        {R"("hello".substr(1, -1))", "string ello"},
        {R"("abc".substr(4, 1))",
         "exception basic_string::substr: __pos (which is 4) > this->size() (which is 3)"},
        {R"("abc".substr(1))",
         R"(error Error: "Error with function dispatch for function 'substr'" With parameters: (const string).(const int) )"},
        {R"("hello".find("l"))", "size_t 2"},
        {R"("hello".find("l", 3))", "size_t 3"},
        {R"("hello".rfind("l"))", "size_t 3"},
        {R"("hello".find("z"))", "size_t 18446744073709551615"},
        {R"("hello".find_first_of("lo"))", "size_t 2"},
        {R"("hello".find_last_of("l"))", "size_t 3"},
        {R"("hello".find_first_not_of("he"))", "size_t 2"},
        {R"("hello".find_last_not_of("o"))", "size_t 3"},
        {R"("  ab \t".trim())", "string ab"},
        {R"("  ab ".ltrim())", "string ab "},
        {R"("  ab ".rtrim())", "string   ab"},
        {R"(var s = "a"; s.push_back('b'); s)", "string ab"},
        // The character array is seen as a constant reference to its first char.
        {R"("abc".c_str())", "char a"},
        {R"(int("".data()))", "int 0"},
        {R"(var n = 0; for_each("abc", fun(c) { }); "ok")", "string ok"},
        {R"("abc".split(","))", R"(error Error: "'split' is not a function." )"},
    });
}

// foldl converts the accumulator back to the initial value's type after each step, as the
// expectation shows: 0+1.5 becomes 1, and 1+2.5 becomes 3. sum and product return double. zip_with
// stops at the shorter list. Argument counts are checked when the helper calls the function.
TEST(ScriptLibrary, FunctionalHelpers) {
    expectAll({
        {"map([1, 2, 3], fun(x) { x * 2 })", "Vector [2, 4, 6]"},
        {"filter([1, 2, 3, 4], even)", "Vector [2, 4]"},
        {"filter([1, 2, 3, 4], odd)", "Vector [1, 3]"},
        {"foldl([1, 2, 3], `+`, 0)", "int 6"},
        {"foldl([1.5, 2.5], `+`, 0)", "int 3"},
        {"reduce([1, 2, 3], `*`)", "int 6"},
        {"sum([1, 2, 3])", "double 6"},
        {"product([1, 2, 3, 4])", "double 24"},
        {"take([1, 2, 3, 4], 2)", "Vector [1, 2]"},
        {R"(take("hello", 2))", "string he"},
        {"drop([1, 2, 3, 4], 2)", "Vector [3, 4]"},
        {"take_while([1, 2, 3, 1], fun(x) { x < 3 })", "Vector [1, 2]"},
        {"drop_while([1, 2, 3, 1], fun(x) { x < 3 })", "Vector [3, 1]"},
        {R"(join([1, "a", 2.5], ", "))", "string 1, a, 2.5"},
        {"reverse([1, 2, 3])", "Vector [3, 2, 1]"},
        {R"(reverse("abc"))", "string cba"},
        {"concat([1, 2], [3])", "Vector [1, 2, 3]"},
        {"collate(1, 2)", "Vector [1, 2]"},
        {"zip([1, 2], [3, 4])", "Vector [[1, 3], [2, 4]]"},
        {"zip_with(`+`, [1, 2], [3, 4, 5])", "Vector [4, 6]"},
        {"generate_range(1, 4)", "Vector [1, 2, 3, 4]"},
        {R"([1, 2, "hi"].contains(0))", "bool false"},
        {"[1, 2, 3].contains(2)", "bool true"},
        {"[1, 2, 3].contains(5, fun(a, b) { a + 2 == b })", "bool true"},
        {"[1, 2, 3].find(2).front()", "int 2"},
        {"[1, 2, 3].find(9).empty()", "bool true"},
        {"max(1, 2)", "int 2"},
        {"min(1.5, 2)", "double 1.5"},
        {R"(max("a", "b"))", "string b"},
        {"lt(1, 2)", "bool true"},
        {R"(lt(1, "a"))", "bool true"},
        {"gt(2, 1)", "bool true"},
        {R"(eq(1, "a"))", "bool false"},
        {"var v = []; var ins = back_inserter(v); ins(1); ins(2); v", "Vector [1, 2]"},
        {"new([1]).size()", "size_t 0"},
        {R"(new("abc").size())", "size_t 0"},
        {"var n = 0; for_each([1, 2, 3, 4], fun(x) { if (x == 3) { break } }); 1", "int 1"},
        {"for_each(5, fun(x) { x })",
         R"(error Error: "Guard evaluation failed with function 'for_each'" )"},
        {"map([1], fun(a, b) { a })",
         R"(error Error: "Function dispatch arity mismatch with function 'func'" )"},
    });
}

// 1ul has type unsigned_long, the same bare type as size_t. An unknown type name throws. clone
// copies nested containers, so the inner push_back leaves v untouched. A registered conversion
// lets an int satisfy a string parameter.
TEST(ScriptLibrary, TypesAndObjects) {
    expectAll({
        {R"(1.is_type("int"))", "bool true"},
        {R"(1ul.is_type("unsigned_long"))", "bool true"},
        {R"("s".is_type("int"))", "bool false"},
        {R"(type("string").name())", "string string"},
        {R"(type("nope"))", "exception Type Not Known"},
        {"1.get_type_info().bare_equal(int_type)", "bool true"},
        {"1.get_type_info().name()", "string int"},
        {"string_type.name()", "string string"},
        {"size_t_type.bare_equal(unsigned_long_type)", "bool true"},
        {"is_type_arithmetic(double_type)", "bool true"},
        // An undefined variable has no object behind it; containers, like every
        // value that is not a view into another object, are pointers.
        {"var x; x.is_var_null()", "bool true"},
        {"[1].is_var_pointer()", "bool true"},
        {"var v = [1, [2]]; var c = clone(v); c[1].push_back(3); v[1].size()", "size_t 1"},
        {R"(add_type_conversion(type("int"), type("string"), fun(i) { "#" + to_string(i) });
            def tag(string s) { s + "!" }; tag(5))",
         "string #5!"},
    });
}

// eval runs in the caller's scope, so its variables and functions stay visible afterwards. A
// return ends only the eval. Throws and parse errors inside it reach the script as thrown values.
TEST(ScriptLibrary, EvalAndOutput) {
    expectAll({
        {R"(eval("1 + 2"))", "int 3"},
        {R"(eval("var q = 5"); q)", "int 5"},
        {R"(def f() { eval("var z = 2; z * 3") }; f())", "int 6"},
        {R"(eval("def gg() { 7 }"); gg())", "int 7"},
        {R"(eval("return 8; 9"))", "int 8"},
        {R"~(eval("throw(4)"))~", "thrown 4"},
        {R"(eval("1 +"))", "thrown eval_error"},
    });
    // Uses its own engine so the output callback can collect printed text.
    vnx::script::Engine engine;
    std::string printed;
    engine.setOutput([&](const std::string& text) { printed += text; });
    EXPECT_EQ(outcome(engine, R"(print("a"); puts(1); puts(2.5); print([1, "b"]))"), "void");
    // print adds a newline and puts does not. Containers print in their list form.
    EXPECT_EQ(printed, "a\n12.5[1, b]\n");
}

TEST(ScriptLibrary, Json) {
    expectAll({
        {R"(to_json(["a": 1, "b": [true, "x", 1.5]]))",
         "string {\n  \"a\" : 1,\n  \"b\" : [true, \"x\", 1.500000]\n}"},
        {R"(to_json(["o": ["k": "v"]]))", "string {\n  \"o\" : {\n    \"k\" : \"v\"\n  }\n}"},
        {"to_json([1, 2])", "string [1, 2]"},
        {R"(to_json("a\"b"))", R"(string "a\"b")"},
        {R"(from_json("{\"a\": [1, 2.5, \"s\", true]}"))", "Map [<a, [1, 2.5, s, true]>]"},
        {R"(from_json("{\"a\": [1, 2.5, \"s\", true, null]}")["a"][4].is_var_undef())",
         "bool true"},
        {R"(from_json("7").type_name())", "string int64_t"},
        {R"(from_json("\"\\u00e9\"").size())", "size_t 2"},
        {R"(var m = ["x": [1, 2], "y": "z"]; from_json(to_json(m)) == m)", "bool true"},
        {R"(from_json("[1,"))", "exception JSON ERROR: unexpected end of text at offset 3"},
        {"to_json(`+`)", "exception Unknown object type to convert to JSON"},
    });
}

}  // namespace
