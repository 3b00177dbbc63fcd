// Statements: conditionals, loops, switch, values of blocks and functions,
// and exception handling with what scripts can and cannot catch.
#include "ConformanceCase.h"

namespace {

using scripttest::expectAll;

// A block's value is its last statement's value, and an if whose branches are all skipped gives
// void. Conditions must be bool: 1 is an error, not truthy. An if body needs braces, and else may
// begin on the next line. A function that ends in a for loop returns void, not the loop's last i.
TEST(ScriptStatements, ConditionalsAndBlockValues) {
    expectAll({
        {"if (true) { 1 } else { 2 }", "int 1"},
        {"if (false) { 1 } else if (true) { 2 } else { 3 }", "int 2"},
        {"if (false) { 1 }\nelse { 2 }", "int 2"},
        {"if (false) { 1 }", "void"},
        {"if (1) { 2 }", R"(error Error: "Condition not boolean" )"},
        {"if (true) 1", R"(error Error: "Incomplete 'if' block" during evaluation  at (1, 11))"},
        {"{ 1; 2 }", "int 2"},
        {"{ }", "void"},
        {"def f(x) { if (x) { \"yes\" } else { \"no\" } }; f(false)", "string no"},
        {"def f() { for (var i = 0; i < 2; ++i) { i } }; f()", "void"},
        {"def f() { var x = 3; x }; f()", "int 3"},
    });
}

// Trace of the mixed for case: i=0 adds 0, i=1 makes s 1, i=2 is skipped, i=3 makes s 4, and i=4
// breaks, so the result is 4. The while case adds only odd i: 1+3+5 = 9. In the nested case the
// inner break stops only the inner loop, so t rises once per outer pass, giving 3. The cases also
// show that the range form of for is rejected, that postfix ++ does not parse, and that break and
// continue outside a loop are errors.
TEST(ScriptStatements, Loops) {
    expectAll({
        {"var i = 0; while (i < 3) { ++i }; i", "int 3"},
        {"var i = 0; while (i) { }", R"(error Error: "Condition not boolean" )"},
        {"var s = 0; for (var i = 0; i < 5; ++i) { if (i == 2) { continue } if (i == 4) { break } "
         "s += i }; s",
         "int 4"},
        {"var n = 0; for (;;) { ++n; if (n == 3) { break } }; n", "int 3"},
        {"var n = 0; for (; n < 4;) { ++n }; n", "int 4"},
        {"var s = 0; var i = 0; while (i < 5) { ++i; if (i % 2 == 0) { continue } s += i }; s",
         "int 9"},
        {"var t = 0; for (var i = 0; i < 3; ++i) { for (var j = 0; j < 3; ++j) { if (j == 1) { "
         "break } ++t } }; t",
         "int 3"},
        {"for (x : [1, 2]) { }",
         R"(error Error: "'for' loop initial statment missing" during evaluation  at (1, 8))"},
        {"break", R"(error Error: "Unexpected `break` statement outside of a loop" )"},
        {"continue", R"(error Error: "Unexpected `continue` statement outside of a loop" )"},
        {"var i = 0; i++",
         R"(error Error: "Incomplete prefix '+' expression" during evaluation  at (1, 15))"},
    });
}

// Labels are tried in written order, and default matches wherever it is reached. From the first
// match on, every following body runs until a break. For switch (2) the result is "23". When
// default comes first, switch (1) gives "d1". switch (2) skips case 1, enters default and falls
// into case 3, giving "d3". A case value that has no == with the switched value is an error, not a
// mismatch.
TEST(ScriptStatements, SwitchFallsThroughUntilBreak) {
    expectAll({
        {"var r = \"\"; switch (2) { case (1) { r += \"1\" } case (2) { r += \"2\" } case (3) { r "
         "+= \"3\"; break } "
         "default { r += \"d\" } }; r",
         "string 23"},
        {"var r = \"\"; switch (9) { case (1) { r += \"1\" } default { r += \"d\" } }; r",
         "string d"},
        {"var r = \"\"; switch (1) { default { r += \"d\" } case (1) { r += \"1\" } }; r",
         "string d1"},
        {"var r = \"\"; switch (2) { case (1) { r += \"1\"; break } default { r += \"d\" } case "
         "(3) { r += \"3\" } }; r",
         "string d3"},
        {"var r = \"\"; switch (\"b\") { case (\"a\") { r = \"A\"; break } case (\"b\") { r = "
         "\"B\"; break } }; r",
         "string B"},
        {"switch (1) { }", "void"},
        {"switch (1) { case (\"a\") { } }",
         R"(error Error: "Can not find appropriate '==' operator." With parameters: (const int, const string) )"},
    });
}

// return leaves the function at once, even from inside a loop. At top level it ends the script
// with its value, 4 rather than 5. Inside a lambda passed to for_each it leaves only the lambda,
// so f still reaches 3.
TEST(ScriptStatements, ReturnValues) {
    expectAll({
        {"def f() { return 1; 2 }; f()", "int 1"},
        {"def f() { return; }; f()", "void"},
        {"def f(x) { if (x > 1) { return \"big\" } \"small\" }; f(5)", "string big"},
        {"def f() { while (true) { return 7 } }; f()", "int 7"},
        {"return 4; 5", "int 4"},
        {"def f() { var v = [1]; for_each(v, fun(x) { return 9 }); 3 }; f()", "int 3"},
    });
}

// Catches are tried in order and may have a type and a guard after ':'. throw(5) fails the guard e
// < 4 and lands in the untyped catch, giving 2. If no catch fits, the value escapes as "thrown".
// C++ exceptions from library calls are caught by their type names, and what() returns the
// standard library's text. Interpreter errors such as an unknown name or a non-bool condition pass
// through every catch, yet the same error raised through eval() is catchable. finally runs on
// normal exit, before an outer catch and on return, without changing the returned value.
TEST(ScriptStatements, TryCatchFinally) {
    expectAll({
        {"try { throw(5) } catch (e) { e }", "int 5"},
        {"try { throw(5) } catch (int e) : e < 4 { 1 } catch (e) { 2 }", "int 2"},
        {"try { throw(3) } catch (int e) : e < 4 { 1 } catch (e) { 2 }", "int 1"},
        {"try { throw(\"s\") } catch (int e) { 1 } catch (string e) { e }", "string s"},
        {"try { throw(\"s\") } catch { \"any\" }", "string any"},
        {"try { throw(5) } catch (string e) { 1 }", "thrown 5"},
        {"try { [1][3] } catch (out_of_range e) { e.what() }",
         "string vector::_M_range_check: __n (which is 3) >= this->size() (which is 1)"},
        {"try { [1][3] } catch (exception e) { e.type_name() }", "string out_of_range"},
        {"try { 1/0 } catch (runtime_error e) { e.what() }",
         "string Arithmetic error: divide by zero"},
        {"try { 1 % 0 } catch (arithmetic_error e) { e.type_name() }", "string arithmetic_error"},
        {"try { 1 % 0 } catch (out_of_range e) { 1 } catch (e) { 2 }", "int 2"},
        {"try { \"ab\".substr(5, 1) } catch (e) { e.what() }",
         "string basic_string::substr: __pos (which is 5) > this->size() (which is 2)"},
        {"try { throw(runtime_error(\"x\")) } catch (runtime_error e) { e.what() }", "string x"},
        {"try { foo } catch (e) { 1 }", R"(error Error: "Can not find object: foo" )"},
        {"try { if (1) {} } catch (e) { 1 }", R"(error Error: "Condition not boolean" )"},
        {"try { eval(\"foo\") } catch (e) { e.what() }",
         R"(string Error: "Can not find object: foo" )"},
        {"try { eval(\"1 +\") } catch (eval_error e) { e.what() }",
         R"(string Error: "Incomplete Addition expression" during evaluation  at (1, 4))"},
        {"var r = \"\"; try { r += \"a\" } finally { r += \"f\" }; r", "string af"},
        {"var r = \"\"; try { try { throw(1) } finally { r += \"f\" } } catch (e) { r += \"c\" }; "
         "r",
         "string fc"},
        {"global r = \"\"; def f() { try { return 1 } finally { r += \"f\" } }; f(); r",
         "string f"},
        {"global r = \"\"; def f() { try { return 1 } finally { r += \"f\" } }; f()", "int 1"},
        {"global r = \"\"; try { try { foo } finally { r += \"f\" } } catch (e) { }",
         R"(error Error: "Can not find object: foo" )"},
        {"try { throw(1) } catch (e) { throw(e + 1) }", "thrown 2"},
    });
}

}  // namespace
