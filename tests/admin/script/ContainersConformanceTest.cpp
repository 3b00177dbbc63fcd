// Vector, Map, Pair and ranges.
#include "ConformanceCase.h"

namespace {

using scripttest::expectAll;

// Each snippet runs in its own engine, so no case sees another's variables. The expected text is
// the value's type name and printed form, or "exception" or "error" followed by the message.
TEST(ScriptContainers, Vector) {
    // `[5..1]` yields nothing when the start is above the end. Out-of-range indexes carry the
    // standard library's checked-access text, and -1 becomes the largest size_t,
    // 18446744073709551615, before the check. A double index is cut to an integer, so 1.7 reads
    // element 1. push_back stores a copy, so writing v[0] leaves x at 1, while push_back_ref
    // stores x itself and the same write turns it into 5.
    expectAll({
        {R"([1, "a", 2.5])", "Vector [1, a, 2.5]"},
        {"[]", "Vector []"},
        {"Vector()", "Vector []"},
        {"[1..5]", "Vector [1, 2, 3, 4, 5]"},
        {"[5..1]", "Vector []"},
        {"['a'..'c']", "Vector [a, b, c]"},
        {"var v = [1, 2, 3]; v.size()", "size_t 3"},
        {"[].empty()", "bool true"},
        {"var v = [1, 2]; v.clear(); v.size()", "size_t 0"},
        {"var v = [1, 2]; v.front() + v.back()", "int 3"},
        {"var v = [1, 2]; v[1]", "int 2"},
        {"[1, 2, 3][5]",
         "exception vector::_M_range_check: __n (which is 5) >= this->size() (which is 3)"},
        {"[1, 2, 3][-1]",
         "exception vector::_M_range_check: __n (which is 18446744073709551615) >= this->size() "
         "(which is 3)"},
        {"var v = [1, 2]; v[1.7]", "int 2"},
        {"var v = [1]; v[\"a\"]",
         R"(error Error: "Can not find appropriate array lookup operator '[]'." With parameters: (Vector, const string) )"},
        {"var v = []; v.push_back(1); v.push_back(\"a\"); v", "Vector [1, a]"},
        {"var x = 1; var v = []; v.push_back(x); v[0] = 5; x", "int 1"},
        {"var x = 1; var v = []; v.push_back_ref(x); v[0] = 5; x", "int 5"},
        {"var v = [1, 2, 3]; v.pop_back(); v", "Vector [1, 2]"},
        {"var v = [1, 3]; v.insert_at(1, 2); v", "Vector [1, 2, 3]"},
        {"var v = [1, 2, 3]; v.erase_at(0); v", "Vector [2, 3]"},
        {"var v = [1, 2, 3]; v.erase_at(7)", "exception Vector::erase_at: position out of range"},
        {"[].front()", "exception Container empty"},
    });
}

// Keys print in sorted order, so the literal written with b first shows a first. Indexing a
// missing key adds it with an undefined value and size becomes 1, whereas at() throws. insert
// keeps an existing key's value: a stays 1 and only b is added. Non-string keys are refused at run
// time.
TEST(ScriptContainers, Map) {
    // The lambda given to for_each sees no caller locals it did not capture, so s is not found.
    // The pair it receives does write through, though, so m["a"] becomes 7. A range walks the keys
    // in sorted order, which builds "ab".
    expectAll({
        {R"(["b": 2, "a": 1])", "Map [<a, 1>, <b, 2>]"},
        {"Map()", "Map []"},
        {R"(var m = Map(); m["k"]; m.size())", "size_t 1"},
        {R"(var m = Map(); m["k"].is_var_undef())", "bool true"},
        {R"(var m = Map(); m["k"] = 3; m["k"])", "int 3"},
        {R"(var m = ["a": 1]; m.at("a"))", "int 1"},
        {R"(var m = ["a": 1]; m.at("b"))", "exception map::at"},
        {R"(var m = ["a": 1]; m.count("a") + m.count("b"))", "size_t 1"},
        {R"(var m = ["a": 1]; m.erase("a"))", "size_t 1"},
        {R"(var m = ["a": 1]; m.erase("z"))", "size_t 0"},
        {R"(var m = ["a": 1]; m.insert(["a": 5, "b": 2]); m)", "Map [<a, 1>, <b, 2>]"},
        {R"(var m = Map(); m.insert_ref(Map_Pair("k", 4)); m["k"])", "int 4"},
        {R"(var m = ["a": 1]; m.empty())", "bool false"},
        {R"(var m = ["a": 1]; m.clear(); m.size())", "size_t 0"},
        {R"(var m = [1: 2])",
         R"(error Error: "Map keys must be strings" With parameters: (const int) )"},
        {R"(var s = ""; for_each(["b": 2, "a": 1], fun(p) { s; }); 1)",
         R"(error Error: "Can not find object: s" )"},
        {R"(var m = ["b": 2, "a": 1]; var keys = ""; var r = range(m); while (!r.empty()) { keys += r.front().first; r.pop_front() }; keys)",
         "string ab"},
        {R"(var m = ["a": 1]; for_each(m, fun(p) { p.second = 7 }); m["a"])", "int 7"},
    });
}

// range() views a container from both ends. Popping the front and back of [1, 2, 3] leaves 2 at
// the front. retro swaps the ends, so its front is 3. front() on an empty range throws, and over a
// string the range yields char values.
TEST(ScriptContainers, PairsAndRanges) {
    expectAll({
        {R"(Pair(1, "x"))", "Pair <1, x>"},
        {R"(Pair(1, "x").first)", "int 1"},
        {R"(Pair(1, "x").second)", "string x"},
        {R"(Map_Pair("k", 1).type_name())", "string Map_Pair"},
        {"range([1, 2, 3]).front()", "int 1"},
        {"range([1, 2, 3]).back()", "int 3"},
        {"retro(range([1, 2, 3])).front()", "int 3"},
        {"var r = range([1, 2, 3]); r.pop_front(); r.pop_back(); r.front()", "int 2"},
        {"var r = range([1]); r.pop_front(); r.empty()", "bool true"},
        {"var r = range([]); r.front()", "exception Range empty"},
        {R"(range("ab").front())", "char a"},
        {R"(var r = retro(range("abc")); r.pop_front(); r.front())", "char b"},
    });
}

}  // namespace
