// Strings: byte-based size, search, substrings, trimming and comparison.
#include <algorithm>

#include "admin/script/EvalSupport.h"
#include "admin/script/LibSupport.h"
#include "admin/script/TextSearch.h"

namespace vnx::script {

namespace {

using Search = std::size_t (*)(const std::string&, const std::string&, std::size_t);

// Only these four bytes are trimmed; vertical tab, form feed and non-ASCII spaces stay.
bool isTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trimLeft(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && isTrimmed(s[i]))
        ++i;
    return s.substr(i);
}

std::string trimRight(const std::string& s) {
    std::size_t n = s.size();
    while (n > 0 && isTrimmed(s[n - 1]))
        --n;
    return s.substr(0, n);
}

}  // namespace

void installStringLibrary(Lib& lib) {
    lib.add("string", {lib.str},
            [](Interp&, const Args& a) { return freshOf(std::string(str(a[0]))); });
    lib.add("to_string", {lib.str},
            [](Interp&, const Args& a) { return freshOf(std::string(str(a[0]))); });
    // The size is in bytes, so a multi-byte UTF-8 character counts more than once.
    lib.add("size", {lib.str},
            [](Interp&, const Args& a) { return fresh(Value::num(str(a[0]).size())); });
    lib.add("empty", {lib.str},
            [](Interp&, const Args& a) { return Value::boolean(str(a[0]).empty()); });
    lib.add("clear", {lib.strMut}, [](Interp&, const Args& a) {
        a[0].get<std::string>().clear();
        // Memory is recharged after the change so the accounting follows the string's new size.
        memory::recharge(a[0]);
        return Value::voidValue();
    });
    // The character array seen from script: a constant reference to its
    // first char (the terminating zero of an empty string).
    for (const char* name : {"c_str", "data"}) {
        lib.add(name, {lib.str}, [](Interp&, const Args& a) {
            const std::string& s = str(a[0]);
            Value c = Value::number(Number::of<char>(s.empty() ? '\0' : s.front()), true);
            c->isReference = true;
            return c;
        });
    }
    lib.add("substr",
            {lib.str, lib.of(lib.in.types.numberType(NumKind::ULong)),
             lib.of(lib.in.types.numberType(NumKind::ULong))},
            [](Interp&, const Args& a) {
                const std::string& s = str(a[0]);
                const std::size_t pos = sizeArg(a[1]);
                // Memory is required only for the bytes actually taken. Example: "hello" with pos
                // 3 and count 10 requires min(10, 2) = 2. When pos is past the end, no charge is
                // made and std::string::substr throws out_of_range.
                if (pos <= s.size())
                    memory::require(std::min(sizeArg(a[2]), s.size() - pos));
                return freshOf(s.substr(pos, sizeArg(a[2])));
            });

    // Each name maps to its search function, so the two overload forms below can be generated in
    // one loop.
    const std::pair<const char*, Search> searches[] = {
        {"find", &text::find},
        {"rfind", &text::rfind},
        {"find_first_of", &text::findFirstOf},
        {"find_last_of", &text::findLastOf},
        {"find_first_not_of", &text::findFirstNotOf},
        {"find_last_not_of", &text::findLastNotOf},
    };
    const ParamSpec size = lib.of(lib.in.types.numberType(NumKind::ULong));
    for (const auto& [name, search] : searches) {
        const Search s = search;
        // The default start comes from the name: rfind and the names containing "last" search
        // backward from npos, and the rest search forward from 0.
        const bool fromEnd =
            std::string(name).find("last") != std::string::npos || std::string(name) == "rfind";
        lib.add(name, {lib.str, lib.str}, [s, fromEnd](Interp&, const Args& a) {
            const std::size_t start = fromEnd ? std::string::npos : 0;
            return fresh(Value::num(s(str(a[0]), str(a[1]), start)));
        });
        // With an explicit start, that position goes to the search function unchanged, whatever
        // the direction.
        lib.add(name, {lib.str, lib.str, size}, [s](Interp&, const Args& a) {
            return fresh(Value::num(s(str(a[0]), str(a[1]), sizeArg(a[2]))));
        });
    }

    lib.add("trim", {lib.str},
            [](Interp&, const Args& a) { return freshOf(trimLeft(trimRight(str(a[0])))); });
    lib.add("ltrim", {lib.str},
            [](Interp&, const Args& a) { return freshOf(trimLeft(str(a[0]))); });
    lib.add("rtrim", {lib.str},
            [](Interp&, const Args& a) { return freshOf(trimRight(str(a[0]))); });
    lib.add("push_back", {lib.strMut, lib.of(lib.in.types.numberType(NumKind::Char))},
            [](Interp&, const Args& a) {
                // The char number's bits are cast to char, so only the low byte is appended.
                a[0].get<std::string>().push_back(static_cast<char>(a[1].get<Number>().bits));
                memory::recharge(a[0]);
                return Value::voidValue();
            });

    lib.add("+", {lib.str, lib.str}, [](Interp&, const Args& a) {
        // The combined size is required before the new string is built, so a result over the limit
        // fails before it is allocated.
        memory::require(str(a[0]).size() + str(a[1]).size());
        return freshOf(str(a[0]) + str(a[1]));
    });
    lib.add("+=", {lib.strMut, lib.str},
            [](Interp&, const Args& a) { return appendString(a[0], str(a[1])); });
    const std::pair<const char*, NumOp> compares[] = {
        {"==", NumOp::Equal},  {"!=", NumOp::NotEqual}, {"<", NumOp::Less},
        {"<=", NumOp::LessEq}, {">", NumOp::Greater},   {">=", NumOp::GreaterEq},
    };
    for (const auto& [name, op] : compares) {
        const NumOp o = op;
        lib.add(name, {lib.str, lib.str}, [o](Interp& in, const Args& a) {
            // Work is charged for the length of the shorter string, which bounds how many bytes
            // compare can inspect.
            in.work(std::min(str(a[0]).size(), str(a[1]).size()));
            // compare orders bytes lexicographically, and a string that is a prefix of the other
            // sorts first, so "ab" < "abc" is true.
            const int c = str(a[0]).compare(str(a[1]));
            bool r = false;
            switch (o) {
                case NumOp::Equal:
                    r = c == 0;
                    break;
                case NumOp::NotEqual:
                    r = c != 0;
                    break;
                case NumOp::Less:
                    r = c < 0;
                    break;
                case NumOp::LessEq:
                    r = c <= 0;
                    break;
                case NumOp::Greater:
                    r = c > 0;
                    break;
                // The default case handles GreaterEq, the only operator in the table not matched
                // above.
                default:
                    r = c >= 0;
                    break;
            }
            return Value::boolean(r);
        });
    }
    lib.add("[]", {lib.str, lib.of(lib.in.types.numberType(NumKind::ULong))},
            [](Interp&, const Args& a) {
                // at throws out_of_range for an index at or past the size. The returned char is
                // linked to the string and index, and it is const when the string is.
                const std::size_t i = sizeArg(a[1]);
                Value c = Value::number(Number::of<char>(str(a[0]).at(i)), a[0].isConst());
                c->link = std::make_unique<CharLink>(CharLink{a[0], i});
                return c;
            });
}

}  // namespace vnx::script
